// The object picker TcForm: one modal directory browser for the whole run. A
// lazily read tree from "[ROOT]", a class filter, a preselected name, and the
// object icons of the icon library (loaded once per run). Find and Insert are
// handled in ObjectPickerFind.cpp.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "desktop/ImageList.h"
#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

class PickerNode;
class QTimer;
class QTreeWidgetItem;
class TarnelProgram;
namespace Ui {
class TcForm;
}

/// The result of a showing refused because no context was ever given.
constexpr int kPickerNoContext = 55;

/// Appends text and CR LF to testnoc.log in the current folder, creating the
/// file when missing. Throws FileError when it can be neither opened nor made.
void WriteTestLog(const std::string& text);

class TcForm : public QDialog {
  Q_OBJECT

 public:
  TcForm(TarnelProgram& program, QWidget* owner);
  ~TcForm() override;

  /// Binds the picker to ctx; a context of another tree clears the tree.
  /// GetTreeName's directory error reaches the caller, nothing changed.
  void SetContext(TDirContext Ctx);
  /// True lists every subordinate, false only containers; a change clears
  /// the tree and shows (true) or hides the "all leafs" box.
  void SetAllLeafs(bool B);
  /// The dotted name to preselect at the next showing.
  void SetSelected(const std::string& S);
  /// Accepts every class again; clears the tree while "all leafs" is unticked.
  void ClearClassFilter();
  void AddClassFilter(const std::string& ClassName);
  /// A class Insert may create; "*" for every class.
  void AddCreatableClass(const std::string& ClassName);
  /// Loads the icons once per run, with two lines in testnoc.log. Ends the
  /// program after "Error....." when the library refuses the strip; a log
  /// that cannot be written throws FileError and leaves the icons unloaded.
  void InitIcons();
  /// The preselection walk between a pause and a resumption of the redraw.
  void SelectDN(const std::string& DN, PickerNode* Node);
  void FindNodeByDN(const std::string& DN, PickerNode* Node);

  /// Shows the dialog modally: OK (1), Cancel (2), or 55 without showing
  /// when no context was ever set.
  int exec() override;

  TDirContext FContext = 0;
  /// SetContext was called once: a showing needs a context to browse.
  bool FContextSet = false;
  std::string FTreeName = "*****";
  bool FAllLeafs = false;
  StringList FClassFilter;
  StringList FCreatable;
  /// Before showing: the name to preselect; after OK: the chosen one.
  std::string FSelected;
  /// The node OK took last; null once its branch is collapsed or the tree cleared.
  PickerNode* FSelectedNode = nullptr;
  PickerNode* FRootNode = nullptr;
  bool FIconsLoaded = false;
  int UserIcon = -1;
  int PersonIcon = -1;
  int OrgPersonIcon = -1;
  /// The object icons, shared with the new-object dialog.
  ImageList IL2;

 public slots:
  void BitBtn2Click();  // OK
  void BitBtn1Click();  // Cancel
  void Timer1Timer();
  void TV2Expanding(QTreeWidgetItem* node);
  void TV2Collapsing(QTreeWidgetItem* node);
  // Find and Insert.
  /// Find: asks for the start of a name and searches the whole tree for
  /// objects of the accepted classes; one is selected, several are listed.
  void BitBtn3Click();
  /// Insert as if the key was pressed in the tree.
  void BitBtn5Click();
  /// A chosen row of the result list: the list hides, the object is selected.
  void lvSelectItem();
  void lvResize();
  /// Insert: a new object below the selected container, through the
  /// new-object dialog; its node ends selected. Nothing happens on a leaf,
  /// without a selection or without a creatable class the container allows.
  void TV2KeyDown();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void ConnectFind();
  void ShowFound(StringList& found);
  /// The classes the container DN allows, narrowed to FCreatable unless "*".
  StringList CreatableClassesBelow(const std::string& DN);
  /// Fills and shows the new-object dialog; false unless it ends with OK.
  bool AskNewObject(const std::string& DN, const StringList& classes);
  /// The node of the object name just made below container (collapsed,
  /// expanded, or expanded and empty); null after "Error.....".
  PickerNode* NodeOfNewObject(PickerNode* container, const std::string& name, const std::string& className);
  PickerNode* ReloadedChild(PickerNode* container, const std::string& name);
  void ClearTree();
  void LoadObjectIcons();
  int TreeNodeCount() const;
  /// Reads node's children unless it is expanded, then expands it.
  void ExpandNode(PickerNode* node);
  /// Adds one listed entry below node; false when it got no icon.
  bool AddListedEntry(PickerNode* node, const std::string& name, const std::string& baseClass,
                      uint32_t subordinates);
  int IconForEntry(const std::string& name, const std::string& baseClass);
  void Forget(QTreeWidgetItem* gone);

  TarnelProgram& program;
  std::unique_ptr<Ui::TcForm> ui;
  QTimer* Timer1;
};
