/*
 * Implements connecting to directory trees. ConnectTree gives each tree in TTrees2's TreeObjs a
 * context, with a login when the tree is not connected yet. TTrees2 lists the trees with check
 * boxes and adds one through TTreesForm. TTreesForm lists the known trees after a short timer
 * delay and takes extra names or server addresses from an input box.
 */
#include "desktop/TreeDialogs.h"

#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "desktop/Handlers.h"
#include "desktop/LoginDialog.h"
#include "desktop/TarnelProgram.h"
#include "directory/ConnectedTrees.h"
#include "directory/NWBase.h"
#include "ui_ConnectedTreesDialog.h"
#include "ui_TreeListDialog.h"

namespace {

bool IsAddress(const std::string& text) { return text.find_first_not_of("0123456789.") == std::string::npos; }

// Formats the 32 bits as eight upper-case hex digits; -1 becomes "FFFFFFFF".
std::string Hex8(int32_t code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(code));
  return text;
}

}  // namespace

// The treeobj owns its context and frees it when it is destroyed.
treeobj::~treeobj() { DirContextFree(Context); }

bool ConnectTree(TarnelProgram& program, TDirContext Ctx, const std::string& TreeName) {
  StringList trees = GetConnectedTrees(Ctx);
  StringList& objs = program.Trees2->TreeObjs;
  // A tree that is not connected gets a duplicate of Ctx switched to that tree; the duplicate is
  // freed on every path that does not hand it to a treeobj.
  if (!trees.Contains(TreeName)) {
    TDirContext fresh = 0;
    DirContextDuplicate(Ctx, &fresh);
    // A login on a context that stayed on the old tree would be a login to that tree.
    if (const int32_t switched = SetContextTree(fresh, TreeName, false); switched != 0) {
      DirContextFree(fresh);
      throw DirError(switched);
    }
    TLoginForm& login = *program.LoginForm;
    login.SetContext(fresh);
    if (login.exec() != QDialog::Accepted) {
      DirContextFree(fresh);
      return false;
    }
    objs.Add(TreeName, std::make_unique<treeobj>(fresh, login.UserName()));
    return true;
  }
  // A connected tree gets a new context only when TreeObjs has none for it yet, and an empty user
  // name because no login took place.
  if (!objs.Contains(TreeName)) {
    bool ok = false;
    TDirContext fresh = CreateContext(false, false, ok);
    SetContextTree(fresh, TreeName, false);
    objs.Add(TreeName, std::make_unique<treeobj>(fresh, ""));
  }
  return true;
}

// ---- TTrees2 -----------------------------------------------------------------

TTrees2::TTrees2(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TTrees2>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  CheckListBox1 = ui->CheckListBox1;
  connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TTrees2::BitBtn2Click);
  // Every change of an item, the tick included, reaches CheckListBox1ClickCheck with that item's
  // row.
  connect(CheckListBox1, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { CheckListBox1ClickCheck(CheckListBox1->row(item)); });
}

TTrees2::~TTrees2() = default;

void TTrees2::SetContext(TDirContext Ctx) { Context = Ctx; }

void TTrees2::SetSingleCheck(bool B) { SingleCheck = B; }

void TTrees2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ByWindowSystem(event)) return;
  if (Context == kUnsetContext)
    program.messages.ShowMessage("Internal error, in Show Trees, please contact Corvane!");
}

// Escape and the close path never end this dialog; only BitBtn1's accept does.
void TTrees2::reject() {}

void TTrees2::CheckListBox1ClickCheck(int row) {
  // Works only in single-check mode and only when a row becomes ticked; unticking leaves the other
  // rows alone.
  if (!SingleCheck || row < 0 || CheckListBox1->item(row)->checkState() != Qt::Checked) return;
  // Blocked so that unticking the other rows does not re-enter this handler.
  QSignalBlocker quiet(CheckListBox1);
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    if (i != row) CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  }
  CheckListBox1->setCurrentRow(row);
}

void TTrees2::BitBtn2Click() {
  RunHandler(program.messages, [this] {
    TTreesForm& list = *program.TreesForm;
    list.Context = Context;
    if (list.exec() != QDialog::Accepted) return;
    // A cancelled list or a failed login adds nothing to the check list.
    if (!ConnectTree(program, Context, list.TreeName)) return;
    // Added ticked, the others left as they are.
    QSignalBlocker quiet(CheckListBox1);
    auto* item = new QListWidgetItem(QString::fromStdString(list.TreeName), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  });
}

// ---- TTreesForm --------------------------------------------------------------

TTreesForm::TTreesForm(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TTreesForm>()) {
  ui->setupUi(this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The 50 ms delay lets "Please wait" be drawn before ListTrees blocks the dialog.
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, &TTreesForm::Timer1Timer);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TTreesForm::BitBtn2Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BitBtn3, &QPushButton::clicked, this, &TTreesForm::BitBtn3Click);
}

TTreesForm::~TTreesForm() = default;

// The scan runs once per showing, not on every activation: a line added with
// "Add" stays while the dialog is open, also after the input box closed.
void TTreesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ByWindowSystem(event)) return;
  if (Context == kUnsetContext) program.messages.ShowMessage("Internal error, please contact Corvane!!!");
  ui->Lb->clear();
  ui->Lb->addItem("Please wait");
  Timer1->start();
}

void TTreesForm::Timer1Timer() {
  // Stopped first, so the scan runs once per showing.
  Timer1->stop();
  ui->Lb->clear();
  RunHandler(program.messages, [this] {
    StringList trees = ListTrees(Context);
    for (size_t i = 0; i < trees.Count(); ++i) ui->Lb->addItem(QString::fromStdString(trees[i]));
  });
}

void TTreesForm::BitBtn3Click() {
  std::string answer;
  if (!program.messages.InputQuery("New Tree", "Enter Treename or IP-address", answer) || answer.empty())
    return;
  if (IsAddress(answer)) {
    AddServerTree(answer);
    return;
  }
  // A name is added as typed, passed through UpperAscii; an address is resolved to its tree name
  // instead.
  ui->Lb->addItem(QString::fromStdString(UpperAscii(answer)));
}

void TTreesForm::AddServerTree(const std::string& address) {
  BusyCursor busy;
  TConnHandle conn = 0;
  const int32_t opened = ConnOpenByAddress(address.c_str(), 0, &conn);
  // An already existing connection is used as it is; any other error is shown in hex and adds
  // nothing.
  if (opened != 0 && opened != DERR_CONN_EXISTS) {
    program.messages.ShowMessage("Server not found (" + Hex8(opened) + ")");
    return;
  }
  // The buffer is zeroed and is one byte longer than the 100 bytes requested.
  char tree[101] = {};
  if (ConnGetInfo(conn, 4, 100, tree) == 0) {
    std::string name(tree);
    // Underscores are removed: "corp_tree" becomes "corptree" before UpperAscii.
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    ui->Lb->addItem(QString::fromStdString(UpperAscii(name)));
  }
  // Only a connection opened here is closed; nothing else uses it.
  if (opened == 0) ConnClose(conn);
}

void TTreesForm::BitBtn2Click() {
  QListWidgetItem* line = ui->Lb->currentItem();
  // Without a selected line, the tree chosen at the previous OK is kept.
  const std::string chosen = line && line->isSelected() ? line->text().toStdString() : TreeName;
  // No tree chosen yet: an empty name is never handed on to log in to.
  if (chosen.empty()) return;
  TreeName = chosen;
  accept();
}
