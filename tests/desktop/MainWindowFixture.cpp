/*
 * Sets up each main-window test: it imports kGroupLdif as tree CORP, logs in, starts the program
 * and keeps its main form, and any message raised during setup fails the test. Tests that open the
 * object picker queue its answer with AnswerPicker before pressing the button that shows it,
 * because that button only returns once the picker closes. Values, Rows and Text read back the
 * directory and the widgets so tests can compare them as plain strings.
 */
#include "tests/desktop/MainWindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "desktop/Handlers.h"
#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "directory/NWObjects.h"

// The raw string keeps LDIF's blank lines between entries. Gaps keeps an empty "q:" value between
// its two queries, while Desks and Bare carry no l value at all.
const char* const kGroupLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: ou=STAFF,o=CORP
objectClass: organizationalUnit
ou: STAFF

dn: ou=OTHER,o=CORP
objectClass: organizationalUnit
ou: OTHER

dn: cn=ann,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: ann
sn: Ann
title: Manager

dn: cn=ben,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: ben
sn: Ben
title: Manager

dn: cn=dan,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: dan
sn: Dan
title: Manager

dn: cn=cas,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: cas
sn: Cas

dn: cn=eva,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: eva
sn: Eva

dn: cn=fay,ou=STAFF,o=CORP
objectClass: inetOrgPerson
cn: fay
sn: Fay

dn: cn=WS1,ou=STAFF,o=CORP
objectClass: workstation
cn: WS1

dn: cn=WS2,ou=STAFF,o=CORP
objectClass: workstation
cn: WS2

dn: cn=Team,ou=STAFF,o=CORP
objectClass: groupOfNames
cn: Team
l: q:ldap:///ou=staff.o=corp??sub?(&(objectclass=user)(title=Manager))
l: s:6
member: cn=ann,ou=STAFF,o=CORP
member: cn=cas,ou=STAFF,o=CORP
member: cn=fay,ou=STAFF,o=CORP
seeAlso: cn=dan,ou=STAFF,o=CORP
owner: cn=fay,ou=STAFF,o=CORP
owner: cn=eva,ou=STAFF,o=CORP

dn: cn=Two,ou=STAFF,o=CORP
objectClass: groupOfNames
cn: Two
l: q:ldap:///ou=staff.o=corp??one?(cn=ann)
l: q:ldap:///??sub?(cn=ben)
l: s:0

dn: cn=Gaps,ou=STAFF,o=CORP
objectClass: groupOfNames
cn: Gaps
l: q:ldap:///ou=staff.o=corp??sub?(cn=ann)
l: q:
l: q:ldap:///ou=staff.o=corp??sub?(cn=ben)
l: s:0

dn: cn=Desks,ou=STAFF,o=CORP
objectClass: workstationGroup
cn: Desks
member: cn=WS1,ou=STAFF,o=CORP

dn: cn=Bare,ou=STAFF,o=CORP
objectClass: groupOfNames
cn: Bare
)";

// SeedTree must run before StartProgram so the program opens on the imported tree and the chosen
// login.
void MainWindowTest::SetUp() {
  DesktopTest::SetUp();
  SeedTree();
  StartProgram();
  // The form stays owned by the program; the fixture only borrows the pointer.
  form = program->Form1.get();
  ASSERT_TRUE(messages.events.empty()) << messages.Dump();
}

// Virtual so a derived fixture can seed the same tree under another login, as RefusedSaveTest
// does.
void MainWindowTest::SeedTree() {
  ImportTree("CORP", kGroupLdif);
  LoginAs("CORP", "admin.CORP", "test-password");
}

// A zero-delay timer runs the answer from the event loop once the caller has shown the picker.
// Using the picker as the timer's context drops the call if the picker is destroyed first.
void MainWindowTest::AnswerPicker(const std::string& name, const std::function<void()>& afterOk) {
  TcForm* picker = program->cForm.get();
  QTimer::singleShot(0, picker, [this, picker, name, afterOk] {
    // Waits up to 2000 ms for the picker's tree to be filled, or for the picker to have already
    // closed, in which case there is nothing to answer.
    EXPECT_TRUE(
        QTest::qWaitFor([picker] { return picker->FRootNode != nullptr || !picker->isVisible(); }, 2000));
    if (!picker->isVisible()) return;
    auto* tree = picker->findChild<QTreeWidget*>("TV2");
    // As the user's clicks: a directory error on the way is shown as the picker's handlers show one.
    RunHandler(messages, [&] {
      // "[ROOT]" selects the root node directly. For any other name the current item is cleared
      // first, so a name SelectDN cannot find leaves nothing selected and OK is never pressed.
      if (name == "[ROOT]") {
        tree->setCurrentItem(picker->FRootNode);
      } else if (!name.empty()) {
        tree->setCurrentItem(nullptr);
        picker->SelectDN(name, nullptr);
      }
      // OK is pressed only while an item is current; an empty name presses nothing here.
      if (!name.empty() && tree->currentItem()) picker->BitBtn2Click();
    });
    // A picker still showing has not taken a name, so Cancel closes it and afterOk is skipped.
    // afterOk therefore runs only after OK has closed the picker.
    if (picker->isVisible()) {
      picker->BitBtn1Click();
    } else {
      afterOk();
    }
  });
}

// The answer must be queued before Button1Click, which shows the picker and blocks until it
// closes.
void MainWindowTest::ChooseGroup(const std::string& group) {
  AnswerPicker(group);
  form->Button1Click();
}

// Sorting makes comparisons independent of the order the directory returns values in.
std::vector<std::string> MainWindowTest::Values(const std::string& object, const std::string& attr) {
  StringList values = ReadAttrValues(program->state.DSContext, object, attr, ';');
  values.Sort();
  return values.Texts();
}

std::vector<std::string> MainWindowTest::Rows(QListWidget* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
  return rows;
}

// Line edits and combo boxes are read directly. Any other widget is read through its "text"
// property, which gives an empty string for a widget without one.
std::string MainWindowTest::Text(const char* name) {
  QWidget* w = Child<QWidget>(name);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* box = qobject_cast<QComboBox*>(w)) return box->currentText().toStdString();
  return w->property("text").toString().toStdString();
}
