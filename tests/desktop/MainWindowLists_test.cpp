// The main window's lower half: Execute's marked member list and how its
// delegate draws each marker, Update group on all three sides with the
// progress bar, the "not saved" reports, and the Exclude and Static lists.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>

#include "desktop/MemberList.h"
#include "desktop/TreeDialogs.h"
#include "directory/NWBase.h"
#include "engine/MemberChanges.h"
#include "platform/client/DirClientTest.h"
#include "platform/client/DirErrors.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/desktop/ModalDriver.h"

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

// The expected drawing of one member row: its marker, the colour used for both normal and
// highlighted text, and whether the font is struck out.
struct Look {
  int marker;
  QColor colour;
  bool strikeOut;
};

// Dotted names of the Team and Two groups in kGroupLdif.
const char* const kTeam = "Team.STAFF.CORP";
const char* const kTwo = "Two.STAFF.CORP";

/// The buttons that write into the group in the group field.
const char* const kWriters[] = {"BitBtn2", "BitBtn3", "BitBtn8", "BitBtn12"};
/// What can enable a writer: Execute, the editor, Add and Sync, and the list
/// pages' Add, Delete and Reload.
const char* const kEnablers[] = {"BitBtn1", "Panel6",  "RadioButton1", "RadioButton2", "BitBtn5",
                                 "BitBtn6", "BitBtn7", "BitBtn9",      "BitBtn10",     "BitBtn11"};

}  // namespace

// Every test starts with Team chosen. The Exclude list (exclclb) then shows dan and the Static
// list (inclclb) shows eva and fay, as loaded from Team's See Also and Owner.
class ListsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ChooseGroup(kTeam);
    // clb is the member list that Execute (BitBtn1Click) fills.
    clb = Child<QListWidget>("clb");
  }
  /// What the delegate sets for row i of the member list.
  QStyleOptionViewItem RowStyle(int i) {
    // The delegate is taken from the list itself, so the test checks the delegate actually
    // installed.
    auto* delegate = dynamic_cast<MemberListDelegate*>(clb->itemDelegate());
    EXPECT_NE(delegate, nullptr);
    // initFrom takes the list's palette and font, and initStyleOption then applies the row's
    // marker on top. The test sees the painting colours without painting anything.
    QStyleOptionViewItem option;
    option.initFrom(clb);
    delegate->initStyleOption(&option, clb->model()->index(i, 0));
    return option;
  }
  std::vector<int> Markers() {
    std::vector<int> markers;
    // Markers are read from kMarkerRole in row order, so they line up with Rows(clb).
    for (int i = 0; i < clb->count(); ++i) markers.push_back(clb->item(i)->data(kMarkerRole).toInt());
    return markers;
  }
  // Ticking is what the pages' Delete buttons act on.
  void Tick(QListWidget* list, int row) { list->item(row)->setCheckState(Qt::Checked); }

  QListWidget* clb = nullptr;
};

TEST_F(ListsTest, ExecuteListsEveryMarkerAndTheDelegateDrawsItsColour) {
  form->BitBtn1Click();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  // The six rows are every name from the three query matches (ann, ben, dan), the three members
  // (ann, cas, fay), the Exclude list (dan) and the Static list (eva, fay). Each name appears
  // once, sorted.
  EXPECT_THAT(Rows(clb), ElementsAre("ann.STAFF.CORP", "ben.STAFF.CORP", "cas.STAFF.CORP", "dan.STAFF.CORP",
                                     "eva.STAFF.CORP", "fay.STAFF.CORP"));
  // Row by row: ann is matched and a member; ben is matched but not a member; cas is a member but
  // not matched; dan is matched but excluded; eva is only on the Static list; fay is both a member
  // and on the Static list.
  EXPECT_THAT(Markers(), ElementsAre(mmKeep, mmAdd, mmRemove, mmExcluded, mmKeep, mmIncluded));
  // Update group becomes enabled only after an Execute has produced a list; FailedGroupChoiceTest
  // expects it disabled after a fresh group load.
  EXPECT_TRUE(Enabled("BitBtn2"));

  // Keep is black, Add green, Remove red and struck out, Excluded blue and struck out, and
  // Included blue.
  const Look looks[] = {{mmKeep, QColor(0, 0, 0), false},    {mmAdd, QColor(0, 128, 0), false},
                        {mmRemove, QColor(255, 0, 0), true}, {mmExcluded, QColor(0, 0, 255), true},
                        {mmKeep, QColor(0, 0, 0), false},    {mmIncluded, QColor(0, 0, 255), false}};
  const QFont listFont = clb->font();
  for (int i = 0; i < clb->count(); ++i) {
    QStyleOptionViewItem style = RowStyle(i);
    EXPECT_EQ(style.palette.color(QPalette::Text), looks[i].colour) << i;
    // The highlighted colour is checked too, so a selected row keeps its marker colour.
    EXPECT_EQ(style.palette.color(QPalette::HighlightedText), looks[i].colour) << i;
    EXPECT_EQ(style.font.strikeOut(), looks[i].strikeOut) << i;
    // The delegate changes only strike-out; bold and italic stay as in the list's own font.
    EXPECT_EQ(style.font.bold(), listFont.bold()) << i;
    EXPECT_EQ(style.font.italic(), listFont.italic()) << i;
    EXPECT_EQ(clb->visualItemRect(clb->item(i)).height(), 14) << i;
  }
}

