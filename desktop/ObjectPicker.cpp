/*
 * Runs the object picker TcForm, whose tree TV2 is read from the directory one level per
 * expansion. Callers set the context, leaf mode and class filter before exec. Each show starts a
 * one-shot 50 ms timer that loads the icon strip, plants a [ROOT] node when the tree is empty and
 * walks to FSelected. Expanding a node lists its subordinates (filtered by class unless All is
 * ticked), and collapsing deletes the children again, forgetting FSelectedNode when it goes with
 * them. OK accepts only a node whose base class passes the filter; Cancel and Esc end the dialog
 * with result 2.
 */
#include "desktop/ObjectPicker.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <fstream>

#include "desktop/Handlers.h"
#include "desktop/PickerNode.h"
#include "desktop/TarnelProgram.h"
#include "directory/Corv.h"
#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"
#include "platform/os/Files.h"
#include "ui_ObjectPicker.h"

namespace {

/// Pauses a widget's redraw while alive.
class RedrawPause {
 public:
  explicit RedrawPause(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
  ~RedrawPause() { w_->setUpdatesEnabled(was_); }
  RedrawPause(const RedrawPause&) = delete;
  RedrawPause& operator=(const RedrawPause&) = delete;

 private:
  QWidget* w_;
  bool was_;
};

// The item itself counts as within its branch.
bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* branch) {
  for (const QTreeWidgetItem* p = item; p; p = p->parent()) {
    if (p == branch) return true;
  }
  return false;
}

/// The last child of node whose text is text, with case; null when none.
PickerNode* LastChildNamed(PickerNode* node, const std::string& text) {
  const QString wanted = QString::fromStdString(text);
  for (int i = node->childCount() - 1; i >= 0; --i) {
    if (node->child(i)->text(0) == wanted) return static_cast<PickerNode*>(node->child(i));
  }
  return nullptr;
}

}  // namespace

// Appends the text and a CR LF to testnoc.log in the working directory. Failing to open or write
// throws FileError, which stops InitIcons before the icons load.
void WriteTestLog(const std::string& text) {
  std::ofstream log("testnoc.log", std::ios::binary | std::ios::app);
  if (!log) throw FileError("Cannot open file \"testnoc.log\"");
  log << text << "\r\n";
  if (!log.flush()) throw FileError("Cannot write file \"testnoc.log\"");
}

TcForm::TcForm(TarnelProgram& p, QWidget* owner)
    : QDialog(owner), program(p), ui(std::make_unique<Ui::TcForm>()) {
  ui->setupUi(this);
  // The All check box is visible only in all-leafs mode.
  ui->All->setVisible(FAllLeafs);
  ui->BitBtn5->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  // Started by showEvent. Timer1Timer stops it at once, so it fires once per show.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, &TcForm::Timer1Timer);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TcForm::BitBtn2Click);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TcForm::BitBtn1Click);
  // Expansion runs inside RunHandler because TV2Expanding rethrows store failures.
  connect(ui->TV2, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* n) { RunHandler(program.messages, [&] { TV2Expanding(n); }); });
  connect(ui->TV2, &QTreeWidget::itemCollapsed, this, &TcForm::TV2Collapsing);
  ConnectFind();
}

TcForm::~TcForm() = default;

void TcForm::ClearTree() {
  ui->TV2->clear();
  FRootNode = nullptr;
  FSelectedNode = nullptr;
}

// Clears the pointer when the selected node is the given item or lies below it, before that branch
// is deleted.
void TcForm::Forget(QTreeWidgetItem* gone) {
  if (FSelectedNode && IsWithin(FSelectedNode, gone)) FSelectedNode = nullptr;
}

// The tree is dropped only for a new tree name; a new context on the same tree keeps the nodes
// read so far.
void TcForm::SetContext(TDirContext Ctx) {
  std::string tree = GetTreeName(Ctx);
  if (tree != FTreeName) ClearTree();
  FContext = Ctx;
  FContextSet = true;
  FTreeName = tree;
}

// The listing depends on FAllLeafs, so changing the mode drops the tree.
void TcForm::SetAllLeafs(bool B) {
  if (B == FAllLeafs) return;
  ui->All->setVisible(B);
  ClearTree();
  FAllLeafs = B;
}

void TcForm::SetSelected(const std::string& S) { FSelected = S; }

void TcForm::ClearClassFilter() {
  FClassFilter.Clear();
  // With All ticked the filter is not applied when listing, so the tree read so far stays valid.
  if (!ui->All->isChecked()) {
    RedrawPause pause(ui->TV2);
    ClearTree();
  }
}

void TcForm::AddClassFilter(const std::string& ClassName) { FClassFilter.Add(ClassName); }

