/*
 * Builds the main window: its toolbar actions, the tabbed group editor and a caption padded to the
 * window's width. One second after construction a timer runs StartUp, which starts the client
 * session, checks the connected trees, locates the settings and loads icons, class cache,
 * attribute map and settings into the program's shared EngineState. Tree changes and settings
 * edits go through the program's shared dialogs and rewrite that state. Destruction clears the
 * queries, frees the map and ends the session.
 */
#include "desktop/MainWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QWhatsThis>
#include <algorithm>

#include "desktop/AboutBox.h"
#include "desktop/Handlers.h"
#include "desktop/ObjectPicker.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TarnelProgram.h"
#include "desktop/TreeDialogs.h"
#include "directory/ConnectedTrees.h"
#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "engine/AttributeMap.h"
#include "engine/Settings.h"
#include "platform/base/IniFile.h"
#include "ui_MainWindow.h"

namespace {

// The version shown in the caption: 1, ".", then 0 and 3 with nothing between.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRelease = 3;
const char* const kMakerNotice = "(c) the Tarnel developers";

// width scales the measured widths of the two caption texts, margin is subtracted from the frame
// width, and blank scales the width of the padding blanks.
struct CaptionFactors {
  double width;
  int margin;
  double blank;
};

// Code 201 picks the larger factors; every other code gets the defaults.
CaptionFactors FactorsFor(int code) {
  if (code == 201) return {1.4, 80, 1.4};
  return {1.1, 110, 1.0};
}

void CentreOnScreen(QWidget* w) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // Centres the window in the primary screen's available area; with no screen, the window stays
  // where it is.
  w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

/// Fills the tick list with trees in order; the current tree's entry ticked.
void FillTreeList(QListWidget& list, const StringList& trees, const std::string& current) {
  // The blocker silences the list's signals while it is rebuilt and ticked, so no item-change
  // handler runs for these set-up changes.
  QSignalBlocker quiet(&list);
  list.clear();
  for (size_t i = 0; i < trees.Count(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(trees[i]), &list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  const long tick = trees.IndexOf(current);
  // Only a non-negative index ticks an entry, so a current tree missing from the list leaves every
  // entry unticked.
  if (tick >= 0) list.item(static_cast<int>(tick))->setCheckState(Qt::Checked);
}

/// The text of the last ticked entry of list; current when none is ticked.
std::string LastTicked(const QListWidget& list, const std::string& current) {
  // Later ticks override earlier ones: with entries 1 and 3 ticked, entry 3's text is returned.
  std::string ticked = current;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->checkState() == Qt::Checked) ticked = list.item(i)->text().toStdString();
  }
  return ticked;
}

}  // namespace

