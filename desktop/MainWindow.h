// The main window TForm1: toolbar, caption, the start-up one second after it
// is made, and the shut-down when it is destroyed. The group row and the
// query editor are handled in MainWindowEditor.cpp, the three list pages,
// Execute and Update group in MainWindowLists.cpp, the help texts and
// pictures in MainWindowHelp.cpp.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "desktop/Messages.h"
#include "directory/ClientSession.h"
#include "engine/FrontEnd.h"

class QAction;
class QListWidget;
class QPushButton;
class QTimer;
class TarnelProgram;
namespace Ui {
class TForm1;
}

/// One of the Exclude and Static pages: its list, the attribute that stores
/// it, its Save button (MainWindowLists.cpp).
struct ListPageRow;
/// What a button of a list page does; Add and Delete leave the list
/// unsaved, Save and Reload leave it as stored.
enum class ListStep { Add, Delete, Save, Reload };

/// The forum address the about box links to.
inline constexpr const char* kForumURL = "https://forum.tarnel.example/";

class TForm1 : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  explicit TForm1(TarnelProgram& program);
  /// FormDestroy: frees the query list and the attribute map, then ends the
  /// client session (the context when it was made, then both libraries).
  ~TForm1() override;

  /// Lays the caption out: ProgName, " v1.03 - ", TreeName, the blanks that
  /// push the maker's notice to the right, the notice.
  void UpdateCaption();
  /// The blanks between the caption's two texts: n of them, n the smallest
  /// count whose n + 1 blanks, measured in the window's font and scaled by
  /// Factor (fraction dropped), reach Avail; at most MaxLen.
  QString MakeCaptionPadding(int Avail, int MaxLen, double Factor) const;
  /// The caption's version code; WindowsVersionCode unless a test sets another.
  std::function<int()> VersionCode;

  // FrontEnd: the engine's reports are message boxes.
  void ShowMessage(const std::string& text) override;
  void QueriesLoaded() override;
  void SelectQuery(int index) override;
  void SetFilterCaret(int pos) override;
  void ShowQueryFlags(int flags) override;
  void ShowQueryUrl(const std::string& url) override;
  void QueriesFound() override;

  /// The window's close guard: CanClose false keeps the window open.
  void FormCloseQuery(bool& CanClose);

  // The query editor.
  /// Shows entry Index of Queries in the editor; it becomes CurrentQuery.
  void ShowQuery(int Index);
  /// Entry Index of Queries := the URL label's text (nothing for an index
  /// outside the list).
  void StoreQueryText(int Index);
  /// One selector item "Query n" per entry of Queries; the first selected
  /// when none is.
  void SyncQueryCombo();
  /// The unsaved-data question, asked only while one of the three Save
  /// buttons is enabled; Yes when nothing was asked. The group choice and
  /// the tree change stop on No only, the window closes on Yes only.
  Answer UnsavedDataQuestion();
  /// Back to "no group chosen" (the tree change and the group load call it):
  /// the editor, Execute, Update group, Add and Sync and the list pages'
  /// buttons disabled until a group is loaded again.
  void ForgetGroup();
  /// Index in Queries of the query the editor shows.
  int CurrentQuery = 0;

  // The list pages.
  /// Lets the user pick a user or workstation and adds it to List.
  void PickObjectInto(QListWidget* List);
  void DeleteCheckedItems(QListWidget* List);
  /// List's texts become all values of AttrName on the group in Edit1.
  void SaveListToAttribute(QListWidget* List, const std::string& AttrName);
  /// List := the sorted values of AttrName on the group in Edit1; emptied
  /// first, so a failed read leaves it empty.
  void LoadListFromAttribute(QListWidget* List, const std::string& AttrName);

 public slots:
  /// The start-up; runs once, from the timer `start`.
  void startTimer();
  void exitexitClick();
  /// The tree change. A ticked tree the context cannot be switched to is
  /// refused with the directory's error: the current tree stays, its map
  /// and settings read again.
  void treesselClick();
  void settingsClick();
  void whatClick();

  // Group row and query editor.
  void Button1Click();
  void Button5Click();
  void ComboBox1Change();
  void BitBtn13Click();
  void BitBtn14Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void cboxChange();
  void CheckBox1Click();
  void CheckBox2Click();
  void RadioButton1Click();
  void edit3aChange();
  void BitBtn1Click();  // Execute
  void BitBtn2Click();  // Update group
  // Exclude and Static pages.
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn8Click();
  void BitBtn9Click();
  void BitBtn10Click();
  void BitBtn11Click();
  void BitBtn12Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  /// Enter in the editor's fields presses Save; Alt+R, shared by two Reload
  /// buttons, presses one of them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void MakeToolbar();
  /// The tree change's emptied window: no group, empty lists, nothing unsaved.
  void EmptyForTreeChange();
  /// Sets the editor, the lists and their help texts up and connects them.
  void ConnectEditor();
  void ConnectLists();
  /// The one shape of the list pages' eight handlers: step on page's list,
  /// then its Save button enabled for Add and Delete, disabled for Save and
  /// Reload; a failed step leaves the button as it was.
  void ListPageClick(const ListPageRow& page, ListStep step);
  void SetHelpTexts();
  void SetPictures();
  /// The editor's fields press Save on Enter while it is enabled: the
  /// window's default button, which a main window does not have.
  void MakeSaveTheDefaultButton();
  /// The Reload that Alt+R presses while both "&Reload" buttons are shown
  /// (the Exclude page): the editor's when the focus is in the editor, else
  /// the page's.
  QPushButton* ReloadForAltR() const;
  /// Image 0 (class "Group") or 1 (any other class) of the group field.
  void SetGroupImage(int index);
  /// The URL label from the editor's three fields.
  void BuildQueryUrl();
  /// The option bits the editor's boxes and the Add button show.
  int ShownQueryFlags() const;
  /// Selects item index of the query selector without its change event.
  void SelectQueryItem(int index);
  /// After a save that dropped blank queries: selector and CurrentQuery
  /// on the entry that holds the shown query.
  void KeepSelectorInStep(int shownIndex, int blanksBefore);
  /// The controls that act on the loaded group on (a group is loaded) or off.
  void EnableGroupControls(bool on);
  void LoadGroup();
  void ExecuteQueries();
  void UpdateGroup();
  /// The group in the group field.
  std::string GroupName() const;
  /// The start-up's steps after the timer was switched off.
  void StartUp();
  int TextWidth(const QString& text) const;

  TarnelProgram& program;
  /// The client libraries and the run's context: started by the start-up,
  /// ended by FormDestroy (the libraries also when they never started).
  ClientSession session{ClientShutDown::kAlways};
  std::unique_ptr<Ui::TForm1> ui;
  QTimer* start;
  QAction* ToolButton2;
  bool startUpRan_ = false;
  QAction* Edit1Image = nullptr;
  // The Tags of the query selector and the filter field: 1 while a change
  // made by the program must not count as the user's.
  int ComboBox1Tag = 0;
  int edit3aTag = 0;
  /// The parser's caret request of the running Execute; -1 for none.
  int filterCaret = -1;
};
