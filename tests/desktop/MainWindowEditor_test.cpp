// The main window's group row and query editor over a tree of groups with
// stored queries: group choice, editing, adding, deleting, switching, Save
// and Reload, the context choice, the unsaved-data question and the engine's
// hooks for a failing query.
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

#include "desktop/ObjectPicker.h"
#include "directory/NWHelper3.h"
#include "platform/client/DirClientTest.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/support/CaseNames.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The query stored on Team. Loading splits it into base "ou=staff.o=corp", scope "sub" and the
// filter, and Label8 shows it joined again.
const char* const kTeamQuery = "ldap:///ou=staff.o=corp??sub?(&(objectclass=user)(title=Manager))";

}  // namespace

class EditorTest : public MainWindowTest {
 protected:
  QComboBox* Selector() { return Child<QComboBox>("ComboBox1"); }
  /// The user picks item index of the query selector.
  void PickQuery(int index) {
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to run the form's handler.
    Selector()->setCurrentIndex(index);
    emit Selector()->activated(index);
  }
  /// The user types a new filter.
  void TypeFilter(const std::string& filter) {
    // setText emits textChanged, and the tests rely on that change marking the query unsaved and
    // enabling Save.
    Child<QLineEdit>("edit3a")->setText(QString::fromStdString(filter));
  }
  // The queries are stored in attribute L as "q:" plus the query URL, one value per query,
  // followed by an "s:" value.
  std::vector<std::string> StoredQueries(const std::string& group) { return Values(group, "L"); }
  bool TabShown(const char* page) {
    auto* pc = Child<QTabWidget>("pc");
    // Hidden tabs stay in the tab widget, so indexOf still finds a page whose tab is not shown.
    return pc->isTabVisible(pc->indexOf(Child<QWidget>(page)));
  }
};

// With no group, only the browse button (Button1) acts. The selector holds one default "Query 1",
// the scope shows "-", and Label8 shows only the empty query prefix.
TEST_F(EditorTest, StartsWithoutGroupAndTheEditorDisabled) {
  EXPECT_FALSE(Enabled("Panel6"));
  EXPECT_FALSE(Enabled("BitBtn1"));
  for (const char* save : {"BitBtn3", "BitBtn8", "BitBtn12"}) EXPECT_FALSE(Enabled(save)) << save;
  // Nothing that acts on a group before one is chosen.
  for (const char* name : {"BitBtn2", "RadioButton1", "RadioButton2", "BitBtn5", "BitBtn6", "BitBtn7",
                           "BitBtn9", "BitBtn10", "BitBtn11"})
    EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("Button1"));
  EXPECT_EQ(Text("Edit1"), "");
  EXPECT_EQ(Child<QLineEdit>("Edit1")->property("ImageIndex").toInt(), 1);
  EXPECT_EQ(Selector()->count(), 1);
  EXPECT_EQ(Selector()->currentText(), "Query 1");
  EXPECT_EQ(Child<QComboBox>("cbox")->currentText(), "-");
  EXPECT_EQ(Text("Label8"), "ldap:///");
  EXPECT_EQ(Text("BitBtn4"), "&Reload");
  EXPECT_TRUE(TabShown("TabSheet1"));
  EXPECT_FALSE(TabShown("TabSheet2"));
  EXPECT_FALSE(TabShown("TabSheet3"));
}

TEST_F(EditorTest, TheGroupFieldShowsImageOneAtStart) {
  const QList<QAction*> images = Child<QLineEdit>("Edit1")->actions();
  ASSERT_EQ(images.size(), 1);
  // QIcon has no equality, so the check compares the 16-pixel images of the field's icon and of
  // the Workstation Group icon.
  const QIcon one = program->cForm->IL2.Icon(IconIndexForClass("Workstation Group"));
  ASSERT_FALSE(images[0]->icon().isNull());
  EXPECT_EQ(images[0]->icon().pixmap(16).toImage(), one.pixmap(16).toImage());
}

