// The main window's keys, sent as key events to the shown window: Enter in
// the editor's fields presses Save while it is enabled, and Alt+R presses the
// Reload of the part of the window in use.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "tests/desktop/MainWindowFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

class MainWindowKeysTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    form->show();
    ChooseGroup("Team.STAFF.CORP");
    // The window the keys go to, once the picker has closed.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override {
    // Hidden while whole: the focus leaving an edited scope box runs its handler.
    form->hide();
    MainWindowTest::TearDown();
  }
  void TypeFilter(const char* filter) { Child<QLineEdit>("edit3a")->setText(filter); }
  std::vector<std::string> StoredQueries() { return Values("Team.STAFF.CORP", "L"); }
  /// Focus to the widget, then the key to it as the user presses it.
  void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    widget->setFocus();
    QTest::keyClick(widget, key, mods);
  }
};

struct EnterCase {
  const char* field;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};

class EnterTest : public MainWindowKeysTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterTest, EnterInAnEditorFieldSavesTheQuery) {
  TypeFilter("(cn=ann)");
  Press(Child<QWidget>(GetParam().field), GetParam().key, GetParam().mods);
  EXPECT_FALSE(Enabled("BitBtn3"));
  EXPECT_THAT(StoredQueries(), ElementsAre("q:ldap:///ou=staff.o=corp??sub?(cn=ann)", "s:6"));
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

INSTANTIATE_TEST_SUITE_P(Fields, EnterTest,
                         testing::Values(EnterCase{"edit3a", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edit3a", Qt::Key_Enter, Qt::KeypadModifier},
                                         EnterCase{"edit3", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"cbox", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"ComboBox1", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"CheckBox1", Qt::Key_Return, Qt::NoModifier}));

TEST_F(MainWindowKeysTest, EnterWithNothingUnsavedWritesNothing) {
  const std::vector<std::string> before = StoredQueries();
  Press(Child<QLineEdit>("edit3a"), Qt::Key_Return);
  EXPECT_EQ(StoredQueries(), before);
  EXPECT_FALSE(Enabled("BitBtn3"));
}

TEST_F(MainWindowKeysTest, EnterInTheScopeBoxAddsNoScope) {
  auto* scope = Child<QComboBox>("cbox");
  scope->lineEdit()->setText("one");
  emit scope->lineEdit()->textEdited("one");
  Press(scope, Qt::Key_Return);
  EXPECT_EQ(scope->count(), 3);
  EXPECT_THAT(StoredQueries(),
              ElementsAre("q:ldap:///ou=staff.o=corp??one?(&(objectclass=user)(title=Manager))", "s:6"));
}

TEST_F(MainWindowKeysTest, AltRWithoutTheExcludePageReloadsTheQuery) {
  TypeFilter("(cn=ann)");
  Press(Child<QLineEdit>("edit3a"), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Enabled("BitBtn3"); }, 5000));  // the button's animated click
  EXPECT_EQ(Text("edit3a"), "(&(objectclass=user)(title=Manager))");
}

struct AltRCase {
  const char* focus;
  bool pageReloads;  // else the editor's Reload
};

class AltROnTheExcludePageTest : public MainWindowKeysTest, public testing::WithParamInterface<AltRCase> {};

TEST_P(AltROnTheExcludePageTest, PressesTheReloadOfThePartInUse) {
  auto* pc = Child<QTabWidget>("pc");
  pc->setCurrentWidget(Child<QWidget>("TabSheet2"));
  TypeFilter("(cn=ann)");
  auto* excludes = Child<QListWidget>("exclclb");
  excludes->addItem("ann.STAFF.CORP");
  form->BitBtn6Click();  // the list counts as changed
  ASSERT_TRUE(Enabled("BitBtn8"));

  Press(Child<QWidget>(GetParam().focus), Qt::Key_R, Qt::AltModifier);
  const char* save = GetParam().pageReloads ? "BitBtn8" : "BitBtn3";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Enabled(save); }, 5000));  // the button's animated click
  if (GetParam().pageReloads) {
    EXPECT_THAT(Rows(excludes), ElementsAre("dan.STAFF.CORP"));
    EXPECT_FALSE(Enabled("BitBtn8"));
    EXPECT_EQ(Text("edit3a"), "(cn=ann)");
    EXPECT_TRUE(Enabled("BitBtn3"));
  } else {
    EXPECT_EQ(Text("edit3a"), "(&(objectclass=user)(title=Manager))");
    EXPECT_FALSE(Enabled("BitBtn3"));
    EXPECT_EQ(Rows(excludes).size(), 2u);
    EXPECT_TRUE(Enabled("BitBtn8"));
  }
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

INSTANTIATE_TEST_SUITE_P(Focus, AltROnTheExcludePageTest,
                         testing::Values(AltRCase{"exclclb", true}, AltRCase{"pc", true},
                                         AltRCase{"edit3a", false}, AltRCase{"cbox", false}));
