// The object picker over a small tree: first showing, preselection, class
// filter, sibling order, OK and Cancel, the title, icons and testnoc.log.
#include "desktop/ObjectPicker.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "desktop/MainWindow.h"
#include "desktop/PickerNode.h"
#include "directory/Corv.h"
#include "directory/NWHelper3.h"
#include "tests/desktop/PickerFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

// The second body sees the tree while it holds only the "Please wait" item. The first sees the
// loaded root, which has an expand button but no children read yet.
TEST_F(ObjectPickerTest, FirstShowingSaysPleaseWaitThenShowsTheRoot) {
  std::vector<std::string> before;
  ShowPicker(
      [&] {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(Root()->text(0), "[ROOT]");
        EXPECT_TRUE(Root()->HasChildren());
        EXPECT_FALSE(Root()->isExpanded());
        EXPECT_EQ(Root()->childCount(), 0);
        EXPECT_EQ(Root()->ImageIndex(), IconIndexForClass("tree root"));
        EXPECT_GE(Root()->ImageIndex(), 0);
      },
      [&] {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
          before.push_back(tree->topLevelItem(i)->text(0).toStdString());
      });
  EXPECT_THAT(before, ElementsAre("Please wait"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

// Each container on the way to the preselected leaf is expanded and the leaf is selected.
TEST_F(ObjectPickerTest, PreselectionExpandsTheWayAndSelectsTheLeaf) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.SALES.CORP");
  ShowPicker([&] {
    EXPECT_EQ(CurrentName(), "ANNA.SALES.CORP");
    EXPECT_TRUE(Root()->isExpanded());
    EXPECT_TRUE(Child(Root(), "CORP")->isExpanded());
    EXPECT_TRUE(Child(Child(Root(), "CORP"), "SALES")->isExpanded());
  });
}

// The containers on the way are opened, but the leaf is matched with its case, so nothing is
// selected.
TEST_F(ObjectPickerTest, PreselectionInOtherCaseExpandsButSelectsNothing) {
  picker->SetAllLeafs(true);
  picker->SetSelected("anna.SALES.CORP");
  ShowPicker([&] {
    EXPECT_EQ(CurrentName(), "");
    EXPECT_TRUE(Child(Child(Root(), "CORP"), "SALES")->isExpanded());
  });
}

// NORTH does not exist, so CORP is opened, SALES stays collapsed and nothing is selected.
TEST_F(ObjectPickerTest, PreselectionStopsAtAMissingMiddlePart) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.NORTH.CORP");
  ShowPicker([&] {
    EXPECT_EQ(CurrentName(), "");
    PickerNode* corp = Child(Root(), "CORP");
    EXPECT_TRUE(corp->isExpanded());
    EXPECT_FALSE(Child(corp, "SALES")->isExpanded());
  });
}

// With the box unticked and Group as the only filter class, SALES lists just the container EAST
// and the group Alpha.
TEST_F(ObjectPickerTest, ClassFilterWithTheBoxUntickedHidesOtherLeafs) {
  picker->SetAllLeafs(true);
  SetAllLeafsBox(false);
  picker->ClearClassFilter();
  picker->AddClassFilter("Group");
  picker->SetSelected("Alpha.SALES.CORP");
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    EXPECT_THAT(Children(sales), testing::UnorderedElementsAre("EAST", "Alpha"));
    EXPECT_EQ(CurrentName(), "Alpha.SALES.CORP");
    // EAST holds only a user: every entry hidden, so it loses its expand button.
    PickerNode* east = Child(sales, "EAST");
    // The expand button is shown before reading; it goes away once expanding finds every entry
    // filtered out.
    EXPECT_TRUE(east->HasChildren());
    Expand(east);
    EXPECT_EQ(east->childCount(), 0);
    EXPECT_FALSE(east->HasChildren());
  });
}

// With the box ticked the filter hides no leaf, so SALES shows all six entries.
TEST_F(ObjectPickerTest, ClassFilterWithTheBoxTickedShowsEveryEntry) {
  picker->SetAllLeafs(true);
  SetAllLeafsBox(true);
  picker->ClearClassFilter();
  picker->AddClassFilter("Group");
  picker->SetSelected("Alpha.SALES.CORP");
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    EXPECT_EQ(sales->childCount(), 6) << testing::PrintToString(Children(sales));
  });
}

TEST_F(ObjectPickerTest, ContainerWithoutSubordinatesLosesItsExpandButton) {
  picker->SetAllLeafs(true);
  picker->SetSelected("EMPTY.CORP");
  ShowPicker([&] {
    PickerNode* empty = Child(Child(Root(), "CORP"), "EMPTY");
    Expand(empty);
    EXPECT_FALSE(empty->HasChildren());
  });
}

