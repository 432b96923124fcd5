// TForm1's lower half: the member list with Execute and Update group, and
// the Exclude and Static pages with their Add, Delete, Save and Reload.
#include <QProgressBar>
#include <algorithm>
#include <optional>

#include "desktop/Handlers.h"
#include "desktop/MainWindow.h"
#include "desktop/MemberList.h"
#include "desktop/ObjectPicker.h"
#include "desktop/TarnelProgram.h"
#include "engine/GroupMembers.h"
#include "engine/MemberChanges.h"
#include "ui_MainWindow.h"

namespace {

/// The progress bar back at 0 however the walk ends.
class ProgressReset {
 public:
  explicit ProgressReset(QProgressBar* bar) : bar_(bar) {}
  ~ProgressReset() { bar_->setValue(0); }
  ProgressReset(const ProgressReset&) = delete;
  ProgressReset& operator=(const ProgressReset&) = delete;

 private:
  QProgressBar* bar_;
};

}  // namespace

// Member pointers that pick one page's list widget in the ui, the EngineState string naming its
// attribute, and the page's Save button; ListPageClick applies them to *ui and program.state, so
// one handler serves both pages.
struct ListPageRow {
  QListWidget* Ui::TForm1::*List;
  std::string EngineState::*Attr;
  QPushButton* Ui::TForm1::*Save;
};

namespace {

// Exclude page: list exclclb, attribute ExcludeAttr, Save button BitBtn8, which BitBtn2Click
// checks before updating the group.
constexpr ListPageRow kExcludePage{&Ui::TForm1::exclclb, &EngineState::ExcludeAttr, &Ui::TForm1::BitBtn8};
// Static page: list inclclb, attribute IncludeAttr, Save button BitBtn12, which BitBtn2Click also
// checks.
constexpr ListPageRow kStaticPage{&Ui::TForm1::inclclb, &EngineState::IncludeAttr, &Ui::TForm1::BitBtn12};

}  // namespace

void TForm1::ConnectLists() {
  SetUpMemberList(ui->clb);
  // A maximum of 0 would make Qt's bar a busy indicator: an empty walk shows 0 of 1.
  ui->sbar->setRange(0, 1);
  ui->sbar->setValue(0);
  // The eight list-page buttons, each wired to its own click handler by the loop below.
  const struct {
    QPushButton* button;
    void (TForm1::*handler)();
  } buttons[] = {
      {ui->BitBtn5, &TForm1::BitBtn5Click},   {ui->BitBtn6, &TForm1::BitBtn6Click},
      {ui->BitBtn7, &TForm1::BitBtn7Click},   {ui->BitBtn8, &TForm1::BitBtn8Click},
      {ui->BitBtn9, &TForm1::BitBtn9Click},   {ui->BitBtn10, &TForm1::BitBtn10Click},
      {ui->BitBtn11, &TForm1::BitBtn11Click}, {ui->BitBtn12, &TForm1::BitBtn12Click},
  };
  for (const auto& b : buttons) connect(b.button, &QPushButton::clicked, this, b.handler);
}

// ---- Execute and Update group ---------------------------------------------------------

void TForm1::BitBtn1Click() {
  // While BitBtn3 is enabled the query has not been saved, and the group is not marked.
  if (ui->BitBtn3->isEnabled()) {
    ShowMessage("Query not saved!");
    return;
  }
  // BusyCursor lives only while ExecuteQueries runs inside RunHandler.
  RunHandler(program.messages, [this] {
    BusyCursor busy;
    ExecuteQueries();
  });
}

void TForm1::ExecuteQueries() {
  EngineState& st = program.state;
  // AddMode comes from RadioButton1. Includes and Excludes are set only when their check boxes are
  // ticked, each pairing the group with the attribute that holds that list.
  GroupMarking marking;
  marking.Group = GroupName();
  marking.Run.Variant = kEditorQueries;
  marking.AddMode = ui->RadioButton1->isChecked();
  if (ui->CheckBox2->isChecked()) marking.Includes = ListSource{marking.Group, st.IncludeAttr};
  if (ui->CheckBox1->isChecked()) marking.Excludes = ListSource{marking.Group, st.ExcludeAttr};
  filterCaret = -1;
  // When no list comes back, clb keeps its rows; otherwise its rows are replaced by the marked
  // entries.
  const std::optional<StringList> marked = MarkGroupMembers(st, *this, marking);
  if (marked) FillMemberList(ui->clb, *marked);
}

// Empties clb and enables Update (BitBtn2). UpdateGroup disables Update again when it starts.
void TForm1::QueriesFound() {
  ui->BitBtn2->setEnabled(true);
  ui->clb->clear();
}

