// `make screenshots`: the windows on the demo tree, grabbed offscreen and
// written as PNG files into $TARNEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>

#include "desktop/AboutBox.h"
#include "desktop/LoginDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/NewObjectDialog.h"
#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TreeDialogs.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/MainWindowFixture.h"

namespace {

// Returns TARNEL_SCREENSHOT_DIR when it is set, else the process's current directory, so a run
// without the variable writes the PNG files into the folder the tests were started from.
QString OutputDir() {
  const char* dir = std::getenv("TARNEL_SCREENSHOT_DIR");
  return dir ? QString(dir) : QDir::currentPath();
}

/// The window's grab under a plain title strip with its caption, since
/// offscreen windows have no frame of their own.
void Save(QWidget* w, const QString& name) {
  // The shot is 22 pixels taller than the grab. The caption is drawn inset 6 pixels at each side
  // and centred vertically in the strip, and the grab is painted below it at y = 22. For example,
  // a 640x700 window gives a 640x722 PNG.
  const int strip = 22;
  QPixmap body = w->grab();
  QPixmap shot(body.width(), body.height() + strip);
  shot.fill(QColor(60, 60, 60));
  QPainter p(&shot);
  p.setPen(Qt::white);
  p.drawText(QRect(6, 0, body.width() - 12, strip), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
  p.drawPixmap(0, strip, body);
  // The painter is ended before saving, so everything drawn is in the pixmap that is written.
  p.end();
  QString path = OutputDir() + "/" + name + ".png";
  // A failed save fails the test and names the path. Being an ASSERT inside a void helper, it
  // returns only from Save, not from the test.
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

}  // namespace

class Screenshots : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UseDemoTree();
    StartProgram();
    // The demo tree must start with nothing recorded by ScriptedMessages; otherwise the shots
    // would show a program stopped part way, and the dump shows why.
    ASSERT_TRUE(messages.events.empty()) << messages.Dump();
  }
};

TEST_F(Screenshots, MainWindow) {
  program->Form1->show();
  // The short wait lets pending layout and paint events run before the window is grabbed.
  QTest::qWait(50);
  Save(program->Form1.get(), "main-window");
}

TEST_F(Screenshots, PickerWithTheITUnitOpen) {
  TcForm* picker = program->cForm.get();
  picker->SetAllLeafs(true);
  picker->setWindowTitle("Select context");
  picker->SetSelected("gking.IT.CORP");
  picker->show();
  auto* timer = picker->findChild<QTimer*>("Timer1");
  // The grab waits, for up to 3 seconds, until the root node exists and the deferred fill timer
  // Timer1 has stopped, so the tree is complete in the shot.
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->FRootNode && !timer->isActive(); }, 3000));
  auto* tree = picker->findChild<QTreeWidget*>("TV2");
  // The view is scrolled so the shot starts at the root node rather than wherever the preselected
  // object left it.
  tree->scrollToItem(picker->FRootNode, QAbstractItemView::PositionAtTop);
  QTest::qWait(50);
  Save(picker, "object-picker");
}

TEST_F(Screenshots, PickerFindResultList) {
  TcForm* picker = program->cForm.get();
  picker->SetAllLeafs(true);
  picker->ClearClassFilter();
  picker->setWindowTitle("Select context");
  picker->show();
  auto* timer = picker->findChild<QTimer*>("Timer1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker->FRootNode && !timer->isActive(); }, 3000));
  // The queued "j" answers the next InputQuery. The find button is expected to ask for it, and the
  // assert then checks that the result list "lv" is shown.
  messages.inputs.push_back("j");
  picker->BitBtn3Click();
  ASSERT_TRUE(picker->findChild<QTreeWidget*>("lv")->isVisible()) << messages.Dump();
  QTest::qWait(50);
  Save(picker, "object-picker-find");
}

TEST_F(Screenshots, AboutBox) {
  TAbout* about = program->About.get();
  about->show();
  // The About box is grabbed only after its fade has stopped, waiting up to 3 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !about->FadeRunning(); }, 3000));
  Save(about, "about-box");
}

// The main window on a group of the demo tree whose run marks entries in
// all five colours (kept, added, removed, excluded, always included).
class MainWindowShots : public MainWindowTest {
 protected:
  void SeedTree() override { UseDemoTree(); }
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fixed size gives each main-window shot the same layout.
    form->resize(640, 700);
    form->show();
    ChooseGroup("Boston Engineers.Engineering.CORP");
    // Edit1 showing the group's name confirms that ChooseGroup loaded the group before any shot is
    // taken.
    ASSERT_EQ(Text("Edit1"), "Boston Engineers.Engineering.CORP") << messages.Dump();
  }
  void SaveForm(const QString& name) {
    QTest::qWait(50);
    Save(form, name);
  }
};