// Each row takes half the viewport width less one pixel, so two columns fit side by side; for
// example, a 600-pixel viewport gives 299-pixel rows.
TEST_F(ListsTest, TheTwoColumnsFollowTheListsWidth) {
  form->show();
  for (int width : {700, 900, 640}) {
    // Only the width changes, and the rows are re-laid out later, so the check waits up to 5000
    // ms.
    form->resize(width, form->height());  // the list's width alone changes
    const int half = clb->viewport()->width() / 2 - 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return clb->visualItemRect(clb->item(0)).width() == half; }, 5000))
        << width << ": " << clb->visualItemRect(clb->item(0)).width() << " for " << half;
  }
}

// 7 is none of the five markers the Execute test uses, so the row falls back to black text with no
// strike-out.
TEST_F(ListsTest, AMarkerOutsideTheFiveDrawsBlackWithoutStrikeOut) {
  ASSERT_GT(clb->count(), 0);
  clb->item(0)->setData(kMarkerRole, 7);
  QStyleOptionViewItem style = RowStyle(0);
  EXPECT_EQ(style.palette.color(QPalette::Text), QColor(0, 0, 0));
  EXPECT_FALSE(style.font.strikeOut());
}

TEST_F(ListsTest, UpdateGroupWritesAllThreeSidesAndASecondExecuteShowsNoChange) {
  form->BitBtn1Click();
  auto* bar = Child<QProgressBar>("sbar");
  std::vector<int> steps;
  // Records every value the bar takes during Update group.
  QObject::connect(bar, &QProgressBar::valueChanged, [&steps](int v) { steps.push_back(v); });
  form->BitBtn2Click();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  // One step per row of the six-row list, then a reset to 0; the maximum equals the row count.
  EXPECT_THAT(steps, ElementsAre(1, 2, 3, 4, 5, 6, 0));
  EXPECT_EQ(bar->maximum(), 6);
  EXPECT_FALSE(Enabled("BitBtn2"));
  // ben is added, cas is removed, and ann and fay are kept. dan, being excluded, and eva, being
  // only on the Static list, are not written as members.
  EXPECT_THAT(Values(kTeam, "Member"), ElementsAre("ann.STAFF.CORP", "ben.STAFF.CORP", "fay.STAFF.CORP"));
  // The membership is written on the user's side too, in both Group Membership and Security
  // Equals.
  EXPECT_THAT(Values("ben.STAFF.CORP", "Group Membership"), ElementsAre(kTeam));
  EXPECT_THAT(Values("ben.STAFF.CORP", "Security Equals"), ElementsAre(kTeam));
  EXPECT_THAT(Values("cas.STAFF.CORP", "Group Membership"), IsEmpty());

  // On the second Execute, cas drops out because he is now neither a member nor matched. This
  // leaves five rows and no pending Add or Remove.
  form->BitBtn1Click();
  EXPECT_THAT(Rows(clb), ElementsAre("ann.STAFF.CORP", "ben.STAFF.CORP", "dan.STAFF.CORP", "eva.STAFF.CORP",
                                     "fay.STAFF.CORP"));
  EXPECT_THAT(Markers(), ElementsAre(mmKeep, mmKeep, mmExcluded, mmKeep, mmIncluded));
  EXPECT_THAT(Markers(), Not(Contains(mmAdd)));
  EXPECT_THAT(Markers(), Not(Contains(mmRemove)));
}

