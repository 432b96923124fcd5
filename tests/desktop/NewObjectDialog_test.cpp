// The new-object dialog: the class box and OK, the trimmed name, the
// duplicate test per container, and ParentDN emptied on hide.
#include "desktop/NewObjectDialog.h"

#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionMenuItem>

#include "tests/desktop/DesktopFixture.h"
#include "tests/desktop/ModalDriver.h"

using testing::ElementsAre;
using testing::IsEmpty;

// Fixture that starts the program over the picker tree and drives its new-object dialog directly.
// Each test calls Prepare before every showing.
class NewObjectTest : public DesktopTest {
 protected:
  // UsePickerTree comes before StartProgram so that the program starts against the picker tree.
  // The dialog and its OK button, found by the object name "BitBtn1", can only be looked up once
  // the program exists.
  void SetUp() override {
    DesktopTest::SetUp();
    UsePickerTree();
    StartProgram();
    dialog = program->NewObject.get();
    ok = dialog->findChild<QPushButton*>("BitBtn1");
  }

  /// Fills the class box as the picker does, for container parent.
  void Prepare(const std::string& parent) {
    // Tag is set to 1 here so the tests can see that showing the dialog resets it to 0.
    dialog->Tag = 1;
    dialog->ComboBoxEx1->clear();
    // Only two classes, so index 0 is "Group" and index 2 is free for a test to add.
    for (const char* c : {"Group", "Organizational Unit"}) dialog->ComboBoxEx1->addItem(c);
    // The container whose objects the duplicate test searches. The tests expect the dialog to
    // empty ParentDN once it is hidden.
    dialog->ParentDN = parent;
    dialog->Context = program->state.DSContext;
  }

  TNewObject* dialog = nullptr;
  QPushButton* ok = nullptr;
};

TEST_F(NewObjectTest, EachShowingStartsWithoutAClassAndKeepsTheLastName) {
  // Two showings in a row. The first types "Staff". The second types nothing, yet OK still enables
  // once a class is chosen, which shows that Edit1 kept the name across the hide. Clearing it then
  // disables OK again.
  for (int use = 0; use < 2; ++use) {
    Prepare("SALES.CORP");
    ExecWith(*dialog, [&] {
      EXPECT_EQ(dialog->ComboBoxEx1->currentIndex(), -1);
      EXPECT_EQ(dialog->ComboBoxEx1->placeholderText(), "<select object type>");
      EXPECT_FALSE(ok->isEnabled());
      EXPECT_EQ(dialog->Tag, 0);
      EXPECT_FALSE(dialog->ComboBoxEx1->itemIcon(0).isNull());
      if (use == 0) dialog->Edit1->setText("Staff");
      dialog->ComboBoxEx1->setCurrentIndex(0);
      EXPECT_TRUE(ok->isEnabled());
      if (use == 1) {
        dialog->Edit1->clear();
        EXPECT_FALSE(ok->isEnabled());
      }
    });
  }
  // No beep, message or other recorded event may occur in either showing.
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
}

TEST_F(NewObjectTest, ATrimmedNameIsHandedBackWhenNoObjectHasIt) {
  Prepare("SALES.CORP");
  int result = ExecWith(*dialog, [&] {
    dialog->ComboBoxEx1->setCurrentIndex(0);
    // Leading blanks and a tab, plus a trailing blank and newline, must all be gone from the name
    // the dialog hands back.
    dialog->Edit1->setText(" \tStaff \n");
    ok->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog->Edit1->text(), "Staff");
  EXPECT_EQ(dialog->ComboBoxEx1->currentText(), "Group");
  EXPECT_EQ(dialog->ParentDN, "");
}

// SALES.CORP already holds ANNA, so OK beeps once with empty text, shows "Duplicate name" and
// leaves the dialog open with the trimmed text.
TEST_F(NewObjectTest, ADuplicateNameKeepsTheDialogOpenButIsFineInAnotherContainer) {
  Prepare("SALES.CORP");
  ExecWith(*dialog, [&] {
    dialog->ComboBoxEx1->setCurrentIndex(0);
    dialog->Edit1->setText(" ANNA ");
    ok->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Edit1->text(), "ANNA");
  });
  EXPECT_THAT(messages.Texts("beep"), ElementsAre(""));
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Duplicate name"));
  EXPECT_EQ(dialog->ParentDN, "");

  // Edit1 still holds "ANNA" from the first showing, so only the class is chosen. In EMPTY.CORP
  // the name is accepted and no second message appears.
  Prepare("EMPTY.CORP");
  int result = ExecWith(*dialog, [&] {
    dialog->ComboBoxEx1->setCurrentIndex(0);
    ok->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(messages.Texts("message").size(), 1u);
}

TEST_F(NewObjectTest, WithoutAContainerItSaysInternalErrorAndOpens) {
  // With an empty container the dialog still shows, since the body runs, and records one "Internal
  // Error" message.
  Prepare("");
  bool shown = false;
  ExecWith(*dialog, [&] { shown = true; });
  EXPECT_TRUE(shown);
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Internal Error"));
}

// The popup's menu items once elided the longest class ("zenWorks...ionGroup").
TEST_F(NewObjectTest, ClassPopupIsWideEnoughForTheLongestClassWithItsIcon) {
  // The check compares the popup's viewport width with the width the style asks for a menu item
  // holding the third class's text and icon.
  Prepare("SALES.CORP");
  dialog->ComboBoxEx1->addItem("zenWorkstationGroup");
  ExecWith(*dialog, [&] {
    QComboBox* box = dialog->ComboBoxEx1;
    box->showPopup();
    QStyleOptionMenuItem item;
    item.initFrom(box);
    item.text = box->itemText(2);
    item.icon = box->itemIcon(2);
    item.maxIconWidth = box->iconSize().width() + 4;
    const QSize text(box->fontMetrics().horizontalAdvance(item.text), box->fontMetrics().height());
    // sizeFromContents turns the bare text size into the full menu-item size, adding the icon
    // column and the style's padding.
    const int needed = box->style()->sizeFromContents(QStyle::CT_MenuItem, &item, text, box).width();
    EXPECT_GE(box->view()->viewport()->width(), needed);
    box->hidePopup();
  });
}