TForm1::TForm1(TarnelProgram& p)
    : VersionCode([] { return WindowsVersionCode(); }), program(p), ui(std::make_unique<Ui::TForm1>()) {
  ui->setupUi(this);
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  resize(604, 634);
  // Centring comes after the resize, so that the 604 x 634 size is the one centred.
  CentreOnScreen(this);
  MakeToolbar();
  ConnectEditor();
  FormCreate();

  start = new QTimer(this);
  start->setObjectName("start");
  // StartUp runs from this timer a second later, once the event loop is running, instead of inside
  // the constructor.
  start->setInterval(1000);
  connect(start, &QTimer::timeout, this, &TForm1::startTimer);
  start->start();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::MakeToolbar() {
  QStyle* s = style();
  struct Button {
    QAction* action;
    QStyle::StandardPixmap icon;
    const char* hint;
    void (TForm1::*handler)();
  };
  const Button buttons[] = {
      {ui->exitexit, QStyle::SP_DialogCloseButton, "Exit|Exit", &TForm1::exitexitClick},
      {ui->treessel, QStyle::SP_BrowserReload, "Change tree|Change tree", &TForm1::treesselClick},
      {ui->settings, QStyle::SP_FileDialogDetailedView, "settings|open settings page.",
       &TForm1::settingsClick},
      {ui->what, QStyle::SP_MessageBoxInformation, "about|Opens about box.", &TForm1::whatClick},
  };
  for (const Button& b : buttons) {
    b.action->setIcon(s->standardIcon(b.icon));
    SetHint(b.action, b.hint);
    connect(b.action, &QAction::triggered, this, b.handler);
  }
  ToolButton2 = QWhatsThis::createAction(this);
  ToolButton2->setObjectName("ToolButton2");
  SetHint(ToolButton2, "Select this button and then click on an control for some short help.");
  ui->ToolBar1->addAction(ToolButton2);

  // The window's own menu offers the same help after a separator.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  QAction* whatsThis = QWhatsThis::createAction(this);
  whatsThis->setText("&What's This?");
  whatsThis->setObjectName("WhatsThisMenu");
  addAction(separator);
  addAction(whatsThis);
  // With this policy, a right-click on the window shows its actions, including the separator and
  // the What's This entry added here, as a menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TForm1::FormCreate() {
  ui->Memo1->hide();
  ui->pc->setCurrentWidget(ui->TabSheet1);
  ui->pc->setTabVisible(ui->pc->indexOf(ui->TabSheet2), false);
  ui->pc->setTabVisible(ui->pc->indexOf(ui->TabSheet3), false);
  ForgetGroup();  // no group is chosen yet
}

void TForm1::FormDestroy() {
  EngineState& st = program.state;
  st.Queries.Clear();
  FreeAttributeMap(st);
  session.End();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Showing switches the timer on, which does not restart a running one; once
  // the start-up has run, a later showing (a restore) starts nothing.
  if (!startUpRan_ && !start->isActive()) start->start();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The caption's padding depends on the frame width, so every resize works it out again.
  UpdateCaption();
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  // The close goes ahead only when FormCloseQuery leaves canClose true; otherwise it is ignored
  // and the window stays open.
  FormCloseQuery(canClose);
  if (canClose) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm1::startTimer() {
  // Stopping the timer first makes the start-up run once, and startUpRan_ then stops showEvent
  // from starting it again.
  start->stop();
  startUpRan_ = true;
  // An exception from StartUp is shown as an error and ends the start-up at that step, while the
  // window stays open.
  RunHandler(program.messages, [this] { StartUp(); });
}

void TForm1::StartUp() {
  EngineState& st = program.state;
  program.About->ForumURL = kForumURL;
  // A missing client or a failed store ends the program; a missing context only closes the window.
  switch (session.Start()) {
    case SessionStart::kStarted:
      break;
    case SessionStart::kNoClient:
      ShowMessage("Novell Client not installed?");
      program.EndProgram();
      return;
    case SessionStart::kStoreFailed:
      program.messages.ShowError(ErrorText(DirError(session.ClientResult())));
      program.EndProgram();
      return;
    case SessionStart::kNoContext:
      close();
      return;
  }
  const TDirContext ctx = session.Context();
  st.DSContext = ctx;
  StringList trees;
  try {
    // Only DirError is caught here; any other exception goes on to RunHandler in startTimer.
    trees = GetConnectedTrees(ctx);
  } catch (const DirError& e) {
    // A tree that cannot be read is not a missing login: it is said so, and the window closes.
    program.messages.ShowError(ErrorText(e));
    close();
    return;
  }
  if (trees.Empty()) {
    ShowMessage("No authenticated trees found, please login");
    close();
    return;
  }
  MergeNewIni(ProgramSettingsPath(st));
  // When no settings folder is found, the start-up stops before the tree name, icons, class cache,
  // map and settings are set up.
  if (!LocateSettingsFolder(st, *this)) return;
  st.TreeName = GetTreeName(ctx);
  program.cForm->SetContext(ctx);
  UpdateCaption();
  program.cForm->InitIcons();
  // Checked after InitIcons: once the program has ended, the group image, class cache, map and
  // settings are not loaded.
  if (program.Ended()) return;
  SetGroupImage(ui->Edit1->property("ImageIndex").toInt());
  BuildClassCache(ctx);
  LoadAttributeMap(st);
  LoadSettings(st, kEditorSettings);
}

int TForm1::TextWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

QString TForm1::MakeCaptionPadding(int Avail, int MaxLen, double Factor) const {
  QString s;
  // More than 255 blanks are never returned; the bound also ends the loop for a font without width.
  while (s.size() <= 255 && static_cast<int>(TextWidth(s + ' ') * Factor) < Avail) s += ' ';
  // The result is cut to MaxLen, and a negative MaxLen gives no blanks; a negative Avail also
  // gives none, since no blank fits.
  return s.left(std::max(0, std::min(static_cast<int>(s.size()), MaxLen)));
}

void TForm1::UpdateCaption() {
  CaptionFactors k = FactorsFor(VersionCode());
  // With the constants above this gives "1.03".
  QString version = QString("%1.%2%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRelease);
  QString left = QString(ProgName) + " v" + version + " - " + QString::fromStdString(program.state.TreeName);
  QString right = kMakerNotice;
  int leftW = static_cast<int>(TextWidth(left) * k.width);
  int rightW = static_cast<int>(TextWidth(right) * k.width);
  // For example, frame width 600, margin 110, left text 200 and right text 150 leave 140 pixels
  // for blanks.
  int avail = frameGeometry().width() - k.margin - leftW - rightW;
  // Limits the blanks so that the whole caption stays within 255 characters.
  int maxLen = 255 - static_cast<int>(left.size()) - static_cast<int>(right.size());
  setWindowTitle(left + MakeCaptionPadding(avail, maxLen, k.blank) + right);
}

void TForm1::exitexitClick() { close(); }

void TForm1::whatClick() { program.About->exec(); }

void TForm1::treesselClick() {
  RunHandler(program.messages, [this] {
    EngineState& st = program.state;
    // A No answer ends the tree change before anything is emptied.
    if (UnsavedDataQuestion() == Answer::No) return;
    EmptyForTreeChange();
    // The busy cursor lasts only while the trees are read and is gone before the dialog opens.
    const StringList trees = [&st] {
      BusyCursor busy;
      return GetConnectedTrees(st.DSContext);
    }();
    TTrees2& dialog = *program.Trees2;
    dialog.setWindowTitle("Current connected trees");
    dialog.SetSingleCheck(true);
    dialog.SetContext(st.DSContext);
    FillTreeList(*dialog.CheckListBox1, trees, st.TreeName);
    // The queries and map are released before the dialog opens, so they are reloaded below
    // whichever tree results, even the same one.
    st.Queries.Clear();
    FreeAttributeMap(st);
    dialog.exec();
    BusyCursor busy;
    // With nothing ticked, the current tree is kept.
    const std::string chosen = LastTicked(*dialog.CheckListBox1, st.TreeName);
    // A tree the context cannot be switched to is refused: the current tree
    // stays, its map and settings are read again, and the directory's error
    // says why.
    const int32_t switched = SetContextTree(st.DSContext, chosen.substr(0, 255), false);
    if (switched == 0) {
      st.TreeName = chosen;
    } else {
      // A switch stopped half-way (the tree set, its name context not) is undone.
      SetContextTree(st.DSContext, st.TreeName.substr(0, 255), false);
    }
    // The picker, class cache, caption, map and settings follow the context's tree whether or not
    // the switch succeeded.
    program.cForm->SetContext(st.DSContext);
    BuildClassCache(st.DSContext);
    UpdateCaption();
    LoadAttributeMap(st);
    LoadSettings(st, kEditorSettings);
    // Thrown only after the reloads above, so RunHandler shows the directory's error with the old
    // tree already loaded again.
    if (switched != 0) throw DirError(switched);
  });
}

void TForm1::EmptyForTreeChange() {
  for (QLineEdit* field : {ui->Edit1, ui->edit3, ui->edit3a}) field->clear();
  for (QListWidget* list : {ui->clb, ui->inclclb, ui->exclclb}) list->clear();
  ui->pc->setCurrentWidget(ui->TabSheet1);
  // These three buttons stay disabled until something re-enables them.
  for (QPushButton* save : {ui->BitBtn8, ui->BitBtn12, ui->BitBtn3}) save->setEnabled(false);
  // No group is chosen until the next group choice: nothing may run a query.
  ForgetGroup();
}

void TForm1::settingsClick() {
  RunHandler(program.messages, [this] {
    EngineState& st = program.state;
    Ttoplicform& settings = *program.toplicform;
    settings.setWindowTitle(QString::fromStdString("Settings for tree: " + st.TreeName));
    settings.Edit1->setText(QString::fromStdString(st.SearchRoot));
    settings.SetLicForm(st.DSContext);
    // Cancel leaves both the settings file and the state unchanged.
    if (settings.exec() != QDialog::Accepted) return;
    const std::string top = settings.TakeTop();
    IniFile ini(ProgramSettingsPath(st));
    // The search root is stored under section TREES, keyed by tree name; the attribute's text goes
    // under a section named after the tree.
    ini.WriteString("TREES", st.TreeName, top);
    ini.WriteString(st.TreeName, "Attribute", settings.edit2->currentText().toStdString());
    st.SearchRoot = top;
    // Only OK changes the attribute that stores the queries.
    st.QueryAttrIndex = settings.edit2->currentIndex();
  });
}

// Routes plain messages through the program's shared Messages, the same channel the handlers use.
void TForm1::ShowMessage(const std::string& text) { program.messages.ShowMessage(text); }
