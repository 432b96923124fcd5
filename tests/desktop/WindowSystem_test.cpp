// The window system's own hide and show of an open dialog (a minimise and a
// restore): the dialogs' show and hide steps belong to their opening and
// closing, so the settings dialog keeps its context, the picker its title
// and new-object button, the new-object dialog its container, the login
// dialog its password and "Select Tree" the lines added to it.
#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <vector>

#include "desktop/LoginDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/NewObjectDialog.h"
#include "desktop/ObjectPicker.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TreeDialogs.h"
#include "platform/base/IniFile.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/ModalDriver.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// Records the show and hide events a widget gets, with whether the window
/// system made them.
class ShowHideLog : public QObject {
 public:
  explicit ShowHideLog(QWidget* watched) { watched->installEventFilter(this); }
  std::vector<std::string> events;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
      events.push_back(std::string(event->type() == QEvent::Show ? "show" : "hide") +
                       (event->spontaneous() ? " by the window system" : ""));
    return false;
  }
};

/// Minimises the open dialog and restores it, as a window manager does: Qt
/// then sends it a hide and a show of the window system's own.
void MinimiseAndRestore(QWidget* dialog) {
  ShowHideLog log(dialog);
  dialog->setWindowState(Qt::WindowMinimized);
  QCoreApplication::processEvents();
  dialog->setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_THAT(log.events, ElementsAre("hide by the window system", "show by the window system"));
  EXPECT_TRUE(dialog->isVisible());
}

}  // namespace

class WindowSystemTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    UsePickerTree();
    StartProgram();
  }
};

TEST_F(WindowSystemTest, TheSettingsDialogKeepsItsContext) {
  Ttoplicform* settings = program->toplicform.get();
  WhenShown(settings, [&] {
    MinimiseAndRestore(settings);
    EXPECT_TRUE(settings->ContextSet);
    settings->Edit1->setText("SALES.CORP");
    settings->BitBtn1Click();
    if (settings->isVisible()) settings->reject();
  });
  program->Form1->settingsClick();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_EQ(IniFile(ProgramDir() + "Tarnel.ini").ReadString("TREES", "CORP", ""), "SALES.CORP");
}

TEST_F(WindowSystemTest, ThePickerKeepsItsTitleAndItsNewObjectButton) {
  TcForm* picker = program->cForm.get();
  picker->AddCreatableClass("Group");
  picker->setWindowTitle("Select context");
  QString title;
  ExecWith(*picker, [&] {
    title = picker->windowTitle();
    MinimiseAndRestore(picker);
    EXPECT_EQ(picker->windowTitle(), title);
    EXPECT_TRUE(picker->findChild<QPushButton*>("BitBtn5")->isVisibleTo(picker));
    EXPECT_FALSE(picker->FCreatable.Empty());
  });
  EXPECT_EQ(title, "CORP: Select context");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

TEST_F(WindowSystemTest, TheNewObjectDialogKeepsItsContainer) {
  TNewObject* dialog = program->NewObject.get();
  dialog->Tag = 1;
  dialog->ComboBoxEx1->clear();
  dialog->ComboBoxEx1->addItem("Group");
  dialog->ParentDN = "SALES.CORP";
  dialog->Context = program->state.DSContext;
  const int result = ExecWith(*dialog, [&] {
    dialog->ComboBoxEx1->setCurrentIndex(0);
    dialog->Edit1->setText("ANNA");
    MinimiseAndRestore(dialog);
    EXPECT_EQ(dialog->ParentDN, "SALES.CORP");
    EXPECT_EQ(dialog->ComboBoxEx1->currentIndex(), 0);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("BitBtn1")->isEnabled());
    dialog->BitBtn1Click();  // ANNA exists in SALES.CORP: the test needs the container
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Duplicate name"));
  EXPECT_EQ(dialog->ParentDN, "");
}

TEST_F(WindowSystemTest, TheLoginDialogKeepsThePasswordTyped) {
  TLoginForm* login = program->LoginForm.get();
  auto* password = login->findChild<QLineEdit*>("Edit2");
  ExecWith(*login, [&] {
    password->setText("secret");
    MinimiseAndRestore(login);
    EXPECT_EQ(password->text(), "secret");
  });
  EXPECT_EQ(password->text(), "");
}

TEST_F(WindowSystemTest, SelectTreeKeepsTheLinesAddedAndStartsNoSecondScan) {
  TTreesForm* list = program->TreesForm.get();
  list->Context = program->state.DSContext;
  auto* lines = list->findChild<QListWidget*>("Lb");
  std::vector<std::string> after;
  ExecWith(*list, [&] {
    auto* scan = list->findChild<QTimer*>("Timer1");
    EXPECT_TRUE(QTest::qWaitFor([scan] { return !scan->isActive(); }, 2000));
    lines->addItem("ADDED");
    MinimiseAndRestore(list);
    EXPECT_FALSE(scan->isActive());
    for (int i = 0; i < lines->count(); ++i) after.push_back(lines->item(i)->text().toStdString());
  });
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "ADDED");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}
