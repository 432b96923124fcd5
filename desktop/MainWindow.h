// The main window TForm1: toolbar, caption, the start-up one second after it
// is made, and the shut-down when it is destroyed. The group row, the query
// editor and the three list pages are handled in MainWindowEditor.cpp.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "engine/FrontEnd.h"

class QAction;
class QTimer;
class TarnelProgram;
namespace Ui {
class TForm1;
}

/// The forum address the about box links to.
inline constexpr const char* kForumURL = "https://forum.tarnel.example/";

class TForm1 : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  explicit TForm1(TarnelProgram& program);
  /// FormDestroy: frees the query list, the attribute map and the context
  /// (when it was made) and shuts the client libraries down.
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

  /// The window's close guard: CanClose false keeps the window open.
  void FormCloseQuery(bool& CanClose);

 public slots:
  /// The start-up; runs once, from the timer `start`.
  void startTimer();
  void exitexitClick();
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

 private:
  void FormCreate();
  void FormDestroy();
  void MakeToolbar();
  /// The tree change's emptied window: no group, empty lists, nothing unsaved.
  void EmptyForTreeChange();
  void ConnectEditor();
  /// The start-up's steps after the timer was switched off.
  void StartUp();
  int TextWidth(const QString& text) const;

  TarnelProgram& program;
  std::unique_ptr<Ui::TForm1> ui;
  QTimer* start;
  QAction* ToolButton2;
};
