// The settings dialog through the toolbar's "settings": OK's refusals, the
// values written to Tarnel.ini of the program folder, Cancel writing nothing.
#include "desktop/SettingsDialog.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/MainWindow.h"
#include "engine/Settings.h"
#include "platform/base/IniFile.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/support/CaseNames.h"
#include "tests/support/PermissionBits.h"

using testing::ElementsAre;
using testing::IsEmpty;

class SettingsDialogTest : public DesktopTest {
 protected:
  // The program's own toplicform is driven rather than a fresh dialog, so what it shows comes from
  // the program's state and Tarnel.ini.
  void SetUp() override {
    DesktopTest::SetUp();
    UsePickerTree();
    StartProgram();
    settings = program->toplicform.get();
  }

  // The whole file is read as raw bytes, so a test can compare Tarnel.ini byte for byte before and
  // after.
  std::string IniText() const {
    std::ifstream in(ProgramDir() + "Tarnel.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string IniValue(const std::string& section, const std::string& key) const {
    // The "(none)" default tells a missing key apart from an empty value.
    return IniFile(ProgramDir() + "Tarnel.ini").ReadString(section, key, "(none)");
  }

  /// The toolbar's "settings" with during() run inside the dialog.
  void ClickSettings(const std::function<void()>& during) {
    // If the body left the dialog open, reject() closes it, so settingsClick returns and the test
    // goes on.
    WhenShown(settings, [this, during] {
      during();
      if (settings->isVisible()) settings->reject();
    });
    program->Form1->settingsClick();
  }

  Ttoplicform* settings = nullptr;
};

TEST_F(SettingsDialogTest, OkWritesTheTopAndTheAttributeOfTheTree) {
  std::string shownTop;
  ClickSettings([&] {
    EXPECT_EQ(settings->windowTitle(), "Settings for tree: CORP");
    shownTop = settings->Edit1->text().toStdString();
    EXPECT_THAT(std::vector<QString>({settings->edit2->itemText(0), settings->edit2->itemText(1)}),
                ElementsAre("L", "Description"));
    settings->Edit1->setText("SALES.CORP");
    settings->edit2->setCurrentIndex(1);
    settings->BitBtn1Click();
  });
  // The first showing offers "[ROOT]" as the top, before anything was stored.
  EXPECT_EQ(shownTop, "[ROOT]");
  EXPECT_EQ(IniValue("TREES", "CORP"), "SALES.CORP");
  EXPECT_EQ(IniValue("CORP", "Attribute"), "Description");
  EXPECT_EQ(program->state.SearchRoot, "SALES.CORP");
  EXPECT_EQ(SelectedQueryAttr(program->state), "Description");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();

  // The next showing starts from what was stored.
  ClickSettings([&] { shownTop = settings->Edit1->text().toStdString(); });
  EXPECT_EQ(shownTop, "SALES.CORP");
}

TEST_F(SettingsDialogTest, AnEmptyTopIsStoredAsRoot) {
  program->state.SearchRoot = "SALES.CORP";
  ClickSettings([&] {
    // The state starts at SALES.CORP, so "[ROOT]" in both the ini and the state can only come from
    // the emptied field.
    settings->Edit1->clear();
    settings->BitBtn1Click();
  });
  EXPECT_EQ(IniValue("TREES", "CORP"), "[ROOT]");
  EXPECT_EQ(program->state.SearchRoot, "[ROOT]");
}

struct RefusedTop {
  const char* top;
  const char* message;
};

class SettingsRefusalTest : public SettingsDialogTest, public testing::WithParamInterface<RefusedTop> {};

TEST_P(SettingsRefusalTest, OkRefusesWithTheFocusBackInTheField) {
  const std::string before = IniText();
  bool stayed = false;
  ClickSettings([&] {
    settings->Edit1->setText(GetParam().top);
    settings->BitBtn1Click();
    // Visibility is read inside the dialog, because afterwards the fallback reject() has closed it
    // either way.
    stayed = settings->isVisible();
    EXPECT_EQ(settings->focusWidget(), settings->Edit1);
  });
  EXPECT_TRUE(stayed);
  EXPECT_THAT(messages.Texts("message"), ElementsAre(GetParam().message));
  // A refused OK leaves the file unchanged byte for byte and the top in force still "[ROOT]".
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(program->state.SearchRoot, "[ROOT]");
}

INSTANTIATE_TEST_SUITE_P(Tops, SettingsRefusalTest,
                         testing::Values(RefusedTop{"NOPE.CORP", "Top does not exist!"},
                                         RefusedTop{"ANNA.SALES.CORP", "Top: object is not a container!"}),
                         CaseNamedBy(&RefusedTop::top));

TEST_F(SettingsDialogTest, CancelChangesNeitherTarnelIniNorTheQueryAttribute) {
  const std::string before = IniText();
  ClickSettings([&] {
    settings->Edit1->setText("SALES.CORP");
    settings->edit2->setCurrentIndex(1);
    // Escape is one way to cancel; the second showing cancels with BitBtn2. Neither may write the
    // ini or change the attribute chosen in the dialog.
    QTest::keyClick(settings, Qt::Key_Escape);
  });
  ClickSettings([&] {
    settings->edit2->setCurrentIndex(1);
    settings->findChild<QPushButton*>("BitBtn2")->click();
  });
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(program->state.SearchRoot, "[ROOT]");
  EXPECT_EQ(SelectedQueryAttr(program->state), "L");
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();

  // The next showing offers the attribute in force.
  std::string shownAttr;
  ClickSettings([&] { shownAttr = settings->edit2->currentText().toStdString(); });
  EXPECT_EQ(shownAttr, "L");
}

// OK with a Tarnel.ini its user may write but not read: the file read as
// empty would be replaced by the two keys alone. It stays as it was, the
// error says why, and the values in force stay.
TEST_F(SettingsDialogTest, OkWithAnUnreadableTarnelIniWritesNothingAndSaysWhy) {
  const std::string before = IniText();
  const std::string ini = ProgramDir() + "Tarnel.ini";
  // Tarnel.ini is left writable but not readable by its owner. It is made readable again after the
  // guarded block.
  std::filesystem::permissions(ini, std::filesystem::perms::owner_write);
  {
    const PermissionBits bits;
    if (!bits.Bind()) GTEST_SKIP() << "the permission bits cannot be made to bind this test";
    ClickSettings([&] {
      settings->Edit1->setText("SALES.CORP");
      settings->edit2->setCurrentIndex(1);
      settings->BitBtn1Click();
    });
  }
  std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(IniText(), before);
  ASSERT_EQ(messages.Texts("error").size(), 1u) << messages.Dump();
  // The single error must name the ini's path and the system's reason.
  EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("cannot write " + ini));
  EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("Permission denied"));
  EXPECT_EQ(program->state.SearchRoot, "[ROOT]");
  EXPECT_EQ(SelectedQueryAttr(program->state), "L");
}

TEST_F(SettingsDialogTest, AShowingWithoutSetLicFormSaysSoAndHasNoContext) {
  // SetLicForm is called once for two showings. After the first, ContextSet is already false, so
  // the second reports the internal-error message and leaves Context at 0.
  settings->SetLicForm(program->state.DSContext);
  ExecWith(*settings, [] {});
  EXPECT_FALSE(settings->ContextSet);
  ExecWith(*settings, [] {});
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Internal error, context handle not set. SetLicForm"));
  EXPECT_EQ(settings->Context, 0u);
}
