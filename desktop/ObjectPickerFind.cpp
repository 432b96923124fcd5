// TcForm's Find (the result list lv, Esc, Alt+Z) and Insert (the new-object
// button and the Insert key in the tree).
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include "desktop/Handlers.h"
#include "desktop/NewObjectDialog.h"
#include "desktop/ObjectPicker.h"
#include "desktop/PickerNode.h"
#include "desktop/TarnelProgram.h"
#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "directory/NWObjects.h"
#include "ui_ObjectPicker.h"

namespace {

/// The column of the result list leaves this much of the list's width free.
constexpr int kResultColumnMargin = 35;

/// The first child of node whose text is name, with case; null when none.
PickerNode* FirstChildNamed(QTreeWidgetItem* node, const std::string& name) {
  // Compares with QString equality, so the match is case-sensitive; when several children share
  // the text, the one with the lowest index wins.
  const QString wanted = QString::fromStdString(name);
  for (int i = 0; i < node->childCount(); ++i) {
    if (node->child(i)->text(0) == wanted) return static_cast<PickerNode*>(node->child(i));
  }
  return nullptr;
}

}  // namespace

// The header's last section must not stretch, or lvResize's column width would be overridden; the
// two event filters let eventFilter see the result list's resizes and the tree's key presses.
void TcForm::ConnectFind() {
  ui->lv->header()->setStretchLastSection(false);
  ui->lv->installEventFilter(this);
  ui->TV2->installEventFilter(this);
  connect(ui->BitBtn3, &QPushButton::clicked, this, &TcForm::BitBtn3Click);
  connect(ui->BitBtn5, &QPushButton::clicked, this, &TcForm::BitBtn5Click);
  connect(ui->lv, &QTreeWidget::itemSelectionChanged, this, &TcForm::lvSelectItem);
}

// Alt+Z acts only while the Find button is visible, so a hidden Find cannot be reached through the
// key.
void TcForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc only hides the result list: it never closes the picker.
    ui->lv->hide();
    setResult(0);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Z && (event->modifiers() & Qt::AltModifier) && ui->BitBtn3->isVisible()) {
    ui->BitBtn3->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Returning true consumes the Insert key, so the tree never handles it as well; a resize of the
// list is only observed and still passes on to the base class.
bool TcForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->lv && event->type() == QEvent::Resize) lvResize();
  if (watched == ui->TV2 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
    TV2KeyDown();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// With the list 300 pixels wide, the single column becomes 265 pixels wide.
void TcForm::lvResize() { ui->lv->setColumnWidth(0, ui->lv->width() - kResultColumnMargin); }

// ---- Find ---------------------------------------------------------------------------

void TcForm::BitBtn3Click() {
  // A cancelled input box ends here without a search; the search starts at "[root]", so it covers
  // the whole tree.
  std::string text;
  if (!program.messages.InputQuery("Find", "Entry the name of the object (no context)", text)) return;
  RunHandler(program.messages, [&] {
    StringList found;
    {
      // The busy cursor covers only the search and the selection of a single hit; the messages and
      // the result list below appear with the normal cursor back.
      BusyCursor busy;
      found = FindObjects(FContext, "[root]", text, FClassFilter, true);
      if (found.Count() == 1) SelectDN(found[0], nullptr);
    }
    if (found.Empty()) {
      program.messages.ShowMessage("No Objects found");
    } else if (found.Count() > 1) {
      ShowFound(found);
    }
  });
}

// Sorts the caller's list in place; the blocker stays active until the function returns, so
// clearing and refilling never reach lvSelectItem through itemSelectionChanged.
void TcForm::ShowFound(StringList& found) {
  found.Sort();
  QSignalBlocker quiet(ui->lv);
  ui->lv->clear();
  for (size_t i = 0; i < found.Count(); ++i)
    ui->lv->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(found[i])}));
  ui->lv->show();
  ui->lv->raise();
}

// The list is hidden before SelectDN runs, so a failing selection reported by RunHandler leaves
// the list closed.
void TcForm::lvSelectItem() {
  const QList<QTreeWidgetItem*> chosen = ui->lv->selectedItems();
  if (chosen.isEmpty()) return;
  ui->lv->hide();
  const std::string name = chosen.front()->text(0).toStdString();
  RunHandler(program.messages, [&] { SelectDN(name, nullptr); });
}