TEST_F(EditorTest, TheFilterHelpShowsItsWordNotInBold) {
  const QString help = Child<QWidget>("edit3a")->whatsThis();
  ASSERT_TRUE(Qt::mightBeRichText(help));
  QTextDocument shown;
  // Parsing the rich help text gives both its plain text and the weight of each character.
  shown.setHtml(help);
  const QString plain = shown.toPlainText();
  EXPECT_EQ(
      plain.toStdString(),
      "Enter the ldap query.\n\ne.g. (&(objectclass=User)(cn=*-10*))\n\nWith this version of the program "
      "it is not possible to use extensible matching options!\nSo do not use:\n(cn:1.2.3.4.5:=some "
      "name)\n(:dn:2.4.6.8.10:=name)");
  auto weightAt = [&shown](int pos) {
    QTextCursor at(&shown);
    // charFormat gives the format of the character before the cursor, hence pos + 1 to read the
    // character at pos.
    at.setPosition(pos + 1);
    return at.charFormat().fontWeight();
  };
  // The first " not " is in "it is not possible"; + 1 skips its space, so word is the "n". word −
  // 2 is the "s" of "is", and word + 4 is the "p" after the following space.
  const int word = static_cast<int>(plain.indexOf(" not ")) + 1;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(weightAt(word + i), QFont::Bold) << i;
  EXPECT_NE(weightAt(word - 2), QFont::Bold);
  EXPECT_NE(weightAt(word + 4), QFont::Bold);
}

TEST_F(EditorTest, TheGroupLoadShowsTheBusyCursorWhileItReads) {
  std::optional<Qt::CursorShape> during;
  // CheckBox1 is set while the group loads, so this slot samples the override cursor in the middle
  // of the read. Passing form as the context ties the connection to the window.
  QObject::connect(Child<QCheckBox>("CheckBox1"), &QCheckBox::toggled, form, [&during] {
    const QCursor* c = QGuiApplication::overrideCursor();
    during = c ? c->shape() : Qt::ArrowCursor;
  });
  ChooseGroup("Team.STAFF.CORP");
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(*during, Qt::WaitCursor);
  // After the load the override cursor is removed again, not merely set back to an arrow.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(EditorTest, HelpTextsKeepTheirParagraphsAndLines) {
  // The texts are compared exactly, spacing and line breaks included, as the widgets hold them.
  EXPECT_EQ(
      Child<QWidget>("Button1")->whatsThis().toStdString(),
      "This button will open a tree browse window. Here it is possible to select a group or workstation "
      "group.\n\nOn the new browsewindow there is a utton with a green + .  (add sign). \nWith that button "
      "it "
      "ios possible to create a new group or workstation group.  \nFor workstations groups please use the "
      "zenWorkstationGroup. The \"workstation group\" is for  Zen 2.x.");
  EXPECT_EQ(Child<QWidget>("BitBtn3")->whatsThis().toStdString(),
            "Save the query into the group-object. \nThe program will use the attribute given on the setting "
            "page.\n\nDefault the attribute L is used.");
  EXPECT_EQ(
      Child<QWidget>("pc")->whatsThis().toStdString(),
      "If checked the program will show an edit page for excluding uses from the query.\n\nDefaulkt the "
      "program stored the exclude users/workstation in the \"See Also\" attribute of the group object.");
  for (const char* none : {"Label1", "CheckBox1", "Label8", "RadioButton2", "BitBtn1"}) {
    EXPECT_TRUE(Child<QWidget>(none)->whatsThis().isEmpty()) << none;
  }
}