// The unsaved edit a case leaves behind, and the one message Update group must show for it.
struct UnsavedCase {
  const char* what;
  const char* report;
};

class NotSavedTest : public ListsTest, public testing::WithParamInterface<UnsavedCase> {};

// Each branch leaves one editor changed but unsaved. Update group must then report it, stay
// enabled and leave Team's members as loaded.
TEST_P(NotSavedTest, BlocksUpdateGroup) {
  form->BitBtn1Click();
  const std::string what = GetParam().what;
  if (what == "query") {
    // Ticking xchain edits the query without saving it.
    Child<QCheckBox>("xchain")->setChecked(true);
  } else if (what == "hidden excludes") {
    // Delete with nothing ticked only marks the Exclude list changed. The query is then saved with
    // CheckBox1 cleared, and the excludes must still count as unsaved.
    form->BitBtn6Click();
    Child<QCheckBox>("CheckBox1")->setChecked(false);
    form->BitBtn3Click();
  } else if (what == "excludes") {
    form->BitBtn6Click();
  } else {
    // Delete on the Static page with nothing ticked marks that list changed.
    form->BitBtn10Click();
  }
  form->BitBtn2Click();
  EXPECT_THAT(messages.Texts("message"), ElementsAre(GetParam().report));
  EXPECT_TRUE(Enabled("BitBtn2"));
  EXPECT_THAT(Values(kTeam, "Member"), ElementsAre("ann.STAFF.CORP", "cas.STAFF.CORP", "fay.STAFF.CORP"));
}

