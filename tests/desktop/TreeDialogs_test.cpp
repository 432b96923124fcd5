// The connected-trees dialog, "Select Tree", ConnectTree and the login dialog
// over two trees, the workstation logged in to one.
#include "desktop/TreeDialogs.h"

#include <gmock/gmock.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "desktop/LoginDialog.h"
#include "desktop/ObjectPicker.h"
#include "directory/ConnectedTrees.h"
#include "directory/NWBase.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/desktop/TwoTrees.h"
#include "tests/support/CaseNames.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Reads every line of the list as text, top to bottom, so a whole list can be matched at once with
// ElementsAre.
std::vector<std::string> Lines(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Keeps only the lines whose state is exactly Qt::Checked, in list order; partially checked lines
// are left out.
std::vector<std::string> Ticked(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Copies a StringList into a std::vector by index so gmock matchers can compare it.
std::vector<std::string> Names(const StringList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// Appends a checkable line; the item is built with the list as its parent, so it lands at the end
// of that list, ticked or not before any single-check rule is switched on.
void AddTree(QListWidget* list, const char* name, bool ticked) {
  auto* item = new QListWidgetItem(name, list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// Starts the program over the two trees and keeps the dialogs and the child widgets the tests
// drive, looked up by object name; a name that is not found leaves a null pointer that the tests
// then dereference.
class TreeDialogsTest : public TwoTreesTest {
 protected:
  void SetUp() override {
    TwoTreesTest::SetUp();
    StartProgram();
    // The program's own directory context, handed to "Select Tree" and to ConnectTree.
    ctx = program->state.DSContext;
    trees2 = program->Trees2.get();
    treesForm = program->TreesForm.get();
    login = program->LoginForm.get();
    lb = treesForm->findChild<QListWidget*>("Lb");
    name = login->findChild<QLineEdit*>("Edit1");
    password = login->findChild<QLineEdit*>("Edit2");
  }

  /// Inside "Select Tree": waits for the deferred scan.
  void WaitForScan() {
    // The scan runs from Timer1, so it counts as done once that timer is no longer active; the
    // ASSERT waits at most 2000 ms and, on failure, returns only from this helper, not from the
    // caller.
    auto* timer = treesForm->findChild<QTimer*>("Timer1");
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 2000));
  }

  /// Logs in inside the login dialog once it shows: first with each wrong
  /// password, then with the right one (or cancels when right is null).
  void LoginWhenShown(std::vector<std::string> wrong, const char* right) {
    // The body runs once the login dialog shows, while ConnectTree is still blocked in that
    // dialog; wrong is captured by value so the list stays valid when the callback runs.
    WhenShown(login, [this, wrong, right] {
      name->setText("admin.ACME");
      for (const std::string& p : wrong) {
        password->setText(QString::fromStdString(p));
        login->BitBtn1Click();
        // A refused password must leave the dialog open, so every wrong try is made within the
        // same showing.
        EXPECT_TRUE(login->isVisible());
      }
      // With no right password the dialog is cancelled instead of submitted.
      if (!right) return login->reject();
      password->setText(right);
      login->BitBtn1Click();
    });
  }

  TDirContext ctx = 0;
  TTrees2* trees2 = nullptr;
  TTreesForm* treesForm = nullptr;
  TLoginForm* login = nullptr;
  QListWidget* lb = nullptr;
  QLineEdit* name = nullptr;
  QLineEdit* password = nullptr;
};

TEST_F(TreeDialogsTest, ConnectedTreesTicksOneTreeAtATimeAndOffersNoCancel) {
  QListWidget* list = trees2->CheckListBox1;
  AddTree(list, "ACME_TREE", false);
  AddTree(list, "CORP", true);
  // With single check on, ticking ACME_TREE unticks CORP; unticking ACME_TREE afterwards leaves
  // nothing ticked rather than ticking another line.
  trees2->SetSingleCheck(true);
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_THAT(Ticked(list), ElementsAre("ACME_TREE"));
  list->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_THAT(Ticked(list), IsEmpty());

  // With single check off, the ticks are independent and both lines stay ticked.
  trees2->SetSingleCheck(false);
  list->item(0)->setCheckState(Qt::Checked);
  list->item(1)->setCheckState(Qt::Checked);
  EXPECT_THAT(Ticked(list), ElementsAre("ACME_TREE", "CORP"));

  // Esc (reject) is ignored and the dialog stays visible; only BitBtn1 closes it, as Accepted. The
  // run must show exactly the one internal-error message expected below and no other.
  int result = ExecWith(*trees2, [&] {
    trees2->reject();  // Esc
    EXPECT_TRUE(trees2->isVisible());
    trees2->findChild<QPushButton*>("BitBtn1")->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_THAT(messages.Texts("message"),
              ElementsAre("Internal error, in Show Trees, please contact Corvane!"));
}

// The first look at Lb, taken as soon as the dialog runs, holds only the placeholder line; the
// tree names replace it once the timer-driven scan ends.
TEST_F(TreeDialogsTest, SelectTreeListsTheTreesAfterPleaseWait) {
  treesForm->Context = ctx;
  std::vector<std::string> before;
  ExecWith(*treesForm, [&] {
    before = Lines(lb);
    WaitForScan();
    EXPECT_THAT(Lines(lb), ElementsAre("ACME_TREE", "CORP"));
  });
  EXPECT_THAT(before, ElementsAre("Please wait"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// Context is not assigned here, so the scan reports the internal error, yet the dialog still opens
// and runs its scan.
TEST_F(TreeDialogsTest, SelectTreeWithoutAContextSaysSoAndShowsAnyway) {
  ExecWith(*treesForm, [&] { WaitForScan(); });
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Internal error, please contact Corvane!!!"));
}

// One answer to the "New Tree" prompt, with the line and message it should lead to.
struct AddCase {
  const char* typed;    // nullptr: the prompt is cancelled
  const char* listed;   // the line added, nullptr for none
  const char* message;  // the message shown, nullptr for none
};

// Names are chosen by position in the Values list below, so a seventh case needs a seventh name
// here or it reads past the array.
std::string AddCaseName(const testing::TestParamInfo<AddCase>& info) {
  static const char* const names[] = {"RegisteredAddress", "UnknownAddress", "IncompleteAddress",
                                      "TreeName",          "EmptyAnswer",    "Cancelled"};
  return names[info.index];
}

class AddTreeTest : public TreeDialogsTest, public testing::WithParamInterface<AddCase> {};

TEST_P(AddTreeTest, AddsWhatTheAnswerNames) {
  const AddCase& c = GetParam();
  treesForm->Context = ctx;
  // The queued answer is what the prompt returns; nullopt stands for a cancelled prompt.
  messages.inputs.push_back(c.typed ? std::optional<std::string>(c.typed) : std::nullopt);
  std::vector<std::string> lines;
  ExecWith(*treesForm, [&] {
    WaitForScan();
    // BitBtn3 shows the prompt and appends what the answer resolves to; the lines are read after
    // the scan so both trees come first.
    treesForm->BitBtn3Click();
    lines = Lines(lb);
  });
  std::vector<std::string> expected{"ACME_TREE", "CORP"};
  if (c.listed) expected.push_back(c.listed);
  EXPECT_EQ(lines, expected);
  EXPECT_THAT(messages.Texts("input"), ElementsAre("New Tree|Enter Treename or IP-address"));
  if (c.message) {
    EXPECT_THAT(messages.Texts("message"), ElementsAre(c.message));
  } else {
    EXPECT_THAT(messages.Texts("message"), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, AddTreeTest,
                         testing::Values(AddCase{"10.0.0.1", "ACMETREE", nullptr},
                                         AddCase{"10.9.9.9", nullptr, "Server not found (00008847)"},
                                         AddCase{"1.2", nullptr, "Server not found (00008847)"},
                                         AddCase{"other tree", "OTHER TREE", nullptr},
                                         AddCase{"", nullptr, nullptr}, AddCase{nullptr, nullptr, nullptr}),
                         AddCaseName);

// First run: OK with no line selected and no earlier choice is refused, the dialog stays open, the
// run ends Rejected and TreeName stays empty. Second run: row 1 (CORP) taken with OK. Third run:
// OK with nothing picked accepts and keeps CORP.
TEST_F(TreeDialogsTest, SelectTreeOkTakesTheSelectedLineElseThePreviousChoiceNeverAnEmptyName) {
  treesForm->Context = ctx;
  QPushButton* ok = treesForm->findChild<QPushButton*>("BitBtn2");
  bool stayed = false;
  int result = ExecWith(*treesForm, [&] {
    WaitForScan();
    ok->click();
    stayed = treesForm->isVisible();
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(treesForm->TreeName, "");
  ExecWith(*treesForm, [&] {
    WaitForScan();
    lb->setCurrentRow(1);
    ok->click();
  });
  EXPECT_EQ(treesForm->TreeName, "CORP");
  result = ExecWith(*treesForm, [&] {
    WaitForScan();
    ok->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(treesForm->TreeName, "CORP");
}

// CORP is already authenticated, so no login dialog shows; the name matches without regard to
// case, so the second call adds no second entry, and the entry keeps the spelling first given
// ("corp") with an empty user name while its context reports "CORP".
TEST_F(TreeDialogsTest, ConnectTreeToAnAuthenticatedTreeNeedsNoLogin) {
  EXPECT_TRUE(ConnectTree(*program, ctx, "corp"));
  EXPECT_TRUE(ConnectTree(*program, ctx, "CORP"));
  EXPECT_THAT(Names(trees2->TreeObjs), ElementsAre("corp"));
  EXPECT_EQ(trees2->TreeObjs.ObjectAs<treeobj>(0)->UserName, "");
  EXPECT_EQ(GetTreeName(trees2->TreeObjs.ObjectAs<treeobj>(0)->Context), "CORP");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// Two wrong passwords give two "Login Fails" messages before the right one succeeds; afterwards
// the title names the tree, the field masks input and has been emptied.
TEST_F(TreeDialogsTest, ConnectTreeLogsInAfterAWrongPassword) {
  LoginWhenShown({"wrong", "also wrong"}, kAcmePassword);
  EXPECT_TRUE(ConnectTree(*program, ctx, kAcmeTree));
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Login Fails, try again", "Login Fails, try again"));
  EXPECT_EQ(login->windowTitle(), "Login into tree: ACME_TREE");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(password->text(), "");
  ASSERT_THAT(Names(trees2->TreeObjs), ElementsAre(kAcmeTree));
  EXPECT_EQ(trees2->TreeObjs.ObjectAs<treeobj>(0)->UserName, "admin.ACME");
  // After the login the context lists both trees as connected.
  EXPECT_THAT(Names(GetConnectedTrees(ctx)), ElementsAre("ACME_TREE", "CORP"));
  // The password must appear in no recorded message and in no regular file anywhere under the
  // client home.
  EXPECT_EQ(messages.Dump().find(kAcmePassword), std::string::npos);
  for (const auto& file : std::filesystem::recursive_directory_iterator(ClientHome())) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(kAcmePassword), std::string::npos) << file.path();
  }
}

// Masked echo shows one star per character: six for "s3cret"; the field is cleared afterwards.
TEST_F(TreeDialogsTest, ThePasswordShowsAStarPerCharacter) {
  password->setText("s3cret");
  EXPECT_EQ(password->displayText(), "******");
  password->clear();
}

// Cancelling after one wrong try makes ConnectTree return false, adds no tree entry and leaves
// only CORP connected; a non-zero result from DirContextGetKey on the login dialog's context is
// taken as that context having been freed.
TEST_F(TreeDialogsTest, ACancelledLoginFreesItsContextAndChangesNothing) {
  LoginWhenShown({"wrong"}, nullptr);
  EXPECT_FALSE(ConnectTree(*program, ctx, kAcmeTree));
  EXPECT_THAT(Names(trees2->TreeObjs), IsEmpty());
  EXPECT_THAT(Names(GetConnectedTrees(ctx)), ElementsAre("CORP"));
  uint32_t flags = 0;
  EXPECT_NE(DirContextGetKey(login->Context, ckFlags, &flags), 0);
  EXPECT_EQ(password->text(), "");
}

// A name put in the login field, passed through the picker, and what the field holds after the
// picker's OK.
struct PickedNameCase {
  const char* picked;  // preselected in the picker and taken with OK
  const char* name;    // the user name field afterwards
  bool refused;        // "Alias object is not am alias of User objects!"
};

class LoginPickerTest : public TreeDialogsTest, public ::testing::WithParamInterface<PickedNameCase> {};

// In kAcmeLdif boss is an alias of cn=admin,o=ACME, so picking boss.STAFF.ACME fills admin.ACME;
// team aliases ou=STAFF, not a user, so it is refused with a message and the field keeps
// team.ACME.
TEST_P(LoginPickerTest, APickedAliasGivesTheUserItStandsFor) {
  const PickedNameCase& c = GetParam();
  TcForm* picker = program->cForm.get();
  bool picked = false;
  WhenShown(login, [&] {
    name->setText(c.picked);
    WhenShown(picker, [picker, &picked] {
      picked = true;
      auto* fill = picker->findChild<QTimer*>("Timer1");
      // OK is pressed only once the picker has a root node and its fill timer has stopped, so the
      // preselected name is really taken.
      EXPECT_TRUE(QTest::qWaitFor([picker, fill] { return picker->FRootNode && !fill->isActive(); }, 2000));
      picker->BitBtn2Click();
    });
    login->Button1Click();
    EXPECT_EQ(name->text().toStdString(), c.name);
    login->reject();
  });
  // ConnectTree drives the whole sequence and returns false because the login dialog is cancelled
  // after the pick.
  EXPECT_FALSE(ConnectTree(*program, ctx, kAcmeTree));
  EXPECT_TRUE(picked);
  if (c.refused) {
    EXPECT_THAT(messages.Texts("message"), ElementsAre("Alias object is not am alias of User objects!"));
  } else {
    EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Picked, LoginPickerTest,
    ::testing::Values(PickedNameCase{"admin.ACME", "admin.ACME", false},
                      PickedNameCase{"boss.STAFF.ACME", "admin.ACME", false},
                      PickedNameCase{"team.ACME", "team.ACME", true}),
                         CaseNamedBy(&PickedNameCase::picked));

// Leaving the field drops one leading dot and cuts the name to 255 characters: a dot plus 300 x
// becomes 300 x, then 255 x; a name without a leading dot is unchanged.
TEST_F(TreeDialogsTest, TheNameLosesALeadingDotWhenLeft) {
  name->setText(".admin.ACME");
  login->Edit1Exit();
  EXPECT_EQ(name->text(), "admin.ACME");
  name->setText("." + QString(300, 'x'));
  login->Edit1Exit();
  EXPECT_EQ(name->text(), QString(255, 'x'));
  name->setText("admin.ACME");
  login->Edit1Exit();
  EXPECT_EQ(name->text(), "admin.ACME");
}

// BitBtn2 on the connected-trees dialog opens "Select Tree", where row 0 (ACME_TREE after the
// scan) is taken; the login then succeeds on the first try, ACME_TREE is appended ticked, and CORP
// stays ticked even with single check on.
TEST_F(TreeDialogsTest, MoreLogsInToAFurtherTreeAndAddsItTicked) {
  QListWidget* list = trees2->CheckListBox1;
  AddTree(list, "CORP", true);
  trees2->SetSingleCheck(true);
  trees2->SetContext(ctx);
  LoginWhenShown({}, kAcmePassword);
  ExecWith(*trees2, [&] {
    WhenShown(treesForm, [&] {
      WaitForScan();
      lb->setCurrentRow(0);
      treesForm->BitBtn2Click();
    });
    trees2->BitBtn2Click();
    trees2->accept();
  });
  EXPECT_THAT(Lines(list), ElementsAre("CORP", "ACME_TREE"));
  EXPECT_THAT(Ticked(list), ElementsAre("CORP", "ACME_TREE"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}
