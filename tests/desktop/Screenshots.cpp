// `make screenshots`: the windows on the demo tree, grabbed offscreen and
// written as PNG files into $TARNEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "desktop/AboutBox.h"
#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/MainWindowFixture.h"

namespace {

QString OutputDir() {
  const char* dir = std::getenv("TARNEL_SCREENSHOT_DIR");
  return dir ? QString(dir) : QDir::currentPath();
}

void Save(QWidget* w, const QString& name) {
  QString path = OutputDir() + "/" + name + ".png";
  ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

}  // namespace

class Screenshots : public DesktopTest {};

TEST_F(Screenshots, MainWindow) {
  UseDemoTree();
  StartProgram();
  program->Form1->show();
  QTest::qWait(50);
  Save(program->Form1.get(), "main-window");
}

// The main window on a group of the demo tree whose run marks entries in
// all five colours (kept, added, removed, excluded, always included).
class MainWindowShots : public MainWindowTest {
 protected:
  void SeedTree() override { UseDemoTree(); }
  void SetUp() override {
    MainWindowTest::SetUp();
    form->resize(640, 700);
    form->show();
    ChooseGroup("Boston Engineers.Engineering.CORP");
    ASSERT_EQ(Text("Edit1"), "Boston Engineers.Engineering.CORP") << messages.Dump();
  }
  void SaveForm(const QString& name) {
    QTest::qWait(50);
    Save(form, name);
  }
};

TEST_F(MainWindowShots, GroupLoaded) { SaveForm("main-window-group"); }

TEST_F(MainWindowShots, MarkedMemberList) {
  form->BitBtn1Click();
  ASSERT_TRUE(messages.events.empty()) << messages.Dump();
  SaveForm("main-window-marked");
}

TEST_F(MainWindowShots, ExcludePage) {
  auto* pc = Child<QTabWidget>("pc");
  pc->setCurrentWidget(Child<QWidget>("TabSheet2"));
  SaveForm("main-window-exclude");
}