INSTANTIATE_TEST_SUITE_P(SaveButtons, NotSavedTest,
                         testing::Values(UnsavedCase{"query", "Query not saved. Please save query now"},
                                         UnsavedCase{"excludes", "Excludes not saved. Please save first"},
                                         UnsavedCase{"hidden excludes",
                                                     "Excludes not saved. Please save first"},
                                         UnsavedCase{"includes", "Includes not saved. Please save first"}),
                         [](const testing::TestParamInfo<UnsavedCase>& info) {
                           // Spaces become underscores, because googletest accepts only letters,
                           // digits and underscores in parameter names.
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST_F(ListsTest, AddingANameAlreadyListedAddsNothingAndAnotherGoesInSorted) {
  auto* incl = Child<QListWidget>("inclclb");
  // fay is already listed, so the Add leaves the rows as they were but still enables Save.
  AnswerPicker("fay.STAFF.CORP");
  form->BitBtn9Click();
  EXPECT_THAT(Rows(incl), ElementsAre("eva.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_TRUE(Enabled("BitBtn12"));

  // The comparison ignores case, so "FAY.staff.corp" adds no second fay row.
  AddToCheckList(incl, "FAY.staff.corp");
  EXPECT_THAT(Rows(incl), ElementsAre("eva.STAFF.CORP", "fay.STAFF.CORP"));

  // ben is inserted in sorted position ahead of eva, unticked.
  AnswerPicker("ben.STAFF.CORP");
  form->BitBtn9Click();
  EXPECT_THAT(Rows(incl), ElementsAre("ben.STAFF.CORP", "eva.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_EQ(incl->item(0)->checkState(), Qt::Unchecked);

  // Reload drops the unsaved ben, restores the stored Owner values and disables Save.
  form->BitBtn11Click();
  EXPECT_THAT(Rows(incl), ElementsAre("eva.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_FALSE(Enabled("BitBtn12"));
}

// An empty name makes the picker answer Cancel.
TEST_F(ListsTest, PickerCancelledAddsNothingButMarksTheListChanged) {
  AnswerPicker("");
  form->BitBtn5Click();
  // dan, the stored See Also value, is unchanged.
  EXPECT_THAT(Rows(Child<QListWidget>("exclclb")), ElementsAre("dan.STAFF.CORP"));
  EXPECT_TRUE(Enabled("BitBtn8"));
}

TEST_F(ListsTest, DeleteTakesTheTickedEntriesAndSaveReplacesTheValues) {
  auto* incl = Child<QListWidget>("inclclb");
  // With nothing ticked, Delete removes nothing but still enables Save.
  form->BitBtn10Click();
  EXPECT_THAT(Rows(incl), ElementsAre("eva.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_TRUE(Enabled("BitBtn12"));

  // Ticking row 0 (eva) and deleting it, then saving, leaves Owner holding only fay.
  Tick(incl, 0);
  form->BitBtn10Click();
  form->BitBtn12Click();
  EXPECT_FALSE(Enabled("BitBtn12"));
  EXPECT_THAT(Values(kTeam, "Owner"), ElementsAre("fay.STAFF.CORP"));

  auto* excl = Child<QListWidget>("exclclb");
  // The same steps on the Exclude list remove dan and empty See Also.
  Tick(excl, 0);
  form->BitBtn6Click();
  form->BitBtn8Click();
  EXPECT_THAT(Rows(excl), IsEmpty());
  EXPECT_THAT(Values(kTeam, "See Also"), IsEmpty());
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// Each page's four buttons act on its own list, attribute and Save button.
struct PageButtons {
  // list is the page's list widget and attr is the Team attribute it shows; add, del, save and
  // reload are that page's buttons.
  const char* list;
  const char* attr;
  const char* add;
  const char* del;
  const char* save;
  const char* reload;
  // The other page's list and Save, which must stay untouched.
  const char* otherList;
  const char* otherSave;
};

class ListPageButtonsTest : public ListsTest, public testing::WithParamInterface<PageButtons> {};

TEST_P(ListPageButtonsTest, ActOnTheirOwnPageOnly) {
  const PageButtons& page = GetParam();
  auto* list = Child<QListWidget>(page.list);
  auto* other = Child<QListWidget>(page.otherList);
  // Both snapshots are taken before any button is pressed; the stored values are sorted, as are
  // the list rows.
  const std::vector<std::string> stored = Values(kTeam, page.attr);
  const std::vector<std::string> otherRows = Rows(other);

  AnswerPicker("ben.STAFF.CORP");
  Child<QPushButton>(page.add)->click();
  EXPECT_THAT(Rows(list), Contains("ben.STAFF.CORP"));
  EXPECT_TRUE(Enabled(page.save));
  // Reload brings the list back to the stored values and disables Save.
  Child<QPushButton>(page.reload)->click();
  EXPECT_EQ(Rows(list), stored);
  EXPECT_FALSE(Enabled(page.save));

  Tick(list, 0);
  Child<QPushButton>(page.del)->click();
  // Deleting ticked row 0 drops the first sorted stored value: dan on the Exclude page, eva on the
  // Static page.
  EXPECT_EQ(Rows(list), std::vector<std::string>(stored.begin() + 1, stored.end()));
  EXPECT_TRUE(Enabled(page.save));
  Child<QPushButton>(page.save)->click();
  EXPECT_FALSE(Enabled(page.save));
  EXPECT_EQ(Values(kTeam, page.attr), Rows(list));

  // The other page's rows and Save button must not change.
  EXPECT_EQ(Rows(other), otherRows);
  EXPECT_FALSE(Enabled(page.otherSave));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// Index 0 is the Exclude page and index 1 the Static page.
INSTANTIATE_TEST_SUITE_P(Pages, ListPageButtonsTest,
                         testing::Values(PageButtons{"exclclb", "See Also", "BitBtn5", "BitBtn6", "BitBtn8",
                                                     "BitBtn7", "inclclb", "BitBtn12"},
                                         PageButtons{"inclclb", "Owner", "BitBtn9", "BitBtn10", "BitBtn12",
                                                     "BitBtn11", "exclclb", "BitBtn8"}),
                         [](const auto& info) { return info.index == 0 ? "Exclude" : "Static"; });

// ---- a group choice whose reads fail after an Execute -------------------------------------

struct FailedRead {
  // label names the case, op is the directory call to fail, and nth is which call of that kind
  // fails.
  const char* label;
  const char* op;
  int nth;  // counted from the picker's OK
};

class FailedGroupChoiceTest : public ListsTest, public testing::WithParamInterface<FailedRead> {
 protected:
  /// The values of both groups and of their members on all three sides.
  std::vector<std::vector<std::string>> Directory() {
    // A snapshot of both groups' four attributes and of the six users' two membership attributes,
    // always in the same order, so two snapshots compare equal only if nothing was written.
    std::vector<std::vector<std::string>> all;
    for (const char* group : {kTeam, kTwo})
      for (const char* attr : {"Member", "L", "See Also", "Owner"}) all.push_back(Values(group, attr));
    for (const char* user : {"ann", "ben", "cas", "dan", "eva", "fay"})
      for (const char* attr : {"Group Membership", "Security Equals"})
        all.push_back(Values(std::string(user) + ".STAFF.CORP", attr));
    return all;
  }
};

TEST_P(FailedGroupChoiceTest, LeavesNothingThatCanWriteToEitherGroup) {
  form->BitBtn1Click();
  ASSERT_TRUE(Enabled("BitBtn2"));
  const auto before = Directory();
  const FailedRead read = GetParam();
  // The fault is injected from afterOk, after the picker has taken Two, so the picker's own reads
  // are not counted and the nth read of the group load fails.
  AnswerPicker(kTwo, [read] { DirClientInjectFault(read.op, read.nth, DERR_STORE_BUSY); });
  form->Button1Click();
  // Clearing faults straight away lets Directory() and the later ChooseGroup read normally.
  DirClientClearFaults();
  EXPECT_THAT(messages.Texts("error"), ElementsAre(DirErrorText(DERR_STORE_BUSY)));
  // The group field shows Two even though its load failed, while Team's Execute list is cleared.
  EXPECT_EQ(Text("Edit1"), kTwo);
  EXPECT_THAT(Rows(clb), IsEmpty());
  for (const char* name : kEnablers) EXPECT_FALSE(Enabled(name)) << name;
  for (const char* name : kWriters) {
    EXPECT_FALSE(Enabled(name)) << name;
    // Writers are clicked anyway; a disabled button's click() does nothing, and the snapshot below
    // confirms nothing was written.
    Child<QPushButton>(name)->click();
  }
  EXPECT_EQ(Directory(), before);
  // The clicks must raise no second error.
  EXPECT_EQ(messages.Texts("error").size(), 1u) << messages.Dump();

  // A load that succeeds gives the group back; Update group waits for an Execute.
  ChooseGroup(kTwo);
  // After a successful load the enablers are back, but Update group stays off until an Execute is
  // run.
  for (const char* name : kEnablers) EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_FALSE(Enabled("BitBtn2"));
}

// The load calls DirReadEntryInfo for the class first, then DirRead for the queries, members,
// excludes and includes, in that order.
INSTANTIATE_TEST_SUITE_P(Reads, FailedGroupChoiceTest,
                         testing::Values(FailedRead{"Class", "DirReadEntryInfo", 1},
                                         FailedRead{"Queries", "DirRead", 1},
                                         FailedRead{"Members", "DirRead", 2},
                                         FailedRead{"Excludes", "DirRead", 3},
                                         FailedRead{"Includes", "DirRead", 4}),
                         [](const testing::TestParamInfo<FailedRead>& info) { return info.param.label; });

// ---- the list pages without a group -----------------------------------------------------

TEST_F(ListsTest, AfterATreeChangeTheListPagesOfferNothingToSave) {
  TTrees2* trees = program->Trees2.get();
  // The tree dialog is accepted as soon as it is shown.
  WhenShown(trees, [trees] { trees->accept(); });
  form->treesselClick();
  // The Exclude/Static tab stays visible even though no group is loaded.
  EXPECT_TRUE(Child<QTabWidget>("pc")->isTabVisible(1));
  for (const char* name : kEnablers) EXPECT_FALSE(Enabled(name)) << name;
  for (const char* name : kWriters) EXPECT_FALSE(Enabled(name)) << name;
  // The buttons ignore presses: no Save becomes enabled, nothing is read.
  for (const char* name : {"BitBtn6", "BitBtn7", "BitBtn10", "BitBtn11"}) Child<QPushButton>(name)->click();
  EXPECT_FALSE(Enabled("BitBtn8"));
  EXPECT_FALSE(Enabled("BitBtn12"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// ---- saves the directory refuses -----------------------------------------------------------

struct Refusal {
  const char* label;
  // A read-only login relies on the directory refusing ann's changes. Otherwise the login can
  // write, and code is injected into the first change request.
  bool readOnlyLogin;  // else the first change request fails with code
  int32_t code;
};

class RefusedSaveTest : public ListsTest, public testing::WithParamInterface<Refusal> {
 protected:
  // Overridden so the parameter decides the login before the program starts.
  void SeedTree() override {
    ImportTree("CORP", kGroupLdif);
    if (GetParam().readOnlyLogin) {
      LoginAs("CORP", "ann.STAFF.CORP", "ann-password");
    } else {
      LoginAs("CORP", "admin.CORP", "test-password");
    }
  }
  void RefuseNextChange() {
    // Nothing is injected for the read-only login; the refusal then comes from the directory
    // itself.
    if (!GetParam().readOnlyLogin) DirClientInjectFault("DirModifyObject", 1, GetParam().code);
  }
};

TEST_P(RefusedSaveTest, AQuerySaveShowsTheErrorAndKeepsTheEditsAndSave) {
  // Gaps has three query slots, so index 2 selects its last query.
  const char* const gaps = "Gaps.STAFF.CORP";  // its second query is blank
  ChooseGroup(gaps);
  const std::vector<std::string> stored = Values(gaps, "L");
  auto* selector = Child<QComboBox>("ComboBox1");
  selector->setCurrentIndex(2);
  // setCurrentIndex alone does not emit activated, so it is emitted here as a user's choice would.
  emit selector->activated(2);
  Child<QLineEdit>("edit3a")->setText("(cn=eva)");
  // The URL shown for the edited query is kept so it can be checked after the refused save.
  const std::string url = Text("Label8");
  RefuseNextChange();
  Child<QPushButton>("BitBtn3")->click();
  EXPECT_THAT(messages.Texts("error"), ElementsAre(DirErrorText(GetParam().code)));
  EXPECT_TRUE(Enabled("BitBtn3"));
  EXPECT_EQ(Text("edit3a"), "(cn=eva)");
  EXPECT_EQ(Text("Label8"), url);
  EXPECT_EQ(selector->count(), 3);
  EXPECT_EQ(selector->currentIndex(), 2);
  ASSERT_EQ(program->state.Queries.Count(), 3u);
  // The in-memory query list keeps the edited URL while the stored L values stay as before.
  EXPECT_EQ(program->state.Queries[2], url);
  EXPECT_EQ(Values(gaps, "L"), stored);
}

struct ListPage {
  const char* list;
  const char* add;
  const char* save;
  const char* attr;
};

TEST_P(RefusedSaveTest, AListSaveShowsTheErrorAndKeepsTheListAndSave) {
  for (const ListPage& page : {ListPage{"exclclb", "BitBtn5", "BitBtn8", "See Also"},
                               ListPage{"inclclb", "BitBtn9", "BitBtn12", "Owner"}}) {
    // Messages are cleared on each pass so each page's single error is checked on its own.
    messages.events.clear();
    const std::vector<std::string> stored = Values(kTeam, page.attr);
    AnswerPicker("ben.STAFF.CORP");
    Child<QPushButton>(page.add)->click();
    auto* list = Child<QListWidget>(page.list);
    const std::vector<std::string> edited = Rows(list);
    ASSERT_THAT(edited, Contains("ben.STAFF.CORP"));
    // The fault is armed just before Save, so the save's change request is the first
    // DirModifyObject it hits.
    RefuseNextChange();
    Child<QPushButton>(page.save)->click();
    EXPECT_THAT(messages.Texts("error"), ElementsAre(DirErrorText(GetParam().code))) << page.attr;
    EXPECT_TRUE(Enabled(page.save)) << page.attr;
    EXPECT_EQ(Rows(list), edited) << page.attr;
    EXPECT_EQ(Values(kTeam, page.attr), stored) << page.attr;
  }
}

// The read-only case expects DERR_NO_ACCESS from the directory; the other two cases expect the
// injected codes.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedSaveTest,
                         testing::Values(Refusal{"ReadOnlyLogin", true, DERR_NO_ACCESS},
                                         Refusal{"BusyStore", false, DERR_STORE_BUSY},
                                         Refusal{"DamagedStore", false, DERR_STORE_DAMAGED}),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.label; });
