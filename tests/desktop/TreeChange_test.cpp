// The toolbar's "Change tree" over two trees, the workstation logged in to
// CORP: the unsaved-data question, the emptied window, the connected-trees
// dialog, and the caption, picker and settings of the tree chosen.
#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <optional>

#include "desktop/LoginDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TreeDialogs.h"
#include "directory/ConnectedTrees.h"
#include "directory/NWBase.h"
#include "platform/base/IniFile.h"
#include "platform/client/DirClientTest.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/desktop/TwoTrees.h"

using testing::ElementsAre;
using testing::IsEmpty;

class TreeChangeTest : public TwoTreesTest {
 protected:
  void SetUp() override {
    TwoTreesTest::SetUp();
    StartProgram();
    main = program->Form1.get();
    trees2 = program->Trees2.get();
  }

  template <class W>
  W* Main(const char* name) {
    return main->findChild<W*>(name);
  }

  /// A group chosen, with something unsaved: a member, an enabled Save.
  void MakeUnsaved() {
    Main<QWidget>("Panel6")->setEnabled(true);
    Main<QLineEdit>("Edit1")->setText("Alpha.SALES.CORP");
    Main<QListWidget>("clb")->addItem("ANNA.SALES.CORP");
    Main<QPushButton>("BitBtn3")->setEnabled(true);
  }

  /// "Change tree" with during() run inside the connected-trees dialog,
  /// which then closes with OK. False when the dialog did not show.
  bool ChangeTree(const std::function<void()>& during = [] {}) {
    bool shown = false;
    WhenShown(trees2, [this, during, &shown] {
      shown = true;
      during();
      if (trees2->isVisible()) trees2->accept();
    });
    main->treesselClick();
    if (!shown) QTest::qWait(20);  // let the unused poll end harmlessly
    return shown;
  }

  struct MoreResult {
    std::vector<std::string> listed;  // the connected-trees dialog's lines after "More"
    bool loginShown = false;          // a login for a tree would be a connection attempt
  };
  /// "Change tree" with "More" pressed inside the connected-trees dialog; a
  /// login dialog that shows is cancelled.
  MoreResult ChangeTreeWithMore() {
    MoreResult more;
    TLoginForm* login = program->LoginForm.get();
    WhenShown(login, [login, &more] {
      more.loginShown = true;
      login->reject();
    });
    EXPECT_TRUE(ChangeTree([this, &more] {
      trees2->BitBtn2Click();
      for (int i = 0; i < trees2->CheckListBox1->count(); ++i)
        more.listed.push_back(trees2->CheckListBox1->item(i)->text().toStdString());
    }));
    return more;
  }

  /// "Select Tree" once it shows: the scan waited for, "Add" answered with
  /// typed, the added line chosen with OK.
  void AddTreeByHandWhenShown(const char* typed) {
    TTreesForm* treesForm = program->TreesForm.get();
    WhenShown(treesForm, [this, treesForm, typed] {
      auto* timer = treesForm->findChild<QTimer*>("Timer1");
      ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 2000));
      messages.inputs.push_back(typed);
      treesForm->BitBtn3Click();
      auto* lines = treesForm->findChild<QListWidget*>("Lb");
      lines->setCurrentRow(lines->count() - 1);
      treesForm->BitBtn2Click();
    });
  }

  /// Nothing of the current tree CORP has changed: the context, the
  /// caption, the picker, the trees logged in to, the settings file.
  void ExpectStillOnCorp(const std::string& iniBefore) {
    EngineState& st = program->state;
    EXPECT_EQ(st.TreeName, "CORP");
    EXPECT_EQ(GetTreeName(st.DSContext), "CORP");
    EXPECT_TRUE(main->windowTitle().startsWith("Tarnel v1.03 - CORP ")) << main->windowTitle().toStdString();
    EXPECT_EQ(program->cForm->FTreeName, "CORP");
    const StringList connected = GetConnectedTrees(st.DSContext);
    EXPECT_THAT(connected.Texts(), ElementsAre("CORP"));
    EXPECT_EQ(ReadFile(ProgramDir() + "Tarnel.ini"), iniBefore);
    EXPECT_NE(st.AttrMap, nullptr);  // read again for CORP
  }

  std::vector<std::string> Ticked() const {
    std::vector<std::string> out;
    for (int i = 0; i < trees2->CheckListBox1->count(); ++i)
      if (trees2->CheckListBox1->item(i)->checkState() == Qt::Checked)
        out.push_back(trees2->CheckListBox1->item(i)->text().toStdString());
    return out;
  }

  TForm1* main = nullptr;
  TTrees2* trees2 = nullptr;
};