// The tree order is checked first. Then TV2Compare alone: the icon index comes first (zeta with 2
// before Alpha with 5), then the names without case (Alpha, beta, gamma).
TEST_F(ObjectPickerTest, SiblingsComeByIconThenByNameWithoutCase) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.SALES.CORP");
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    std::vector<std::pair<int, std::string>> seen;
    for (int i = 0; i < sales->childCount(); ++i) {
      auto* n = static_cast<PickerNode*>(sales->child(i));
      seen.push_back({n->ImageIndex(), LowerAscii(n->NodeText())});
    }
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << testing::PrintToString(seen);
  });
  PickerNode beta("beta"), alpha("Alpha"), gamma("gamma"), first("zeta");
  ImageList none;
  // An empty image list, since only the index takes part in the comparison.
  for (PickerNode* n : {&beta, &alpha, &gamma}) n->SetImageIndex(5, none);
  first.SetImageIndex(2, none);
  EXPECT_LT(TV2Compare(alpha, beta), 0);
  EXPECT_LT(TV2Compare(beta, gamma), 0);
  EXPECT_LT(TV2Compare(first, alpha), 0);
  EXPECT_GT(TV2Compare(gamma, alpha), 0);
}

// Users with posix or apple classes get icons apart from plain users, and the apple icon must
// exist in IL2.
TEST_F(ObjectPickerTest, PosixAndAppleUsersGetTheirOwnIcons) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.SALES.CORP");
  ShowPicker([&] {
    PickerNode* sales = Child(Child(Root(), "CORP"), "SALES");
    EXPECT_EQ(Child(sales, "ANNA")->ImageIndex(), IconIndexForClass("User"));
    EXPECT_EQ(Child(sales, "posix")->ImageIndex(), IconIndexForClass("User-posixAccount"));
    EXPECT_EQ(Child(sales, "mac")->ImageIndex(), IconIndexForClass("User-apple"));
    EXPECT_EQ(Child(sales, "Alpha")->ImageIndex(), IconIndexForClass("Group"));
    EXPECT_NE(IconIndexForClass("User-apple"), IconIndexForClass("User"));
    EXPECT_FALSE(picker->IL2.Icon(Child(sales, "mac")->ImageIndex()).isNull());
  });
}

// OK with nothing selected neither closes nor beeps, so ShowPicker's own Cancel ends it with 2.
TEST_F(ObjectPickerTest, OkWithNothingSelectedStaysOpenWithoutABeep) {
  int result = ShowPicker([&] {
    tree->clearSelection();
    picker->BitBtn2Click();
    EXPECT_TRUE(picker->isVisible());
  });
  EXPECT_EQ(result, 2);
  EXPECT_THAT(messages.Texts("beep"), IsEmpty());
}

