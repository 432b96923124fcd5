// The object picker over a small tree: first showing, preselection, class
// filter, sibling order, OK and Cancel, icons and testnoc.log.
#include <gmock/gmock.h>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "directory/NWHelper3.h"
#include "tests/desktop/DesktopFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

class ObjectPickerTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UsePickerTree();
    StartProgram();
    picker = program->cForm.get();
    tree = picker->findChild<QTreeWidget*>("TV2");
    ASSERT_NE(tree, nullptr);
  }

  /// Shows the picker modally; inside its loop, once the fill has run,
  /// calls during() and then closes it with Cancel unless during() closed it.
  int ShowPicker(const std::function<void()>& during = [] {}) {
    QTimer::singleShot(0, picker, [this, during] {
      EXPECT_TRUE(QTest::qWaitFor([this] { return picker->FRootNode != nullptr || !picker->isVisible(); }, 2000));
      during();
      if (picker->isVisible()) picker->BitBtn1Click();
    });
    return picker->exec();
  }

  /// The texts of node's children in their order.
  static std::vector<std::string> Children(QTreeWidgetItem* node) {
    std::vector<std::string> out;
    for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
    return out;
  }

  TcForm* picker = nullptr;
  QTreeWidget* tree = nullptr;
};

TEST_F(ObjectPickerTest, PreselectionExpandsTheWayAndSelectsTheLeaf) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.SALES.CORP");
  ShowPicker([&] {
    QTreeWidgetItem* current = tree->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(NodeToName(static_cast<PickerNode*>(current)), "ANNA.SALES.CORP");
  });
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}