TEST_F(TreeChangeTest, NothingUnsavedAsksNothingAndKeepsTheTickedCurrentTree) {
  std::vector<std::string> ticked;
  EXPECT_TRUE(ChangeTree([&] {
    EXPECT_EQ(trees2->windowTitle(), "Current connected trees");
    EXPECT_EQ(program->state.AttrMap, nullptr);
    ticked = Ticked();
  }));
  EXPECT_THAT(ticked, ElementsAre("CORP"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_NE(program->state.AttrMap, nullptr);
}

// No, and a dismissed question, which the program's box answers with No.
class UnsavedDataNotIgnoredTest : public TreeChangeTest,
                                  public testing::WithParamInterface<std::optional<Answer>> {};

TEST_P(UnsavedDataNotIgnoredTest, LeavesTheWindowUntouched) {
  MakeUnsaved();
  messages.answers.push_back(GetParam());
  EXPECT_FALSE(ChangeTree());
  EXPECT_THAT(messages.Texts("confirm"),
              ElementsAre("There unsaved data (query, excludes or includes), ignore changes?"));
  EXPECT_EQ(Main<QLineEdit>("Edit1")->text(), "Alpha.SALES.CORP");
  EXPECT_EQ(Main<QListWidget>("clb")->count(), 1);
  EXPECT_TRUE(Main<QPushButton>("BitBtn3")->isEnabled());
  EXPECT_NE(program->state.AttrMap, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedDataNotIgnoredTest, testing::Values(Answer::No, kDismissed));

TEST_F(TreeChangeTest, ReadingTheChosenTreeShowsTheBusyCursor) {
  std::optional<Qt::CursorShape> whileReading;
  QObject::connect(main, &QWidget::windowTitleChanged, main, [&whileReading] {
    const QCursor* c = QGuiApplication::overrideCursor();
    whileReading = c ? c->shape() : Qt::ArrowCursor;
  });
  std::optional<Qt::CursorShape> inTheDialog;
  EXPECT_TRUE(ChangeTree([&] {
    const QCursor* c = QGuiApplication::overrideCursor();
    inTheDialog = c ? c->shape() : Qt::ArrowCursor;
  }));
  EXPECT_EQ(inTheDialog, Qt::ArrowCursor);
  EXPECT_EQ(whileReading, Qt::WaitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TreeChangeTest, UnsavedDataAnsweredYesEmptiesTheWindow) {
  MakeUnsaved();
  Main<QTabWidget>("pc")->setCurrentIndex(1);
  messages.answers.push_back(Answer::Yes);
  EXPECT_TRUE(ChangeTree());
  EXPECT_EQ(Main<QLineEdit>("Edit1")->text(), "");
  EXPECT_EQ(Main<QListWidget>("clb")->count(), 0);
  EXPECT_FALSE(Main<QPushButton>("BitBtn3")->isEnabled());
  EXPECT_FALSE(Main<QPushButton>("BitBtn1")->isEnabled());
  EXPECT_FALSE(Main<QWidget>("Panel6")->isEnabled());
  EXPECT_EQ(Main<QTabWidget>("pc")->currentWidget()->objectName(), "TabSheet1");
}

TEST_F(TreeChangeTest, NoEntryTickedKeepsTheCurrentTree) {
  EXPECT_TRUE(ChangeTree([&] { trees2->CheckListBox1->item(0)->setCheckState(Qt::Unchecked); }));
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_EQ(GetTreeName(program->state.DSContext), "CORP");
  EXPECT_NE(program->state.AttrMap, nullptr);
}

TEST_F(TreeChangeTest, MoreLogsInToTheSecondTreeWhichBecomesCurrent) {
  TLoginForm* login = program->LoginForm.get();
  WhenShown(login, [&] {
    login->findChild<QLineEdit*>("Edit1")->setText("admin.ACME");
    login->findChild<QLineEdit*>("Edit2")->setText("wrong");
    login->BitBtn1Click();
    login->findChild<QLineEdit*>("Edit2")->setText(kAcmePassword);
    login->BitBtn1Click();
  });
  TTreesForm* treesForm = program->TreesForm.get();
  WhenShown(treesForm, [&] {
    auto* timer = treesForm->findChild<QTimer*>("Timer1");
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 2000));
    treesForm->findChild<QListWidget*>("Lb")->setCurrentRow(0);
    treesForm->BitBtn2Click();
  });
  std::vector<std::string> ticked;
  EXPECT_TRUE(ChangeTree([&] {
    trees2->BitBtn2Click();
    ticked = Ticked();
  }));
  EXPECT_THAT(ticked, ElementsAre("CORP", "ACME_TREE"));
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Login Fails, try again"));

  EngineState& st = program->state;
  EXPECT_EQ(st.TreeName, "ACME_TREE");
  EXPECT_EQ(GetTreeName(st.DSContext), "ACME_TREE");
  EXPECT_TRUE(main->windowTitle().startsWith("Tarnel v1.03 - ACME_TREE"));
  EXPECT_EQ(program->cForm->FTreeName, "ACME_TREE");
  EXPECT_EQ(st.SearchRoot, "[ROOT]");

  // The settings of the new tree, written under its name.
  Ttoplicform* settings = program->toplicform.get();
  std::string shownTop;
  WhenShown(settings, [&] {
    EXPECT_EQ(settings->windowTitle(), "Settings for tree: ACME_TREE");
    shownTop = settings->Edit1->text().toStdString();
    settings->Edit1->setText("STAFF.ACME");
    settings->BitBtn1Click();
  });
  main->settingsClick();
  EXPECT_EQ(shownTop, "[ROOT]");
  IniFile ini(ProgramDir() + "Tarnel.ini");
  EXPECT_EQ(ini.ReadString("TREES", "ACME_TREE", ""), "STAFF.ACME");
  EXPECT_EQ(ini.ReadString("ACME_TREE", "Attribute", ""), "L");
  EXPECT_EQ(ini.ReadString("TREES", "CORP", ""), "[ROOT]");
}

TEST_F(TreeChangeTest, SelectTreeOkWithNothingChosenConnectsNothingAndWritesNothing) {
  const std::string iniBefore = ReadFile(ProgramDir() + "Tarnel.ini");
  TTreesForm* treesForm = program->TreesForm.get();
  bool stayed = false;
  WhenShown(treesForm, [&] {
    auto* timer = treesForm->findChild<QTimer*>("Timer1");
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 2000));
    treesForm->findChild<QPushButton*>("BitBtn2")->click();
    stayed = treesForm->isVisible();
    treesForm->reject();
  });
  const MoreResult more = ChangeTreeWithMore();
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(more.loginShown);
  EXPECT_THAT(more.listed, ElementsAre("CORP"));
  EXPECT_EQ(trees2->TreeObjs.Count(), 0u);
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_EQ(GetTreeName(program->state.DSContext), "CORP");
  EXPECT_TRUE(main->windowTitle().startsWith("Tarnel v1.03 - CORP ")) << main->windowTitle().toStdString();
  EXPECT_EQ(ReadFile(ProgramDir() + "Tarnel.ini"), iniBefore);

  // The settings' OK writes under the current tree only.
  Ttoplicform* settings = program->toplicform.get();
  WhenShown(settings, [&] { settings->BitBtn1Click(); });
  main->settingsClick();
  const std::string ini = ReadFile(ProgramDir() + "Tarnel.ini");
  EXPECT_EQ(ini.find("[]"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("\n="), std::string::npos) << ini;
  EXPECT_EQ(IniFile(ProgramDir() + "Tarnel.ini").ReadString("TREES", "CORP", ""), "[ROOT]");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// A tree name typed into "Select Tree" that the directory does not know.
TEST_F(TreeChangeTest, AnUnknownTreeAddedByHandIsRefusedWithTheDirectorysErrorAndNothingChanges) {
  const std::string iniBefore = ReadFile(ProgramDir() + "Tarnel.ini");
  AddTreeByHandWhenShown("NOPE");
  const MoreResult more = ChangeTreeWithMore();
  EXPECT_THAT(messages.Texts("error"), ElementsAre("Netware error -634 (0xFFFFFD86)"));
  EXPECT_THAT(messages.Texts("message"), IsEmpty()) << messages.Dump();
  EXPECT_FALSE(more.loginShown);
  EXPECT_THAT(more.listed, ElementsAre("CORP"));
  EXPECT_EQ(trees2->TreeObjs.Count(), 0u);
  ExpectStillOnCorp(iniBefore);

  // The settings stay those of CORP: OK writes no section for the refused tree.
  Ttoplicform* settings = program->toplicform.get();
  std::string title;
  WhenShown(settings, [&] {
    title = settings->windowTitle().toStdString();
    settings->BitBtn1Click();
  });
  main->settingsClick();
  EXPECT_EQ(title, "Settings for tree: CORP");
  const std::string ini = ReadFile(ProgramDir() + "Tarnel.ini");
  EXPECT_EQ(ini.find("NOPE"), std::string::npos) << ini;
}

// A ticked tree that the context cannot be switched to: one the directory
// does not know, and one whose switch fails after the tree was set.
struct RefusedSwitch {
  const char* name;
  const char* ticked;
  const char* failingStep;  // nullptr: none fails
  int32_t code;             // the error shown
};

class RefusedSwitchTest : public TreeChangeTest, public testing::WithParamInterface<RefusedSwitch> {};

TEST_P(RefusedSwitchTest, KeepsTheCurrentTreeAndShowsTheDirectorysError) {
  const RefusedSwitch& c = GetParam();
  const std::string iniBefore = ReadFile(ProgramDir() + "Tarnel.ini");
  EXPECT_TRUE(ChangeTree([&] {
    QListWidget* list = trees2->CheckListBox1;
    list->item(0)->setCheckState(Qt::Unchecked);
    auto* item = new QListWidgetItem(c.ticked, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    if (c.failingStep) DirClientInjectFault(c.failingStep, 1, c.code);
  }));
  DirClientClearFaults();
  EXPECT_THAT(messages.Texts("error"), ElementsAre(DirErrorText(c.code)));
  ExpectStillOnCorp(iniBefore);
}

INSTANTIATE_TEST_SUITE_P(Trees, RefusedSwitchTest,
                         testing::Values(RefusedSwitch{"UnknownTree", "NOPE", nullptr, DERR_NO_SUCH_TREE},
                                         RefusedSwitch{"NameContextUnread", kAcmeTree, "DirGetTreeContext",
                                                       DERR_INVALID_REQUEST}),
                         [](const auto& info) { return std::string(info.param.name); });