TEST_F(MainWindowShots, GroupLoaded) { SaveForm("main-window-group"); }

TEST_F(MainWindowShots, MarkedMemberList) {
  // BitBtn1Click is the run whose marks the shot shows. It must record no message, or the list
  // would not be marked as expected.
  form->BitBtn1Click();
  ASSERT_TRUE(messages.events.empty()) << messages.Dump();
  SaveForm("main-window-marked");
}

TEST_F(MainWindowShots, ExcludePage) {
  auto* pc = Child<QTabWidget>("pc");
  pc->setCurrentWidget(Child<QWidget>("TabSheet2"));
  SaveForm("main-window-exclude");
}

// The tree dialogs, the login, the settings and the new-object dialog, each
// shown on its own (not modally) over the demo tree and a second tree.
class DialogScreenshots : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UseDemoTree();
    // A second, one-object tree is imported so that the tree dialogs list two trees.
    ImportTree("ACME_TREE", "dn: o=ACME\nobjectClass: organization\no: ACME\n");
    StartProgram();
  }
  void Shoot(QDialog* dialog, const QString& name) {
    dialog->show();
    // Each dialog is shown without exec, given 120 ms to lay out, grabbed, then hidden so the next
    // one is shown alone.
    QTest::qWait(120);
    Save(dialog, name);
    dialog->hide();
  }
};

TEST_F(DialogScreenshots, TreeAndLoginDialogs) {
  TTrees2& trees2 = *program->Trees2;
  trees2.setWindowTitle("Current connected trees");
  trees2.SetContext(program->state.DSContext);
  // The list is filled by hand with both trees, only CORP ticked, since the dialog is not run
  // through its own showing.
  for (const char* tree : {"ACME_TREE", "CORP"}) {
    auto* item = new QListWidgetItem(tree, trees2.CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(std::string(tree) == "CORP" ? Qt::Checked : Qt::Unchecked);
  }
  Shoot(&trees2, "connected-trees");

  program->TreesForm->Context = program->state.DSContext;
  Shoot(program->TreesForm.get(), "select-tree");

  TLoginForm& login = *program->LoginForm;
  login.SetContext(program->state.DSContext);
  login.findChild<QLineEdit*>("Edit1")->setText("admin.CORP");
  login.findChild<QLineEdit*>("Edit2")->setText("not-the-password");
  login.show();
  QTest::qWait(120);
  Save(&login, "login");
  login.hide();
}

TEST_F(DialogScreenshots, SettingsAndNewObject) {
  Ttoplicform& settings = *program->toplicform;
  settings.setWindowTitle("Settings for tree: CORP");
  settings.Edit1->setText("[ROOT]");
  settings.SetLicForm(program->state.DSContext);
  Shoot(&settings, "settings");

  TNewObject& newObject = *program->NewObject;
  newObject.Tag = 1;
  newObject.ComboBoxEx1->clear();
  for (const char* c : {"Group", "Workstation Group", "zenWorkstationGroup"})
    newObject.ComboBoxEx1->addItem(c);
  newObject.ParentDN = "CORP";
  newObject.Context = program->state.DSContext;
  newObject.show();
  QTest::qWait(120);
  Save(&newObject, "new-object");
  newObject.ComboBoxEx1->showPopup();
  QTest::qWait(120);
  // The combo's open list is a window of its own, so it gets a second shot; the shot is skipped
  // when no such window exists.
  if (QWidget* popup = newObject.ComboBoxEx1->view()->window()) Save(popup, "new-object-types");
  newObject.ComboBoxEx1->hidePopup();
  newObject.hide();
}
