// TForm1's group row and query editor: the group choice, the moves of a
// query between Queries and the editor fields, the unsaved-data model of the
// three Save buttons, and the engine's hooks into the editor.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <algorithm>

#include "desktop/Handlers.h"
#include "desktop/MainWindow.h"
#include "desktop/MemberList.h"
#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "desktop/TarnelProgram.h"
#include "directory/NWHelper3.h"
#include "engine/MemberChanges.h"
#include "engine/Settings.h"
#include "engine/StoredQueries.h"
#include "ui_MainWindow.h"

namespace {

const char* const kUnsavedQuestion = "There unsaved data (query, excludes or includes), ignore changes?";

// Only a change moves the caret: the same text keeps it where it is.
void SetFieldText(QLineEdit* field, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (field->text() != t) field->setText(t);
}

int BlanksBefore(const StringList& queries, int index) {
  int blanks = 0;
  for (int i = 0; i < index && i < static_cast<int>(queries.Count()); ++i) blanks += IsBlankQuery(queries[i]);
  return blanks;
}

}  // namespace

void TForm1::ConnectEditor() {
  ui->cbox->addItems({"base", "one", "sub"});
  ui->cbox->setCurrentIndex(-1);
  ui->cbox->setEditText("-");
  ui->ComboBox1->addItem("Query 1");
  Edit1Image = ui->Edit1->addAction(QIcon(), QLineEdit::LeadingPosition);
  SetGroupImage(1);
  SetPictures();
  SetHelpTexts();
  MakeSaveTheDefaultButton();
  // The context field keeps every text in lower case.
  connect(ui->edit3, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t != t.toLower()) ui->edit3->setText(t.toLower());
  });

  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(ui->ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
  connect(ui->BitBtn13, &QPushButton::clicked, this, &TForm1::BitBtn13Click);
  connect(ui->BitBtn14, &QPushButton::clicked, this, &TForm1::BitBtn14Click);
  connect(ui->BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(ui->BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  // The scope box counts only what the user chooses or types.
  connect(ui->cbox, &QComboBox::activated, this, &TForm1::cboxChange);
  connect(ui->cbox->lineEdit(), &QLineEdit::textEdited, this, &TForm1::cboxChange);
  // The boxes and radio buttons run their handlers also when the program
  // sets them from stored option bits.
  connect(ui->xchain, &QCheckBox::toggled, this, &TForm1::cboxChange);
  connect(ui->CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(ui->CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
  for (QRadioButton* r : {ui->RadioButton1, ui->RadioButton2}) {
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RadioButton1Click();
    });
  }
  connect(ui->edit3a, &QLineEdit::textChanged, this, &TForm1::edit3aChange);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  ConnectLists();
}

void TForm1::SetGroupImage(int index) {
  ui->Edit1->setProperty("ImageIndex", index);
  const int icon = IconIndexForClass(index == 0 ? "Group" : "Workstation Group");
  Edit1Image->setIcon(program.cForm ? program.cForm->IL2.Icon(icon) : QIcon());
}

std::string TForm1::GroupName() const { return ui->Edit1->text().toStdString(); }

// ---- the window's keys ------------------------------------------------------------

namespace {

bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

}  // namespace

void TForm1::MakeSaveTheDefaultButton() {
  // None of the editor's fields uses Enter itself; its buttons keep theirs.
  for (QWidget* field : ui->Panel6->findChildren<QWidget*>()) {
    if (qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field) || qobject_cast<QCheckBox*>(field))
      field->installEventFilter(this);
  }
  ui->BitBtn4->installEventFilter(this);
  ui->BitBtn7->installEventFilter(this);
}

QPushButton* TForm1::ReloadForAltR() const {
  const QWidget* focus = QApplication::focusWidget();
  if (ui->pc->currentWidget() == ui->TabSheet2 && !(focus && ui->Panel6->isAncestorOf(focus)))
    return ui->BitBtn7;
  return ui->BitBtn4;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnter(event) && ui->BitBtn3->isEnabled()) {
    ui->BitBtn3->click();
    return true;
  }
  // Qt only moves the focus between buttons that share their key; here the
  // key presses the Reload of the part of the window in use.
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous() &&
      (watched == ui->BitBtn4 || watched == ui->BitBtn7)) {
    ReloadForAltR()->animateClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the unsaved-data model ---------------------------------------------------------

Answer TForm1::UnsavedDataQuestion() {
  if (!ui->BitBtn8->isEnabled() && !ui->BitBtn12->isEnabled() && !ui->BitBtn3->isEnabled())
    return Answer::Yes;
  return program.messages.Confirm(kUnsavedQuestion);
}

void TForm1::FormCloseQuery(bool& CanClose) { CanClose = UnsavedDataQuestion() == Answer::Yes; }

void TForm1::ForgetGroup() { EnableGroupControls(false); }

// Everything that acts on the group in the group field: the editor, Execute,
// Add and Sync (they mark the query unsaved) and the list pages' Add, Delete
// and Reload. The Save buttons stay the record of what is unsaved.
void TForm1::EnableGroupControls(bool on) {
  const std::initializer_list<QWidget*> controls = {
      ui->Panel6,  ui->BitBtn1, ui->RadioButton1, ui->RadioButton2, ui->BitBtn5,
      ui->BitBtn6, ui->BitBtn7, ui->BitBtn9,      ui->BitBtn10,     ui->BitBtn11};
  for (QWidget* w : controls) w->setEnabled(on);
  // Only an Execute on the loaded group enables Update group.
  if (!on) ui->BitBtn2->setEnabled(false);
}

// ---- moving a query between Queries and the editor ----------------------------------

void TForm1::BuildQueryUrl() {
  ::BuildQueryUrl(*this, ui->edit3->text().toStdString(), ui->cbox->currentText().toStdString(),
                  ui->edit3a->text().toStdString());
}

void TForm1::ShowQuery(int Index) {
  CurrentQuery = Index;
  std::string context, filter;
  int scope = 2;
  ParseQuery(program.state, Index, context, filter, scope, kEditorQueries);
  SetFieldText(ui->edit3, QString::fromStdString(context).toLower().toStdString());
  ui->cbox->setCurrentIndex(scope);
  ui->cbox->setEditText(ui->cbox->itemText(scope));
  SetFieldText(ui->edit3a, filter);
  BuildQueryUrl();
}

void TForm1::StoreQueryText(int Index) {
  StringList& queries = program.state.Queries;
  if (Index < 0 || Index >= static_cast<int>(queries.Count())) return;
  queries.SetText(static_cast<size_t>(Index), ui->Label8->text().toStdString());
}

void TForm1::SyncQueryCombo() {
  const int entries = static_cast<int>(program.state.Queries.Count());
  // Deleting the selected item leaves none selected, so the first is taken.
  if (ui->ComboBox1->currentIndex() >= entries) SelectQueryItem(-1);
  while (ui->ComboBox1->count() > entries) ui->ComboBox1->removeItem(ui->ComboBox1->count() - 1);
  for (int n = ui->ComboBox1->count() + 1; n <= entries; ++n)
    ui->ComboBox1->addItem(QString("Query %1").arg(n));
  if (ui->ComboBox1->currentIndex() < 0) SelectQueryItem(0);
}

void TForm1::SelectQueryItem(int index) {
  ComboBox1Tag = 1;
  ui->ComboBox1->setCurrentIndex(index);
  ComboBox1Tag = 0;
}

void TForm1::SelectQuery(int index) {
  ShowQuery(index);
  BuildQueryUrl();
  SelectQueryItem(index);
  // The parser asked for the caret before the failing query was shown.
  if (filterCaret >= 0) SetFilterCaret(filterCaret);
}

void TForm1::QueriesLoaded() { SyncQueryCombo(); }

void TForm1::SetFilterCaret(int pos) {
  filterCaret = pos;
  ui->edit3a->setFocus();
  ui->edit3a->setCursorPosition(pos);
}

void TForm1::ShowQueryFlags(int flags) {
  ui->RadioButton1->setChecked((flags & qfAddMode) != 0);
  ui->RadioButton2->setChecked((flags & qfAddMode) == 0);
  ui->CheckBox1->setChecked((flags & qfExcludes) != 0);
  ui->CheckBox2->setChecked((flags & qfIncludes) != 0);
  ui->xchain->setChecked((flags & qfXChain) != 0);
}

void TForm1::ShowQueryUrl(const std::string& url) { ui->Label8->setText(QString::fromStdString(url)); }

int TForm1::ShownQueryFlags() const {
  return QueryFlagsFrom(ui->RadioButton1->isChecked(), ui->CheckBox1->isChecked(), ui->CheckBox2->isChecked(),
                        ui->xchain->isChecked());
}

// ---- the group choice ---------------------------------------------------------------

void TForm1::Button1Click() {
  RunHandler(program.messages, [this] {
    if (UnsavedDataQuestion() == Answer::No) return;
    ui->BitBtn8->setEnabled(false);
    ui->BitBtn12->setEnabled(false);
    ui->BitBtn3->setEnabled(false);
    TcForm& picker = *program.cForm;
    picker.ClearClassFilter();
    picker.SetAllLeafs(true);
    for (const char* c : {"Group", "Workstation Group", "zenWorkstationGroup"}) picker.AddClassFilter(c);
    for (const char* c : {"Group", "zenWorkstationGroup", "Workstation Group"}) picker.AddCreatableClass(c);
    picker.SetSelected(GroupName());
    if (picker.exec() != QDialog::Accepted) return;
    ui->Edit1->setText(QString::fromStdString(picker.FSelected));
    BusyCursor busy;
    LoadGroup();
  });
}

void TForm1::LoadGroup() {
  EngineState& st = program.state;
  const std::string group = GroupName();
  // The marked list belongs to the group it was computed for, and a load that
  // fails leaves no group: nothing may write into the one now in the field.
  ForgetGroup();
  ui->clb->clear();
  const bool isGroup = ObjectClassOf(st.DSContext, group) == "Group";
  SetGroupImage(isGroup ? 0 : 1);
  st.MemberClass = isGroup ? "user" : "workstation";
  LoadQueries(st, *this, group, SelectedQueryAttr(st), kEditorQueries);
  ShowQuery(0);
  SelectQueryItem(0);
  // Read as the two list pages are: sorted, each entry 0, which is mmKeep here.
  StringList members;
  ::LoadListFromAttribute(st, group, members, "member");
  FillMemberList(ui->clb, members);
  LoadListFromAttribute(ui->exclclb, st.ExcludeAttr);
  LoadListFromAttribute(ui->inclclb, st.IncludeAttr);
  EnableGroupControls(true);
  ui->BitBtn3->setEnabled(false);
}

// ---- the query editor's handlers ----------------------------------------------------

void TForm1::Button5Click() {
  RunHandler(program.messages, [this] {
    EngineState& st = program.state;
    TcForm& picker = *program.cForm;
    picker.ClearClassFilter();
    picker.SetAllLeafs(false);
    picker.setWindowTitle("Select context");
    picker.SetContext(st.DSContext);
    if (picker.exec() != QDialog::Accepted) return;
    if (UpperAscii(picker.FSelected) == "[ROOT]") {
      ui->edit3->setText(QString::fromStdString("t=" + st.TreeName));
    } else {
      ui->edit3->setText(QString::fromStdString(NodeToTypedName(st.DSContext, picker.FSelectedNode)));
    }
    BuildQueryUrl();
    ui->BitBtn3->setEnabled(true);
  });
}

void TForm1::ComboBox1Change() {
  if (ComboBox1Tag != 0) return;
  StoreQueryText(CurrentQuery);
  edit3aTag = 1;
  ShowQuery(ui->ComboBox1->currentIndex());
  edit3aTag = 0;
  BuildQueryUrl();
}

void TForm1::BitBtn13Click() {
  StoreQueryText(CurrentQuery);
  program.state.Queries.Add("");
  SyncQueryCombo();
  SelectQueryItem(ui->ComboBox1->count() - 1);
  ShowQuery(ui->ComboBox1->currentIndex());
  ui->BitBtn3->setEnabled(true);
}

void TForm1::BitBtn14Click() {
  if (program.messages.Confirm("You sure you want to delete this query") != Answer::Yes) return;
  StringList& queries = program.state.Queries;
  const int selected = ui->ComboBox1->currentIndex();
  if (selected >= 0 && selected < static_cast<int>(queries.Count()))
    queries.Delete(static_cast<size_t>(selected));
  if (queries.Empty()) queries.Add("");
  if (CurrentQuery >= static_cast<int>(queries.Count())) CurrentQuery = 0;
  ShowQuery(CurrentQuery);
  SyncQueryCombo();
  BuildQueryUrl();
  ui->BitBtn3->setEnabled(true);
}

void TForm1::BitBtn3Click() {
  RunHandler(program.messages, [this] {
    EngineState& st = program.state;
    const int shown = ui->ComboBox1->currentIndex();
    StoreQueryText(shown);
    const int blanksBefore = BlanksBefore(st.Queries, shown);
    SaveQueries(st, GroupName(), SelectedQueryAttr(st), ShownQueryFlags());
    KeepSelectorInStep(shown, blanksBefore);
    ui->BitBtn3->setEnabled(false);
  });
}

void TForm1::KeepSelectorInStep(int shownIndex, int blanksBefore) {
  StringList& queries = program.state.Queries;
  if (static_cast<int>(queries.Count()) == ui->ComboBox1->count()) return;
  // The save dropped blank queries: the shown one (never blank, it holds
  // the URL label's text) moved up by the blanks before it.
  if (queries.Empty()) queries.Add("");
  const int index = std::min(std::max(0, shownIndex - blanksBefore), static_cast<int>(queries.Count()) - 1);
  SyncQueryCombo();
  SelectQueryItem(index);
  CurrentQuery = index;
}

void TForm1::BitBtn4Click() {
  RunHandler(program.messages, [this] {
    EngineState& st = program.state;
    LoadQueries(st, *this, GroupName(), SelectedQueryAttr(st), kEditorQueries);
    ShowQuery(0);
    SelectQueryItem(0);
    ui->BitBtn3->setEnabled(false);
  });
}

void TForm1::cboxChange() {
  BuildQueryUrl();
  ui->BitBtn3->setEnabled(true);
}

void TForm1::CheckBox1Click() {
  ui->pc->setTabVisible(ui->pc->indexOf(ui->TabSheet2), ui->CheckBox1->isChecked());
  BuildQueryUrl();
  ui->BitBtn3->setEnabled(true);
}

void TForm1::CheckBox2Click() {
  ui->pc->setTabVisible(ui->pc->indexOf(ui->TabSheet3), ui->CheckBox2->isChecked());
  BuildQueryUrl();
  ui->BitBtn3->setEnabled(true);
}

void TForm1::RadioButton1Click() { ui->BitBtn3->setEnabled(true); }

void TForm1::edit3aChange() {
  BuildQueryUrl();
  if (edit3aTag == 0) ui->BitBtn3->setEnabled(true);
}
