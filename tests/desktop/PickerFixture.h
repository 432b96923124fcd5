// The object picker's tests: the program started over the picker tree, the
// picker shown modally with a body run inside it, and node look-ups.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "directory/NWHelper3.h"
#include "tests/desktop/DesktopFixture.h"

class ObjectPickerTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    SeedTree();
    StartProgram();
    picker = program->cForm.get();
    tree = picker->findChild<QTreeWidget*>("TV2");
    ASSERT_NE(tree, nullptr);
  }
  /// The tree and the login the program starts on.
  virtual void SeedTree() { UsePickerTree(); }

  /// Shows the picker modally. Inside its loop: before() at once (before the
  /// deferred fill), during() once the fill has made "[ROOT]"; then Cancel
  /// unless during() closed the dialog. Returns the dialog's result.
  int ShowPicker(
      const std::function<void()>& during, const std::function<void()>& before = [] {}) {
    QTimer::singleShot(0, picker, [this, during, before] {
      before();
      auto* fill = picker->findChild<QTimer*>("Timer1");
      EXPECT_TRUE(
          QTest::qWaitFor([this, fill] { return picker->FRootNode != nullptr && !fill->isActive(); }, 2000));
      during();
      if (picker->isVisible()) picker->BitBtn1Click();
    });
    return picker->exec();
  }
  int ShowPicker() {
    return ShowPicker([] {});
  }

  static std::vector<std::string> Children(QTreeWidgetItem* node) {
    std::vector<std::string> out;
    for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
    return out;
  }
  /// The child of node called text; fails the test when there is none.
  static PickerNode* Child(QTreeWidgetItem* node, const char* text) {
    for (int i = 0; i < node->childCount(); ++i) {
      if (node->child(i)->text(0) == text) return static_cast<PickerNode*>(node->child(i));
    }
    ADD_FAILURE() << "no child " << text;
    return nullptr;
  }
  PickerNode* Root() const { return picker->FRootNode; }
  std::string CurrentName() const {
    QTreeWidgetItem* c = tree->currentItem();
    return c && c->isSelected() ? NodeToName(static_cast<PickerNode*>(c)) : std::string();
  }
  void Expand(QTreeWidgetItem* node) { node->setExpanded(true); }
  void SetAllLeafsBox(bool ticked) { picker->findChild<QCheckBox*>("All")->setChecked(ticked); }

  TcForm* picker = nullptr;
  QTreeWidget* tree = nullptr;
};