// ---- Insert -------------------------------------------------------------------------

void TcForm::BitBtn5Click() { TV2KeyDown(); }

void TcForm::TV2KeyDown() {
  RunHandler(program.messages, [this] {
    QTreeWidgetItem* current = ui->TV2->currentItem();
    // Needs at least one creatable class and a current item that is also selected; a current item
    // without the selection does nothing.
    if (FCreatable.Empty() || !current || !current->isSelected()) return;
    auto* container = static_cast<PickerNode*>(current);
    const std::string DN = NodeToName(container);
    // Whether the node may hold objects is asked of the directory, not of the tree: a leaf ends
    // here silently.
    if (!IsContainer(FContext, DN)) return;
    StringList classes = CreatableClassesBelow(DN);
    if (classes.Empty() || !AskNewObject(DN, classes)) return;
    TNewObject& dialog = *program.NewObject;
    const std::string className = dialog.ComboBoxEx1->currentText().toStdString();
    const std::string name = dialog.Edit1->text().toStdString();
    // The new object's name is relative to the container; for example, "jsmith" below "sales.acme"
    // becomes "jsmith.sales.acme". The result passes through NWCheck before the tree is touched.
    NWCheck(CreateObject(FContext, name + "." + DN, className));
    PickerNode* made = NodeOfNewObject(container, name, className);
    ui->TV2->setCurrentItem(made);
    // Sorting after the insertion puts the new node into TV2Compare's order among its siblings.
    ui->TV2->sortItems(0, Qt::AscendingOrder);
    ui->TV2->setFocus();
  });
}

// Requires FCreatable to be non-empty, which TV2KeyDown checks. Only its first entry is tested for
// "*". Allowed {A, B, C} with creatable {B} gives {B}.
StringList TcForm::CreatableClassesBelow(const std::string& DN) {
  StringList classes = ListContainableClasses(FContext, DN);
  if (FCreatable[0] == "*") return classes;
  // The loop runs backwards so that Delete never shifts an entry that has not been visited yet.
  for (size_t i = classes.Count(); i-- > 0;) {
    if (!FCreatable.Contains(classes[i])) classes.Delete(i);
  }
  return classes;
}

bool TcForm::AskNewObject(const std::string& DN, const StringList& classes) {
  TNewObject& dialog = *program.NewObject;
  dialog.Tag = 1;
  // The dialog is shared, so the class entries from an earlier use are removed first.
  dialog.ComboBoxEx1->clear();
  for (size_t i = 0; i < classes.Count(); ++i)
    dialog.ComboBoxEx1->addItem(QString::fromStdString(classes[i]));
  dialog.ParentDN = DN;
  dialog.Context = FContext;
  return dialog.exec() == QDialog::Accepted;
}

PickerNode* TcForm::NodeOfNewObject(PickerNode* container, const std::string& name,
                                    const std::string& className) {
  // A collapsed container is listed afresh by ExpandNode, and that listing already holds the new
  // object; adding a node by hand as well would show the object twice.
  if (!container->isExpanded()) {
    ExpandNode(container);  // the listing read now holds the new object
    return ReloadedChild(container, name);
  }
  auto* child = new PickerNode(QString::fromStdString(name));
  child->SetImageIndex(IconIndexForClass(className), IL2);
  container->addChild(child);
  // When other children exist, the hand-made node stays; its icon follows the chosen class.
  if (container->childCount() > 1) return child;
  // The container was expanded and empty: read it again from the directory.
  {
    // With the container expanded but empty, the new node is its only child. It is collapsed
    // silently, the collapse handling is run by hand in place of the blocked signal, and then the
    // container is read again.
    QSignalBlocker quiet(ui->TV2);
    container->setExpanded(false);
  }
  TV2Collapsing(container);
  ExpandNode(container);
  return ReloadedChild(container, name);
}

PickerNode* TcForm::ReloadedChild(PickerNode* container, const std::string& name) {
  PickerNode* child = FirstChildNamed(container, name);
  if (!child) program.messages.ShowMessage("Error.....");
  return child;
}