// ANNA is a user outside the Group filter. OK beeps twice and stays open, but FSelected already
// holds ANNA's name.
TEST_F(ObjectPickerTest, OkOutsideTheFilterBeepsTwiceAndKeepsTheNewName) {
  picker->SetAllLeafs(true);
  picker->ClearClassFilter();
  picker->AddClassFilter("Group");
  picker->SetSelected("ANNA.SALES.CORP");
  int result = ShowPicker([&] {
    ASSERT_EQ(CurrentName(), "ANNA.SALES.CORP");
    picker->BitBtn2Click();
    EXPECT_TRUE(picker->isVisible());
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(messages.Texts("beep").size(), 2u);
  EXPECT_EQ(picker->FSelected, "ANNA.SALES.CORP");
}

// With no filter the root is accepted as "[ROOT]", with FSelectedNode pointing at the root item. A
// preselected container below the root is then accepted without selecting it by hand.
TEST_F(ObjectPickerTest, OkOnTheRootAndOnANodeBelowIt) {
  picker->ClearClassFilter();
  int result = ShowPicker([&] {
    tree->setCurrentItem(Root());
    picker->BitBtn2Click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(picker->FSelected, "[ROOT]");
  EXPECT_EQ(picker->FSelectedNode, Root());

  picker->SetSelected("CORP");
  result = ShowPicker([&] { picker->BitBtn2Click(); });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(picker->FSelected, "CORP");
}

TEST_F(ObjectPickerTest, OkInsideTheFilterChoosesTheObject) {
  picker->SetAllLeafs(true);
  picker->ClearClassFilter();
  picker->AddClassFilter("User");
  picker->AddClassFilter("Group");
  picker->SetSelected("Alpha.SALES.CORP");
  EXPECT_EQ(ShowPicker([&] { picker->BitBtn2Click(); }), QDialog::Accepted);
  EXPECT_EQ(picker->FSelected, "Alpha.SALES.CORP");
  EXPECT_THAT(messages.Texts("beep"), IsEmpty());
}

// The tree name comes before the caller's title, and the caller's part is gone by the next
// showing.
TEST_F(ObjectPickerTest, TitleIsTheTreeNameBeforeTheCallersTitle) {
  QString shown;
  picker->setWindowTitle("Select User/Alias");
  ShowPicker([&] { shown = picker->windowTitle(); });
  EXPECT_EQ(shown, "CORP: Select User/Alias");
  ShowPicker([&] { shown = picker->windowTitle(); });
  EXPECT_EQ(shown, "CORP: ");
}

// Settings that change nothing keep the same root item and its expansion. Turning all leafs off
// empties the tree and hides the "All" box.
TEST_F(ObjectPickerTest, TheTreeSurvivesUntilASettingClearsIt) {
  picker->SetAllLeafs(true);
  picker->SetSelected("ANNA.SALES.CORP");
  ShowPicker();
  PickerNode* root = Root();
  picker->SetSelected("");
  picker->SetAllLeafs(true);                     // unchanged: the tree stays
  picker->ClearClassFilter();                    // "all leafs" ticked: the tree stays
  picker->SetContext(program->state.DSContext);  // the same tree
  ShowPicker([&] {
    EXPECT_EQ(Root(), root);
    EXPECT_TRUE(Child(Root(), "CORP")->isExpanded());
  });
  picker->SetAllLeafs(false);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  EXPECT_FALSE(picker->findChild<QCheckBox*>("All")->isVisibleTo(picker));
}

// Collapsing drops the children but keeps the expand button, and expanding again reads them anew.
TEST_F(ObjectPickerTest, CollapseDropsTheChildrenAndTheNextExpansionReadsAgain) {
  picker->SetAllLeafs(true);
  picker->SetSelected("SALES.CORP");
  ShowPicker([&] {
    PickerNode* corp = Child(Root(), "CORP");
    ASSERT_GT(corp->childCount(), 0);
    corp->setExpanded(false);
    EXPECT_EQ(corp->childCount(), 0);
    EXPECT_TRUE(corp->HasChildren());
    corp->setExpanded(true);
    EXPECT_THAT(Children(corp), testing::Contains("SALES"));
  });
}

// Both lines are written at start-up. Neither a later showing nor another InitIcons call adds to
// them.
TEST_F(ObjectPickerTest, TestLogHoldsTwoLinesPerRun) {
  EXPECT_EQ(TestLog(), "Start init icons\r\nFind the special icons\r\n");
  ShowPicker();
  picker->InitIcons();
  EXPECT_EQ(TestLog(), "Start init icons\r\nFind the special icons\r\n");
}

// ---- pickers of programs whose start-up did not get as far -------------------------------

class PickerWithoutStartUpTest : public DesktopTest {};

// A program made without its start-up: exec answers kPickerNoContext, shows one message and leaves
// the picker hidden.
TEST_F(PickerWithoutStartUpTest, ShowingWithoutAContextAnswers55) {
  ASSERT_TRUE(MakeProgram());
  EXPECT_EQ(program->cForm->exec(), kPickerNoContext);
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Internal Error, context Handle not set"));
  EXPECT_FALSE(program->cForm->isVisible());
}

TEST_F(PickerWithoutStartUpTest, TestLogIsAppendedToWhenPresent) {
  UsePickerTree();
  {
    // Written in binary so the CRLF stays byte for byte, and the expected text shows the program
    // appending after it.
    std::ofstream log(ProgramDir() + "testnoc.log", std::ios::binary);
    log << "earlier\r\n";
  }
  StartProgram();
  EXPECT_EQ(TestLog(), "earlier\r\nStart init icons\r\nFind the special icons\r\n");
}

TEST_F(PickerWithoutStartUpTest, UnwritableTestLogStopsTheStartUpAndLeavesTheIconsForLater) {
  UsePickerTree();
  // A directory at the log path makes the write fail. Start-up stops with one error and unloaded
  // icons, but the main window's title already names the tree.
  fs::create_directory(ProgramDir() + "testnoc.log");  // can be neither opened nor made
  StartProgram();
  EXPECT_EQ(messages.Texts("error").size(), 1u) << messages.Dump();
  EXPECT_FALSE(program->cForm->FIconsLoaded);
  EXPECT_EQ(program->state.AttrMap, nullptr);  // the steps after the icons did not run
  EXPECT_TRUE(program->Form1->windowTitle().contains("CORP"));
}
