// The object picker's Find (prompt, search, result list, Esc, Alt+Z) and
// Insert (new-object dialog, creation, the new node found or made).
#include <gmock/gmock.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "desktop/NewObjectDialog.h"
#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "platform/client/DirErrors.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/desktop/PickerFixture.h"
#include "tests/support/CaseNames.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Expected text of the Find prompt in the recorded input events.
const char* const kFindPrompt = "Find|Entry the name of the object (no context)";
// Message expected when a typed new-object name holds a dot or a backslash.
const char* const kNotOnePart = "The name may not contain \".\" or \"\\\"";

}  // namespace

// Fixture for Find: all leafs shown, no class filter, and the result list "lv" looked up by object
// name. The ASSERT in SetUp ends the test if the list is missing.
class PickerFindTest : public ObjectPickerTest {
 protected:
  void SetUp() override {
    ObjectPickerTest::SetUp();
    lv = picker->findChild<QTreeWidget*>("lv");
    ASSERT_NE(lv, nullptr);
    picker->SetAllLeafs(true);
    picker->ClearClassFilter();
  }
  /// Presses Find with text typed into the prompt (nullopt: cancelled).
  void Find(std::optional<std::string> text) {
    // The queued answer is taken by the next input prompt, where nullopt stands for Cancel. The
    // prompt is then opened by clicking BitBtn3.
    messages.inputs.push_back(std::move(text));
    picker->findChild<QPushButton*>("BitBtn3")->click();
  }
  // Texts of the result list's top-level rows, from top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
      out.push_back(lv->topLevelItem(i)->text(0).toStdString());
    return out;
  }
  // Tested relative to the picker, so the answer reflects the list's own shown state inside the
  // picker.
  bool ListShown() const { return lv->isVisibleTo(picker); }

  QTreeWidget* lv = nullptr;
};

// One Find scenario: the typed text and the filter classes, then the expected selection, result
// rows and message boxes.
struct FindCase {
  const char* text;
  std::vector<const char*> classes;
  const char* selected;            // "" when nothing is selected
  // Empty means the list must stay hidden, because ListShown is compared with !rows.empty().
  std::vector<std::string> rows;   // the result list, when it shows
  std::vector<std::string> shown;  // the message boxes
};

class PickerFindCases : public PickerFindTest, public testing::WithParamInterface<FindCase> {};

// Besides the per-case results, every case expects exactly one prompt and the picker still open
// after Find.
TEST_P(PickerFindCases, SearchesTheWholeTreeForNamesBeginningWithTheText) {
  const FindCase& c = GetParam();
  for (const char* cls : c.classes) picker->AddClassFilter(cls);
  ShowPicker([&] {
    Find(c.text);
    EXPECT_EQ(CurrentName(), c.selected);
    EXPECT_EQ(ListShown(), !c.rows.empty());
    EXPECT_THAT(Rows(), ElementsAreArray(c.rows));
    EXPECT_TRUE(picker->isVisible());
  });
  EXPECT_THAT(messages.Texts("input"), ElementsAre(kFindPrompt));
  EXPECT_THAT(messages.Texts("message"), ElementsAreArray(c.shown)) << messages.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PickerFindCases,
    testing::Values(
        // One found: the tree opens down to it.
        FindCase{"ad", {}, "admin.CORP", {}, {}},
        // Only the accepted classes: the users admin and ANNA are not found.
        FindCase{"a", {"Group"}, "Alpha.SALES.CORP", {}, {}},
        // An empty text finds every object of the accepted classes, sorted without case.
        FindCase{"", {"Organizational Unit"}, "", {"EAST.SALES.CORP", "EMPTY.CORP", "SALES.CORP"}, {}},
        FindCase{"zz", {}, "", {}, {"No Objects found"}}),
    CaseNamedBy(&FindCase::text));