// No duplicates, and the list is sorted again after each add. hideEvent empties it, so callers add
// classes before each exec.
void TcForm::AddCreatableClass(const std::string& ClassName) {
  if (!FCreatable.Contains(ClassName)) FCreatable.Add(ClassName);
  FCreatable.Sort();
}

// Without a prior SetContext the dialog is not shown and kPickerNoContext is both the result and
// the return value.
int TcForm::exec() {
  ui->lv->hide();
  if (!FContextSet) {
    program.messages.ShowMessage("Internal Error, context Handle not set");
    setResult(kPickerNoContext);
    return kPickerNoContext;
  }
  return QDialog::exec();
}

void TcForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (ByWindowSystem(event)) return;
  setWindowTitle(QString::fromStdString(FTreeName) + ": " + windowTitle());
  // The placeholder makes the tree non-empty while the timer is pending; Timer1Timer replaces it
  // because the tree then has fewer than 2 nodes.
  if (ui->TV2->topLevelItemCount() == 0) ui->TV2->addTopLevelItem(new PickerNode("Please wait"));
  ui->TV2->setFocus();
  FClassFilter.Sort();
  ui->BitBtn5->setVisible(!FCreatable.Empty());
  Timer1->start();
}

void TcForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (ByWindowSystem(event)) return;
  FCreatable.Clear();
  setWindowTitle("");
}

// Esc and the close box end with 2, the same result as Cancel (BitBtn1).
void TcForm::reject() { done(2); }

// Counts every node at every level, expanded or not, with an explicit stack.
int TcForm::TreeNodeCount() const {
  int count = 0;
  std::vector<const QTreeWidgetItem*> open;
  for (int i = 0; i < ui->TV2->topLevelItemCount(); ++i) open.push_back(ui->TV2->topLevelItem(i));
  while (!open.empty()) {
    const QTreeWidgetItem* n = open.back();
    open.pop_back();
    ++count;
    for (int i = 0; i < n->childCount(); ++i) open.push_back(n->child(i));
  }
  return count;
}

void TcForm::Timer1Timer() {
  BusyCursor busy;
  Timer1->stop();
  RunHandler(program.messages, [this] {
    InitIcons();
    // When the icon strip failed, the program has been ended and no tree is built.
    if (program.Ended()) return;
    // Fewer than 2 nodes means an empty tree, the "Please wait" placeholder or a lone collapsed
    // node; each is replaced by a fresh [ROOT].
    if (TreeNodeCount() < 2) {
      ClearTree();
      auto* root = new PickerNode("[ROOT]");
      root->SetHasChildren(true);
      root->SetImageIndex(IconIndexForClass("tree root"), IL2);
      ui->TV2->addTopLevelItem(root);
      FRootNode = root;
    }
    if (!FSelected.empty()) SelectDN(FSelected, nullptr);
  });
}

// Reads the children directly, then expands with TV2's signals blocked, so itemExpanded does not
// run the read again. A throw here reaches the caller.
void TcForm::ExpandNode(PickerNode* node) {
  if (node->isExpanded()) return;
  TV2Expanding(node);
  QSignalBlocker quiet(ui->TV2);
  node->setExpanded(true);
}

// Only the User, Person and Organizational Person icons get variants. For example, User with
// "Object Class" values containing posixAccount and apple-user gives
// IconIndexForClass("User-apple"); without apple-user it gives "User-posixAccount".
int TcForm::IconForEntry(const std::string& name, const std::string& baseClass) {
  int icon = IconIndexForClass(baseClass);
  if (icon < 0 || (icon != UserIcon && icon != PersonIcon && icon != OrgPersonIcon)) return icon;
  StringList classes = ReadAttrValues(FContext, name, "Object Class", ';');
  if (!classes.Contains("posixAccount")) return icon;
  return IconIndexForClass(baseClass + (classes.Contains("apple-user") ? "-apple" : "-posixAccount"));
}

bool TcForm::AddListedEntry(PickerNode* node, const std::string& name, const std::string& baseClass,
                            uint32_t subordinates) {
  // The child is added even when its class has no icon; it then gets no icon or marker and does
  // not count as shown.
  auto* child = new PickerNode(QString::fromStdString(NameComponent(name, 0)));
  node->addChild(child);
  if (IconIndexForClass(baseClass) < 0) return false;
  child->SetHasChildren(subordinates > 0);
  child->SetImageIndex(IconForEntry(name, baseClass), IL2);
  return true;
}

