// The main window's tests: a tree CORP with groups that carry stored
// queries, the program started on it, and the picker answered by the test.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

#include "desktop/MainWindow.h"
#include "tests/desktop/DesktopFixture.h"

/// Tree CORP, unit STAFF: users ann, ben, dan (title Manager), cas, eva,
/// fay; workstations WS1, WS2; group Team (query: the managers of STAFF;
/// members ann, cas, fay; See Also dan; Owner fay, eva; options 6), group
/// Two (a valid query, then one without context), workstation group Desks
/// and group Bare, neither with queries; group Gaps (a query, an empty
/// one, a query). Unit OTHER is empty.
extern const char* const kGroupLdif;

class MainWindowTest : public DesktopTest {
 protected:
  void SetUp() override;
  /// Imports the tree the program starts on: kGroupLdif as CORP, logged in.
  virtual void SeedTree();

  template <class T>
  T* Child(const char* name) {
    T* w = form->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  /// The next showing of the picker answers OK on the dotted name ("[ROOT]"
  /// for the tree root), or Cancel when name is empty or not found;
  /// afterOk runs once the picker has taken the name.
  void AnswerPicker(
      const std::string& name, const std::function<void()>& afterOk = [] {});
  /// The group choice (Button1Click) answered with group.
  void ChooseGroup(const std::string& group);
  /// The values of attr on object, sorted.
  std::vector<std::string> Values(const std::string& object, const std::string& attr);
  /// The texts of a list's rows.
  static std::vector<std::string> Rows(QListWidget* list);
  bool Enabled(const char* name) { return Child<QWidget>(name)->isEnabled(); }
  std::string Text(const char* name);

  TForm1* form = nullptr;
};