// Team holds a user query with both list options on, so the exclude and include tabs show. Loading
// fills the editor but leaves all three save buttons disabled.
TEST_F(EditorTest, ChoosingAGroupLoadsQueriesMembersAndLists) {
  ChooseGroup("Team.STAFF.CORP");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_EQ(Text("Edit1"), "Team.STAFF.CORP");
  EXPECT_EQ(Child<QLineEdit>("Edit1")->property("ImageIndex").toInt(), 0);
  EXPECT_EQ(program->state.MemberClass, "user");
  EXPECT_EQ(Text("edit3"), "ou=staff.o=corp");
  EXPECT_EQ(Child<QComboBox>("cbox")->currentText(), "sub");
  EXPECT_EQ(Text("edit3a"), "(&(objectclass=user)(title=Manager))");
  EXPECT_EQ(Text("Label8"), kTeamQuery);
  EXPECT_TRUE(Child<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("CheckBox2")->isChecked());
  EXPECT_TRUE(TabShown("TabSheet2"));
  EXPECT_TRUE(TabShown("TabSheet3"));
  EXPECT_THAT(Rows(Child<QListWidget>("clb")),
              ElementsAre("ann.STAFF.CORP", "cas.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_THAT(Rows(Child<QListWidget>("exclclb")), ElementsAre("dan.STAFF.CORP"));
  EXPECT_THAT(Rows(Child<QListWidget>("inclclb")), ElementsAre("eva.STAFF.CORP", "fay.STAFF.CORP"));
  EXPECT_TRUE(Enabled("Panel6"));
  EXPECT_TRUE(Enabled("BitBtn1"));
  for (const char* save : {"BitBtn3", "BitBtn8", "BitBtn12"}) EXPECT_FALSE(Enabled(save)) << save;

  // Adding a query switches to it and fills in the default filter built from the member class
  // "user".
  form->BitBtn13Click();
  EXPECT_EQ(Text("edit3a"), "(&(objectclass=user))");
}

// A workstation group gets member class "workstation". Its default query has an empty base and the
// workstation class filter.
TEST_F(EditorTest, AWorkstationGroupGetsImageOneAndTheWorkstationFilter) {
  ChooseGroup("Desks.STAFF.CORP");
  EXPECT_EQ(Child<QLineEdit>("Edit1")->property("ImageIndex").toInt(), 1);
  EXPECT_EQ(program->state.MemberClass, "workstation");
  EXPECT_EQ(Selector()->count(), 1);
  EXPECT_EQ(Text("edit3"), "");
  EXPECT_EQ(Child<QComboBox>("cbox")->currentText(), "sub");
  EXPECT_EQ(Text("edit3a"), "(&(objectclass=workstation))");
  EXPECT_THAT(Rows(Child<QListWidget>("clb")), ElementsAre("WS1.STAFF.CORP"));
}

TEST_F(EditorTest, PickerCancelledKeepsTheSaveButtonsDisabledAndLoadsNothing) {
  ChooseGroup("Team.STAFF.CORP");
  TypeFilter("(cn=ann)");
  // The Yes answers the unsaved-data question. The empty pick that follows changes no group, so
  // the typed filter stays in the editor, yet Save ends up disabled.
  messages.answers = {Answer::Yes};
  ChooseGroup("");
  EXPECT_FALSE(Enabled("BitBtn3"));
  EXPECT_EQ(Text("Edit1"), "Team.STAFF.CORP");
  EXPECT_EQ(Text("edit3a"), "(cn=ann)");
}

// The filter edit enables Save. After Save, the added default query is stored first, the edited
// one second, and the "s:" value last.
TEST_F(EditorTest, EditingQueryOneThenAddingThenSavingStoresBoth) {
  ChooseGroup("Team.STAFF.CORP");
  TypeFilter("(cn=ann)");
  EXPECT_TRUE(Enabled("BitBtn3"));
  form->BitBtn13Click();
  EXPECT_EQ(Selector()->count(), 2);
  EXPECT_EQ(Selector()->currentIndex(), 1);
  form->BitBtn3Click();
  EXPECT_FALSE(Enabled("BitBtn3"));
  EXPECT_THAT(
      StoredQueries("Team.STAFF.CORP"),
      ElementsAre("q:ldap:///??sub?(&(objectclass=user))", "q:ldap:///ou=staff.o=corp??sub?(cn=ann)", "s:6"));
}

TEST_F(EditorTest, DeletingTheOnlyQueryLeavesOneEmptyQuery) {
  ChooseGroup("Team.STAFF.CORP");
  // No leaves the query in place and Save disabled. Yes deletes it, and both questions are
  // recorded.
  messages.answers = {Answer::No};
  form->BitBtn14Click();
  EXPECT_EQ(Text("edit3"), "ou=staff.o=corp");
  EXPECT_FALSE(Enabled("BitBtn3"));

  messages.answers = {Answer::Yes};
  form->BitBtn14Click();
  EXPECT_THAT(messages.Texts("confirm"), ElementsAre("You sure you want to delete this query",
                                                     "You sure you want to delete this query"));
  // Deleting the only query leaves one default query. That counts as an unsaved change, so Save is
  // enabled.
  EXPECT_EQ(Selector()->count(), 1);
  EXPECT_EQ(Selector()->currentText(), "Query 1");
  EXPECT_EQ(Text("edit3"), "");
  EXPECT_EQ(Child<QComboBox>("cbox")->currentText(), "sub");
  EXPECT_EQ(Text("edit3a"), "(&(objectclass=user))");
  EXPECT_TRUE(Enabled("BitBtn3"));
}

TEST_F(EditorTest, ChangingOnlyTheScopeThenSavingStoresIt) {
  ChooseGroup("Team.STAFF.CORP");
  auto* scope = Child<QComboBox>("cbox");
  scope->setCurrentIndex(1);
  emit scope->activated(1);
  EXPECT_TRUE(Enabled("BitBtn3"));
  // Index 1 of the scope box is stored as "one" in place of "sub".
  form->BitBtn3Click();
  EXPECT_THAT(StoredQueries("Team.STAFF.CORP"),
              ElementsAre("q:ldap:///ou=staff.o=corp??one?(&(objectclass=user)(title=Manager))", "s:6"));
}

// Two has two queries, and switching between them keeps typed edits in memory without enabling
// Save. Reload (BitBtn4) drops the edits and returns to the first query.
TEST_F(EditorTest, SwitchingQueriesKeepsEditsAndMarksNothingUnsavedReloadDropsThem) {
  ChooseGroup("Two.STAFF.CORP");
  ASSERT_EQ(Selector()->count(), 2);
  PickQuery(1);
  EXPECT_EQ(form->CurrentQuery, 1);
  EXPECT_EQ(Text("edit3"), "");
  EXPECT_EQ(Text("edit3a"), "(cn=ben)");
  EXPECT_FALSE(Enabled("BitBtn3"));

  TypeFilter("(cn=cas)");
  PickQuery(0);
  EXPECT_EQ(Text("edit3a"), "(cn=ann)");
  EXPECT_EQ(Child<QComboBox>("cbox")->currentText(), "one");
  PickQuery(1);
  EXPECT_EQ(Text("edit3a"), "(cn=cas)");

  form->BitBtn4Click();
  EXPECT_FALSE(Enabled("BitBtn3"));
  EXPECT_EQ(Selector()->currentIndex(), 0);
  EXPECT_EQ(form->CurrentQuery, 0);
  PickQuery(1);
  EXPECT_EQ(Text("edit3a"), "(cn=ben)");
}

// Gaps has three queries, one of them blank. Saving drops the blank one, so the edited third query
// becomes index 1 in both the selector and CurrentQuery. A second save then stores two queries.
TEST_F(EditorTest, SaveThatDropsABlankQueryKeepsTheSelectorOnTheShownQuery) {
  ChooseGroup("Gaps.STAFF.CORP");
  ASSERT_EQ(Selector()->count(), 3);
  PickQuery(2);
  TypeFilter("(cn=eva)");
  form->BitBtn3Click();
  EXPECT_EQ(Selector()->count(), 2);
  EXPECT_EQ(Selector()->currentIndex(), 1);
  EXPECT_EQ(form->CurrentQuery, 1);
  EXPECT_EQ(Text("edit3a"), "(cn=eva)");
  EXPECT_FALSE(Enabled("BitBtn3"));

  TypeFilter("(cn=fay)");
  form->BitBtn3Click();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_THAT(StoredQueries("Gaps.STAFF.CORP"),
              ElementsAre("q:ldap:///ou=staff.o=corp??sub?(cn=ann)",
                          "q:ldap:///ou=staff.o=corp??sub?(cn=fay)", "s:0"));
}

// "[ROOT]" gives the tree's name as "t=corp", and a typed name "OTHER.CORP" becomes
// "ou=other.o=corp", which Label8 picks up. An empty answer keeps the base.
TEST_F(EditorTest, ContextChoiceGivesTheTypedNameOrTheTreeInLowerCase) {
  ChooseGroup("Team.STAFF.CORP");
  AnswerPicker("[ROOT]");
  form->Button5Click();
  EXPECT_EQ(Text("edit3"), "t=corp");
  EXPECT_TRUE(Enabled("BitBtn3"));
  AnswerPicker("OTHER.CORP");
  form->Button5Click();
  EXPECT_EQ(Text("edit3"), "ou=other.o=corp");
  EXPECT_EQ(Text("Label8"), "ldap:///ou=other.o=corp??sub?(&(objectclass=user)(title=Manager))");
  AnswerPicker("");
  form->Button5Click();
  EXPECT_EQ(Text("edit3"), "ou=other.o=corp");
}

// On Two, checking CheckBox1 shows only the exclude tab. The option changes enable Save and are
// stored in the "s:" value.
TEST_F(EditorTest, OptionBoxesShowTheListTabsAndAreStored) {
  ChooseGroup("Two.STAFF.CORP");
  EXPECT_FALSE(TabShown("TabSheet2"));
  Child<QCheckBox>("CheckBox1")->setChecked(true);
  EXPECT_TRUE(TabShown("TabSheet2"));
  EXPECT_FALSE(TabShown("TabSheet3"));
  Child<QRadioButton>("RadioButton1")->setChecked(true);
  Child<QCheckBox>("xchain")->setChecked(true);
  EXPECT_TRUE(Enabled("BitBtn3"));
  form->BitBtn3Click();
  EXPECT_EQ(StoredQueries("Two.STAFF.CORP").back(), "s:11");
}

// Execute checks the queries in order. It shows the failing second query and selects it, enables
// Save and keeps Update group (BitBtn2) disabled. A second Execute then refuses with "Query not
// saved!".
TEST_F(EditorTest, FailingSecondQueryIsShownAndSaveIsEnabledAfterwards) {
  ChooseGroup("Two.STAFF.CORP");
  form->BitBtn1Click();
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Query 2 not valid"));
  EXPECT_EQ(Selector()->currentIndex(), 1);
  EXPECT_EQ(form->CurrentQuery, 1);
  EXPECT_EQ(Text("edit3a"), "(cn=ben)");
  EXPECT_TRUE(Enabled("BitBtn3"));
  EXPECT_FALSE(Enabled("BitBtn2"));
  form->BitBtn1Click();
  EXPECT_EQ(messages.Texts("message").back(), "Query not saved!");
}

TEST_F(EditorTest, BracketErrorPutsTheCaretAtTheReportedPosition) {
  ChooseGroup("Two.STAFF.CORP");
  // Shown from the second query, so the failing first one is shown anew.
  PickQuery(1);
  PickQuery(0);
  TypeFilter("(&(cn=ann)x(cn=ben))");
  form->BitBtn3Click();
  PickQuery(1);
  form->BitBtn1Click();
  // The reported position 11 counts from 1; the caret at 10 counts from 0. Both name the "x" in
  // "(&(cn=ann)x(cn=ben))".
  EXPECT_THAT(messages.Texts("message"), ElementsAre("( expected at position 11 in filter"));
  EXPECT_EQ(Selector()->currentIndex(), 0);
  EXPECT_EQ(Text("edit3a"), "(&(cn=ann)x(cn=ben))");
  EXPECT_EQ(Child<QLineEdit>("edit3a")->cursorPosition(), 10);
}

// ---- the unsaved-data question --------------------------------------------------------

struct QuestionCase {
  // "close" asks through FormCloseQuery and "group" through a new group choice; the same text
  // names each test case.
  const char* caller;
  std::optional<Answer> answer;  // kDismissed: Esc or the close box
  // Whether the window may close, or whether the new group is loaded.
  bool goesOn;
};

class UnsavedQuestionTest : public EditorTest, public testing::WithParamInterface<QuestionCase> {};

TEST_P(UnsavedQuestionTest, AskedOnlyWhileSomethingIsUnsaved) {
  const QuestionCase& c = GetParam();
  ChooseGroup("Team.STAFF.CORP");
  TypeFilter("(cn=ann)");
  messages.answers = {c.answer};
  bool wentOn = false;
  // FormCloseQuery reports through its out-parameter. The group path is judged by whether Edit1
  // took the new name.
  if (std::string(c.caller) == "close") {
    form->FormCloseQuery(wentOn);
  } else {
    ChooseGroup("Two.STAFF.CORP");
    wentOn = Text("Edit1") == "Two.STAFF.CORP";
  }
  EXPECT_THAT(messages.Texts("confirm"),
              ElementsAre("There unsaved data (query, excludes or includes), ignore changes?"));
  EXPECT_EQ(wentOn, c.goesOn);
  // A stopped caller keeps the typed filter and the enabled Save.
  if (!c.goesOn) {
    EXPECT_EQ(Text("edit3a"), "(cn=ann)");
    EXPECT_TRUE(Enabled("BitBtn3"));
  }
}

// A dismissed question answers No, as the program's box does: the group
// choice stops and the edits stay.
INSTANTIATE_TEST_SUITE_P(
    Callers, UnsavedQuestionTest,
    testing::Values(QuestionCase{"close", Answer::Yes, true}, QuestionCase{"close", Answer::No, false},
                    QuestionCase{"close", kDismissed, false}, QuestionCase{"group", Answer::Yes, true},
                    QuestionCase{"group", Answer::No, false}, QuestionCase{"group", kDismissed, false}),
    CaseNamedBy(&QuestionCase::caller));

// Without unsaved edits, both closing and a group change go on without a question.
TEST_F(EditorTest, NothingUnsavedAsksNothing) {
  ChooseGroup("Team.STAFF.CORP");
  bool canClose = false;
  form->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  ChooseGroup("Two.STAFF.CORP");
  EXPECT_EQ(Text("Edit1"), "Two.STAFF.CORP");
  EXPECT_THAT(messages.Texts("confirm"), IsEmpty());
}

TEST_F(EditorTest, ADirectoryErrorEndsTheGroupChoiceAfterTheGroupField) {
  // The fault fails the next DirReadEntryInfo call with -601. The group field already shows the
  // name, but the editor and Execute stay disabled.
  AnswerPicker("Team.STAFF.CORP", [] { DirClientInjectFault("DirReadEntryInfo", 1, -601); });
  form->Button1Click();
  EXPECT_THAT(messages.Texts("error"), ElementsAre("Netware error -601 (0xFFFFFDA7)"));
  EXPECT_EQ(Text("Edit1"), "Team.STAFF.CORP");
  EXPECT_FALSE(Enabled("Panel6"));
  EXPECT_FALSE(Enabled("BitBtn1"));
}

TEST_F(EditorTest, ADirectoryErrorInSaveKeepsTheQueryUnsaved) {
  ChooseGroup("Team.STAFF.CORP");
  TypeFilter("(cn=ann)");
  // The fault hits the save's attribute syntax read. The error is shown and the query stays
  // unsaved, with Save enabled.
  DirClientInjectFault("DirGetAttrSyntax", 1, -601);
  form->BitBtn3Click();
  EXPECT_THAT(messages.Texts("error"), ElementsAre("Netware error -601 (0xFFFFFDA7)"));
  EXPECT_TRUE(Enabled("BitBtn3"));
}