// The checks run in order (query, excludes, includes), and only the first unsaved one is shown.
// The group is updated only when none is unsaved.
void TForm1::BitBtn2Click() {
  if (ui->BitBtn3->isEnabled()) {
    ShowMessage("Query not saved. Please save query now");
  } else if (ui->BitBtn8->isEnabled()) {
    ShowMessage("Excludes not saved. Please save first");
  } else if (ui->BitBtn12->isEnabled()) {
    ShowMessage("Includes not saved. Please save first");
  } else {
    RunHandler(program.messages, [this] { UpdateGroup(); });
  }
}

void TForm1::UpdateGroup() {
  BusyCursor busy;
  ProgressReset reset(ui->sbar);
  // The maximum is at least 1, as in ConnectLists. Each callback adds 1, so 5 rows go from 0 to 5,
  // and an empty list stays at 0 of 1.
  ui->sbar->setRange(0, std::max(1, ui->clb->count()));
  ui->sbar->setValue(0);
  const std::string group = GroupName();
  // Update is disabled before the changes are applied, so it stays off even when
  // ApplyMemberChanges throws.
  ui->BitBtn2->setEnabled(false);
  const StringList entries = MemberListEntries(ui->clb);
  ApplyMemberChanges(program.state, entries, group, false,
                     [this](const std::string&, MemberMarker) { ui->sbar->setValue(ui->sbar->value() + 1); });
}

// ---- the Exclude and Static pages -------------------------------------------------------

void TForm1::PickObjectInto(QListWidget* List) {
  // The picker is the program's shared TcForm. Clearing the filter drops the tree unless All is
  // ticked, and SetAllLeafs(true) drops it when leaf mode was off. Only User and Workstation
  // objects pass the filter.
  TcForm& picker = *program.cForm;
  picker.ClearClassFilter();
  picker.SetAllLeafs(true);
  picker.AddClassFilter("User");
  picker.AddClassFilter("Workstation");
  // A cancel, or a picker without a context (exec then returns kPickerNoContext without showing),
  // adds nothing.
  if (picker.exec() != QDialog::Accepted) return;
  // FSelected is the picked node's name, with a leading "." removed by the picker's OK.
  AddToCheckList(List, picker.FSelected);
}

void TForm1::DeleteCheckedItems(QListWidget* List) { DeleteTickedEntries(List); }

// Every entry's text is saved, ticked or not.
void TForm1::SaveListToAttribute(QListWidget* List, const std::string& AttrName) {
  ::SaveListToAttribute(program.state, GroupName(), CheckListTexts(List), AttrName);
}

void TForm1::LoadListFromAttribute(QListWidget* List, const std::string& AttrName) {
  // Cleared first, so a load that throws leaves an empty list rather than the old entries.
  List->clear();
  StringList values;
  ::LoadListFromAttribute(program.state, GroupName(), values, AttrName);
  FillCheckList(List, values);
}

void TForm1::ListPageClick(const ListPageRow& page, ListStep step) {
  RunHandler(program.messages, [&] {
    QListWidget* list = (*ui).*page.List;
    // A reference into program.state, so the attribute name is read when the click happens.
    const std::string& attr = program.state.*page.Attr;
    switch (step) {
      case ListStep::Add:
        PickObjectInto(list);
        break;
      case ListStep::Delete:
        DeleteCheckedItems(list);
        break;
      case ListStep::Save:
        SaveListToAttribute(list, attr);
        break;
      case ListStep::Reload:
        LoadListFromAttribute(list, attr);
        break;
    }
    // Add and Delete count as a change whatever they changed.
    ((*ui).*page.Save)->setEnabled(step == ListStep::Add || step == ListStep::Delete);
  });
}

void TForm1::BitBtn5Click() { ListPageClick(kExcludePage, ListStep::Add); }
void TForm1::BitBtn6Click() { ListPageClick(kExcludePage, ListStep::Delete); }
void TForm1::BitBtn8Click() { ListPageClick(kExcludePage, ListStep::Save); }
void TForm1::BitBtn7Click() { ListPageClick(kExcludePage, ListStep::Reload); }
void TForm1::BitBtn9Click() { ListPageClick(kStaticPage, ListStep::Add); }
void TForm1::BitBtn10Click() { ListPageClick(kStaticPage, ListStep::Delete); }
void TForm1::BitBtn12Click() { ListPageClick(kStaticPage, ListStep::Save); }
void TForm1::BitBtn11Click() { ListPageClick(kStaticPage, ListStep::Reload); }