// Records the override cursor each time the tree model gets rows, that is, while Find opens the
// way to the found node. Every record must be the wait cursor, at least one must exist, and no
// override may remain once Find returns.
TEST_F(PickerFindTest, TheSearchAndTheWalkToTheFoundObjectShowTheBusyCursor) {
  std::vector<Qt::CursorShape> whileOpening;
  ShowPicker([&] {
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, picker, [&whileOpening] {
      const QCursor* c = QGuiApplication::overrideCursor();
      // A missing override is recorded as ArrowCursor, so it fails the Each(WaitCursor) check.
      whileOpening.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    Find("Alpha");
    EXPECT_EQ(CurrentName(), "Alpha.SALES.CORP");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  });
  EXPECT_THAT(whileOpening, testing::Each(Qt::WaitCursor));
  EXPECT_FALSE(whileOpening.empty());
}

// Cancelling the prompt leaves the root selected and collapsed, keeps the list hidden and shows no
// message.
TEST_F(PickerFindTest, CancelledPromptSearchesNothing) {
  ShowPicker([&] {
    tree->setCurrentItem(Root());
    Find(std::nullopt);
    EXPECT_EQ(CurrentName(), "[ROOT]");
    EXPECT_FALSE(Root()->isExpanded());
    EXPECT_FALSE(ListShown());
  });
  EXPECT_THAT(messages.Texts("input"), ElementsAre(kFindPrompt));
  EXPECT_THAT(messages.Texts("message"), IsEmpty());
}

// "a" matches three objects, listed without case as admin, Alpha, ANNA. Nothing is selected in the
// tree until a row is chosen. Selecting row 1 alone hides the list and selects Alpha.
TEST_F(PickerFindTest, ChoosingAResultRowHidesTheListAndSelectsTheObject) {
  ShowPicker([&] {
    Find("a");
    ASSERT_TRUE(ListShown());
    EXPECT_THAT(Rows(), ElementsAre("admin.CORP", "Alpha.SALES.CORP", "ANNA.SALES.CORP"));
    EXPECT_EQ(lv->headerItem()->text(0), "Select the object or press ESC");
    EXPECT_EQ(CurrentName(), "");
    lv->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(CurrentName(), "Alpha.SALES.CORP");
  });
  EXPECT_THAT(messages.Texts("message"), IsEmpty());
}

// The first Esc goes to the list and hides it. The second goes to the tree and must not close the
// picker, so ShowPicker's own Cancel closes it.
TEST_F(PickerFindTest, EscHidesTheResultListAndKeepsThePickerOpen) {
  int result = ShowPicker([&] {
    Find("a");
    ASSERT_TRUE(ListShown());
    QTest::keyClick(lv, Qt::Key_Escape);
    EXPECT_FALSE(ListShown());
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(CurrentName(), "");
  });
  EXPECT_EQ(result, 2);  // closed by the test's Cancel, not by Esc
}

// On each resize the first column follows the list width and stays 35 pixels narrower: 345 gives
// 310, 500 gives 465.
TEST_F(PickerFindTest, ResultColumnIsTheListWidthLess35) {
  ShowPicker([&] {
    Find("a");
    for (int width : {345, 500}) {
      lv->resize(width, lv->height());
      EXPECT_EQ(lv->columnWidth(0), width - 35);
    }
  });
}

// With containers only, the user carl is not listed, so Find opens EAST but selects nothing and
// shows no message.
TEST_F(PickerFindTest, UserInAContainersOnlyPickerOpensItsContainerAndSelectsNothing) {
  picker->SetAllLeafs(false);
  ShowPicker([&] {
    Find("carl");
    PickerNode* east = Child(Child(Child(Root(), "CORP"), "SALES"), "EAST");
    EXPECT_TRUE(east->isExpanded());
    EXPECT_EQ(CurrentName(), "");
  });
  EXPECT_THAT(messages.Texts("message"), IsEmpty()) << messages.Dump();
}

// Z alone opens no prompt; only Alt+Z does.
TEST_F(PickerFindTest, AltZOpensTheFindPrompt) {
  ShowPicker([&] {
    QTest::keyClick(tree, Qt::Key_Z);
    EXPECT_THAT(messages.Texts("input"), IsEmpty());
    QTest::keyClick(tree, Qt::Key_Z, Qt::AltModifier);
  });
  EXPECT_THAT(messages.Texts("input"), ElementsAre(kFindPrompt));
}

// ---- Insert ---------------------------------------------------------------------------

/// The picker as the main window's group choice sets it up.
class PickerInsertTest : public ObjectPickerTest {
 protected:
  // The filter and the creatable classes both hold the three group classes. UseGroupClasses is
  // separate so a test can add them again after changing settings.
  void SetUp() override {
    ObjectPickerTest::SetUp();
    dialog = program->NewObject.get();
    picker->SetAllLeafs(true);
    picker->ClearClassFilter();
    for (const char* c : {"Group", "Workstation Group", "zenWorkstationGroup"}) picker->AddClassFilter(c);
    UseGroupClasses();
  }
  void UseGroupClasses() {
    // Added in another order than the filter, yet the dialog is expected to offer them as Group,
    // Workstation Group, zenWorkstationGroup.
    for (const char* c : {"Group", "zenWorkstationGroup", "Workstation Group"}) picker->AddCreatableClass(c);
  }
  /// Answers the next new-object dialog: class and name, then OK (and
  /// Cancel when OK left it open). offered gets the classes it offered.
  void AnswerNewObject(const std::string& cls, const std::string& name) {
    // Armed before the dialog appears. The body runs from the dialog's loop once it shows, records
    // the offered classes, fills the class and name and clicks OK. WhenShown's timer stops after
    // firing, so each call answers one showing only.
    WhenShown(dialog, [this, cls, name] {
      ++dialogs;
      offered.clear();
      for (int i = 0; i < dialog->ComboBoxEx1->count(); ++i)
        offered.push_back(dialog->ComboBoxEx1->itemText(i).toStdString());
      dialog->ComboBoxEx1->setCurrentText(QString::fromStdString(cls));
      dialog->Edit1->setText(QString::fromStdString(name));
      dialog->findChild<QPushButton*>("BitBtn1")->click();
      // Without this, a refused name would keep the modal dialog open and the picker's call would
      // never return.
      if (dialog->isVisible()) dialog->reject();
    });
  }
  void PressInsert() { QTest::keyClick(tree, Qt::Key_Insert); }
  void Select(PickerNode* node) { tree->setCurrentItem(node); }
  // Reads the class straight from the directory, independent of what the tree shows.
  std::string ClassInDirectory(const std::string& name) {
    return ObjectClassOf(program->state.DSContext, name);
  }

  TNewObject* dialog = nullptr;
  int dialogs = 0;
  std::vector<std::string> offered;
};

// State of the container before Insert: collapsed, expanded with children, or expanded with none.
enum class Place { Collapsed, ExpandedWithOthers, ExpandedEmpty };

struct InsertCase {
  const char* label;
  const char* preselect;  // opens the way to the container
  const char* container;  // a child of CORP
  Place place;
};

class PickerInsertCases : public PickerInsertTest, public testing::WithParamInterface<InsertCase> {};

// After Insert the new node must be selected and must be the only "Beta" in its container, which
// is expanded. The node must be a leaf with the group icon, the focus must be back on the tree,
// and the siblings must still be ordered by icon and then by lowercase name.
TEST_P(PickerInsertCases, NewGroupIsCreatedAndItsNodeSelected) {
  const InsertCase& c = GetParam();
  picker->SetSelected(c.preselect);
  AnswerNewObject("Group", "Beta");
  ShowPicker([&] {
    PickerNode* container = Child(Child(Root(), "CORP"), c.container);
    // Only the empty case needs an explicit expansion. The two ASSERTs confirm that each case
    // starts in the state its label names.
    if (c.place == Place::ExpandedEmpty) Expand(container);
    ASSERT_EQ(container->isExpanded(), c.place != Place::Collapsed);
    ASSERT_EQ(container->childCount() > 0, c.place == Place::ExpandedWithOthers);
    Select(container);
    PressInsert();
    EXPECT_EQ(CurrentName(), std::string("Beta.") + c.container + ".CORP");
    EXPECT_TRUE(container->isExpanded());
    EXPECT_THAT(Children(container), testing::Contains("Beta").Times(1));
    auto* made = static_cast<PickerNode*>(tree->currentItem());
    EXPECT_EQ(made->ImageIndex(), IconIndexForClass("Group"));
    EXPECT_FALSE(made->HasChildren());
    EXPECT_EQ(tree->focusWidget(), tree);
    std::vector<std::pair<int, std::string>> order;
    for (int i = 0; i < container->childCount(); ++i) {
      auto* n = static_cast<PickerNode*>(container->child(i));
      order.push_back({n->ImageIndex(), LowerAscii(n->NodeText())});
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << testing::PrintToString(order);
  });
  EXPECT_EQ(dialogs, 1);
  EXPECT_THAT(offered, ElementsAre("Group", "Workstation Group", "zenWorkstationGroup"));
  EXPECT_EQ(ClassInDirectory(std::string("Beta.") + c.container + ".CORP"), "Group");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Containers, PickerInsertCases,
    testing::Values(InsertCase{"Collapsed", "SALES.CORP", "SALES", Place::Collapsed},
                    InsertCase{"ExpandedWithOthers", "ANNA.SALES.CORP", "SALES", Place::ExpandedWithOthers},
                    InsertCase{"ExpandedEmpty", "EMPTY.CORP", "EMPTY", Place::ExpandedEmpty}),
    [](const testing::TestParamInfo<InsertCase>& info) { return info.param.label; });

// Starts from which Insert must do nothing.
enum class Start { OnALeaf, WithNothingSelected, WithoutCreatableClasses, BelowTheRoot };
std::string StartName(const testing::TestParamInfo<Start>& info) {
  static const char* const kNames[] = {"OnALeaf", "WithNothingSelected", "WithoutCreatableClasses", "BelowTheRoot"};
  // Indexes by the enum's value, so kNames must follow the enum's order.
  return kNames[static_cast<int>(info.param)];
}

class PickerInsertRefusals : public PickerInsertTest, public testing::WithParamInterface<Start> {};

// Insert and then the new-object button (BitBtn5) are both tried. Neither may show the dialog,
// change SALES's children or record any event. The armed answer would count a dialog if one
// appeared.
TEST_P(PickerInsertRefusals, NothingHappensAndNoDialogShows) {
  picker->SetSelected("ANNA.SALES.CORP");
  AnswerNewObject("Group", "Beta");
  ShowPicker([&] {
    switch (GetParam()) {
      case Start::OnALeaf:
        break;  // the preselected user
      case Start::WithNothingSelected:
        tree->clearSelection();
        break;
      case Start::WithoutCreatableClasses:
        picker->FCreatable.Clear();
        Select(Child(Child(Root(), "CORP"), "SALES"));
        break;
      case Start::BelowTheRoot:  // allows organizations and the like, no group class
        Select(Root());
        break;
    }
    const std::vector<std::string> before = Children(Child(Child(Root(), "CORP"), "SALES"));
    PressInsert();
    picker->findChild<QPushButton*>("BitBtn5")->click();
    EXPECT_EQ(Children(Child(Child(Root(), "CORP"), "SALES")), before);
  });
  EXPECT_EQ(dialogs, 0);
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

INSTANTIATE_TEST_SUITE_P(Starts, PickerInsertRefusals,
                         testing::Values(Start::OnALeaf, Start::WithNothingSelected,
                                         Start::WithoutCreatableClasses, Start::BelowTheRoot),
                         StartName);

// The first showing has the creatable classes from SetUp. By the second, FCreatable has been
// emptied, so the button is hidden.
TEST_F(PickerInsertTest, TheNewObjectButtonShowsOnlyWithCreatableClasses) {
  auto* button = picker->findChild<QPushButton*>("BitBtn5");
  ShowPicker([&] { EXPECT_TRUE(button->isVisible()); });
  ShowPicker([&] { EXPECT_FALSE(button->isVisible()); });  // hiding emptied FCreatable
}

// One object is made with the button in EAST, another with Shift+Insert in EMPTY.
TEST_F(PickerInsertTest, TheNewObjectButtonAndShiftInsertCreateLikeTheKey) {
  picker->SetSelected("EAST.SALES.CORP");
  AnswerNewObject("Workstation Group", "Desks");
  ShowPicker([&] {
    picker->findChild<QPushButton*>("BitBtn5")->click();
    EXPECT_EQ(CurrentName(), "Desks.EAST.SALES.CORP");
    // Armed again because the first answer has already fired.
    AnswerNewObject("Group", "Chairs");
    Select(Child(Child(Root(), "CORP"), "EMPTY"));
    QTest::keyClick(tree, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(CurrentName(), "Chairs.EMPTY.CORP");
  });
  EXPECT_EQ(ClassInDirectory("Desks.EAST.SALES.CORP"), "Workstation Group");
  EXPECT_EQ(ClassInDirectory("Chairs.EMPTY.CORP"), "Group");
}

// With only "*" creatable, the offered classes must equal the directory's containable classes for
// EMPTY.CORP, in the same order.
TEST_F(PickerInsertTest, EveryClassOfTheContainerIsOfferedForTheStar) {
  picker->FCreatable.Clear();
  picker->AddCreatableClass("*");
  picker->SetSelected("EMPTY.CORP");
  AnswerNewObject("Organizational Unit", "WEST");
  ShowPicker([&] { PressInsert(); });
  StringList allowed = ListContainableClasses(program->state.DSContext, "EMPTY.CORP");
  EXPECT_THAT(offered, ElementsAreArray(allowed.Texts()));
  EXPECT_EQ(ClassInDirectory("WEST.EMPTY.CORP"), "Organizational Unit");
}

// Alpha already exists in SALES, so the first Insert is refused with one "Duplicate name" and the
// answer then cancels. The same name in EMPTY is created.
TEST_F(PickerInsertTest, DuplicateNameIsRefusedInItsContainerOnlyAndAcceptedInAnother) {
  picker->SetSelected("SALES.CORP");
  AnswerNewObject("Group", "Alpha");
  ShowPicker([&] {
    const std::vector<std::string> before = Children(Child(Child(Root(), "CORP"), "SALES"));
    PressInsert();  // "Duplicate name", then the answer cancels
    EXPECT_EQ(Children(Child(Child(Root(), "CORP"), "SALES")), before);
    EXPECT_EQ(CurrentName(), "SALES.CORP");
    AnswerNewObject("Group", "Alpha");
    Select(Child(Child(Root(), "CORP"), "EMPTY"));
    PressInsert();
    EXPECT_EQ(CurrentName(), "Alpha.EMPTY.CORP");
  });
  EXPECT_EQ(dialogs, 2);
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Duplicate name"));
  EXPECT_EQ(ClassInDirectory("Alpha.EMPTY.CORP"), "Group");
}

// A typed name that must be refused before creation, with the message it must produce.
struct RefusedName {
  const char* label;
  const char* typed;
  const char* message;
};

class PickerInsertNameRefusals : public PickerInsertTest, public testing::WithParamInterface<RefusedName> {
 protected:
  /// Every object of the tree.
  std::vector<std::string> AllObjects() {
    // Every object under "[root]", sorted so that two snapshots compare equal whatever order the
    // listing returns.
    StringList all = FindObjects(program->state.DSContext, "[root]", "", StringList{}, true);
    all.Sort();
    return all.Texts();
  }
};

// The before-and-after snapshot of the whole directory proves that nothing was created in any
// container, not only in SALES.
TEST_P(PickerInsertNameRefusals, TheNameIsOneNamingPartOrNothingIsCreated) {
  const std::vector<std::string> objects = AllObjects();
  picker->SetSelected("SALES.CORP");
  AnswerNewObject("Group", GetParam().typed);
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    const std::vector<std::string> before = Children(sales);
    PressInsert();  // refused, then the answer cancels
    EXPECT_EQ(Children(sales), before);
    EXPECT_EQ(CurrentName(), "SALES.CORP");
  });
  EXPECT_EQ(dialogs, 1);
  EXPECT_THAT(messages.Texts("message"), ElementsAre(GetParam().message));
  EXPECT_THAT(messages.Texts("beep"), ElementsAre(""));
  EXPECT_EQ(AllObjects(), objects);
}

INSTANTIATE_TEST_SUITE_P(Names, PickerInsertNameRefusals,
                         testing::Values(RefusedName{"DotIntoAnotherContainer", "x.EMPTY", kNotOnePart},
                                         RefusedName{"EscapeOfTheJoiningDot", "x\\", kNotOnePart},
                                         RefusedName{"EmptyPartAfterTheDot", "x.", kNotOnePart},
                                         RefusedName{"BlanksOnly", " \t ", "The name is empty"}),
                         [](const testing::TestParamInfo<RefusedName>& info) { return info.param.label; });

// With only containers listed, the new group cannot be found after the reload. "Error....." shows
// and nothing is selected, although the group does exist in the directory.
TEST_F(PickerInsertTest, NewObjectMissingFromTheReloadedListingSaysError) {
  picker->SetAllLeafs(false);  // containers only: the new group is not listed
  UseGroupClasses();
  picker->SetSelected("SALES.CORP");
  AnswerNewObject("Group", "Beta");
  ShowPicker([&] {
    Select(Child(Child(Root(), "CORP"), "SALES"));
    PressInsert();
    EXPECT_EQ(CurrentName(), "");
    EXPECT_TRUE(picker->isVisible());
  });
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Error....."));
  EXPECT_EQ(ClassInDirectory("Beta.SALES.CORP"), "Group");
}

/// The workstation logged in as bob, who may only read.
class PickerInsertWithoutRightsTest : public PickerInsertTest {
 protected:
  // The same tree as the other tests, but logged in as bob, so the creation is refused.
  void SeedTree() override {
    ImportTree("CORP", kPickerLdif);
    LoginAs("CORP", "bob.SALES.CORP", "bob-password");
  }
};

// The directory's no-access text arrives as an error event. No node is added and SALES stays
// selected.
TEST_F(PickerInsertWithoutRightsTest, RefusedCreationShowsTheDirectoryErrorAndAddsNoNode) {
  picker->SetSelected("ANNA.SALES.CORP");
  AnswerNewObject("Group", "Beta");
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    const std::vector<std::string> before = Children(sales);
    Select(sales);
    PressInsert();
    EXPECT_EQ(Children(sales), before);
    EXPECT_EQ(CurrentName(), "SALES.CORP");
    EXPECT_TRUE(picker->isVisible());
  });
  EXPECT_EQ(dialogs, 1);
  EXPECT_THAT(messages.Texts("error"), ElementsAre(DirErrorText(DERR_NO_ACCESS)));
  // The test takes a nonzero probe result as showing that Beta was not created.
  EXPECT_NE(ProbeObject(program->state.DSContext, "Beta.SALES.CORP"), 0);
}