void TcForm::TV2Expanding(QTreeWidgetItem* item) {
  auto* node = static_cast<PickerNode*>(item);
  // Children are read only once per expansion.
  if (node->childCount() > 0) return;  // read already; a collapse drops the children
  StringList list;
  try {
    list = ListSubordinates(FContext, NodeToName(node), true, FAllLeafs);
  } catch (const DirError& e) {
    // A damaged or unreadable store is said: an empty container would hide it.
    if (IsStoreFailure(e.Code())) throw;
    return;  // no children; the marker stays, a later expansion tries again
  } catch (const std::exception&) {
    return;
  }
  if (list.Empty()) {
    node->SetHasChildren(false);
    return;
  }
  {
    RedrawPause pause(ui->TV2);
    // Containers always pass the filter, so the user can descend through them to objects of the
    // filtered classes.
    const bool filtering = !FClassFilter.Empty() && !ui->All->isChecked();
    bool shown = false;
    for (size_t i = 0; i < list.Count(); ++i) {
      const auto* entry = list.ObjectAs<hobject>(i);
      const std::string baseClass = entry ? entry->BaseClass : std::string();
      if (filtering && !IsContainer(FContext, list[i]) && !FClassFilter.Contains(baseClass)) continue;
      if (AddListedEntry(node, list[i], baseClass, entry ? entry->SubordinateCount : 0)) shown = true;
    }
    // The node keeps its marker only when at least one child with a known icon was added.
    node->SetHasChildren(shown);
  }
  // Sorts every level of the tree by the first column.
  ui->TV2->sortItems(0, Qt::AscendingOrder);
}

void TcForm::TV2Collapsing(QTreeWidgetItem* item) {
  auto* node = static_cast<PickerNode*>(item);
  for (int i = 0; i < node->childCount(); ++i) Forget(node->child(i));
  qDeleteAll(node->takeChildren());
  // The marker stays so the node can be expanded again, which reads the children afresh.
  node->SetHasChildren(true);
}

void TcForm::SelectDN(const std::string& DN, PickerNode* Node) {
  RedrawPause pause(ui->TV2);
  FindNodeByDN(DN, Node);
}

void TcForm::FindNodeByDN(const std::string& DN, PickerNode* Node) {
  if (!Node) {
    if (FRootNode) FindNodeByDN(DN, FRootNode);
    return;
  }
  // The name is walked from its rightmost part toward the leaf. For "a.b.c", the child "c" of Node
  // is found and the walk goes on with "a.b" under it. A missing part ends the walk silently, and
  // among equal names the last child wins.
  size_t p = DN.rfind('.');
  ExpandNode(Node);
  if (p != std::string::npos) {
    PickerNode* child = LastChildNamed(Node, DN.substr(p + 1, 255));
    if (child) FindNodeByDN(DN.substr(0, p), child);
    return;
  }
  PickerNode* leaf = LastChildNamed(Node, DN);
  if (!leaf) return;
  // The found node is focused, scrolled to the top and made current; it is not accepted.
  ui->TV2->setFocus();
  ui->TV2->scrollToItem(leaf, QAbstractItemView::PositionAtTop);
  ui->TV2->setCurrentItem(leaf);
}

void TcForm::BitBtn2Click() {
  // The result is 0 before any check, so a refused or empty OK leaves it at 0.
  setResult(0);
  QTreeWidgetItem* current = ui->TV2->currentItem();
  if (!current || !current->isSelected()) return;
  RunHandler(program.messages, [&] {
    FSelectedNode = static_cast<PickerNode*>(current);
    FSelected = NodeToName(FSelectedNode);
    // A leading "." of the node's name is removed.
    if (!FSelected.empty() && FSelected[0] == '.') FSelected.erase(0, 1);
    if (!FClassFilter.Empty()) {
      FClassFilter.Sort();
      // A class outside the filter gives two beeps and keeps the dialog open, though FSelected and
      // FSelectedNode already hold the refused node.
      if (!FClassFilter.Contains(NodeBaseClass(FContext, FSelectedNode))) {
        program.messages.Beep();
        program.messages.Beep();
        return;
      }
    }
    done(QDialog::Accepted);
  });
}

void TcForm::BitBtn1Click() { done(2); }

void TcForm::InitIcons() {
  // Icons are marked loaded only after a full success, so a failed load is tried again on the next
  // show.
  if (FIconsLoaded) return;
  WriteTestLog("Start init icons");
  LoadObjectIcons();
  if (program.Ended()) return;
  WriteTestLog("Find the special icons");
  UserIcon = IconIndexForClass("User");
  PersonIcon = IconIndexForClass("Person");
  OrgPersonIcon = IconIndexForClass("Organizational Person");
  FIconsLoaded = true;
}

void TcForm::LoadObjectIcons() {
  IL2.Clear();
  std::vector<uint8_t> stream;
  int32_t code = GetIconsImage(stream);
  // A non-zero code is shown and the program is ended with IL2 left empty; InitIcons then returns
  // on program.Ended().
  if (code != 0) {
    program.messages.ShowMessage("Error....." + std::to_string(code));
    program.EndProgram();
    return;
  }
  QImage strip;
  // The stream is read as BMP data and added to IL2 as one strip.
  strip.loadFromData(stream.data(), static_cast<int>(stream.size()), "BMP");
  IL2.AddStrip(strip);
}
