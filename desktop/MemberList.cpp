/*
 * Shows the engine's marked members in clb and keeps the two tick lists. FillMemberList stores
 * each entry's number under kMarkerRole; the delegate reads it back to choose colour and
 * strike-out, and MemberListEntries hands text and marker back for the group update.
 * SetUpMemberList must run first: it installs the delegate, a wrapping top-to-bottom flow and a
 * filter that lays the list out again on a new width, so rows half the viewport wide form two
 * columns. The tick-list helpers add names in case-insensitive sorted order without duplicates and
 * remove entries by their tick.
 */
#include "desktop/MemberList.h"

#include <QAbstractItemView>
#include <QListWidget>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "engine/MemberChanges.h"

QColor MarkerColor(int marker) {
  switch (marker) {
    case mmRemove:
      return QColor(255, 0, 0);
    case mmAdd:
      return QColor(0, 128, 0);
    case mmExcluded:
    case mmIncluded:
      return QColor(0, 0, 255);
    default:
      return QColor(0, 0, 0);
  }
}

bool MarkerStrikeOut(int marker) { return marker == mmRemove || marker == mmExcluded; }

// The base option is filled first, so only the font's strike-out and the two text colours differ
// from the list's own look. HighlightedText gets the same colour, so a selected row keeps its
// marker colour.
void MemberListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const int marker = index.data(kMarkerRole).toInt();
  option->font.setStrikeOut(MarkerStrikeOut(marker));
  const QColor colour = MarkerColor(marker);
  option->palette.setColor(QPalette::Text, colour);
  option->palette.setColor(QPalette::HighlightedText, colour);
}

// Width is half the viewport minus 1, at least 1. A 401-pixel viewport gives 199, so two rows
// (398) fit side by side. Without a view, the base width is kept.
QSize MemberListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
    return QSize(std::max(1, view->viewport()->width() / 2 - 1), kRowHeight);
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

namespace {

/// Lays the list out again when its width changes: the rows, each half the
/// list wide, share one size, which the view keeps until the next layout
/// (and a list that flows top to bottom lays out again for a new height only).
class LayoutOnNewWidth : public QObject {
 public:
  explicit LayoutOnNewWidth(QListWidget* list) : QObject(list), list_(list) {}

 protected:
  // Returns false, so the resize still reaches the viewport. The layout is queued, so it runs
  // after the view has handled the new size; a resize that only changes the height is left to the
  // view.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<const QResizeEvent*>(event);
      if (resize->size().width() != resize->oldSize().width())
        QMetaObject::invokeMethod(list_, &QListWidget::doItemsLayout, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QListWidget* list_;
};

}  // namespace

void SetUpMemberList(QListWidget* list) {
  list->setItemDelegate(new MemberListDelegate(list));
  list->setFlow(QListView::TopToBottom);
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  // All rows have one size: a layout of many rows asks for it once.
  list->setUniformItemSizes(true);
  // The filter is parented to the list, so it is deleted with it.
  list->viewport()->installEventFilter(new LayoutOnNewWidth(list));
}

void FillMemberList(QListWidget* list, const StringList& marked) {
  list->clear();
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(marked.Count()));
  for (size_t i = 0; i < marked.Count(); ++i) texts.append(QString::fromStdString(marked[i]));
  // One insertion for all rows; a row without a marker reads as mmKeep.
  list->addItems(texts);
  // Indexes match the marked entries because the list was cleared and every entry appended in
  // order. Only markers other than mmKeep are stored.
  for (size_t i = 0; i < marked.Count(); ++i) {
    if (marked.Number(i) != mmKeep)
      list->item(static_cast<int>(i))->setData(kMarkerRole, static_cast<int>(marked.Number(i)));
  }
}

StringList MemberListEntries(const QListWidget* list) {
  StringList entries;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // A row without marker data gives 0 through toInt.
    entries.AddNumber(item->text().toStdString(), item->data(kMarkerRole).toInt());
  }
  return entries;
}

namespace {

QListWidgetItem* NewCheckItem(const QString& text) {
  auto* item = new QListWidgetItem(text);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

}  // namespace

void FillCheckList(QListWidget* list, const StringList& names) {
  list->clear();
  for (size_t i = 0; i < names.Count(); ++i) list->addItem(NewCheckItem(QString::fromStdString(names[i])));
}

StringList CheckListTexts(const QListWidget* list) {
  StringList texts;
  for (int i = 0; i < list->count(); ++i) texts.Add(list->item(i)->text().toStdString());
  return texts;
}

void AddToCheckList(QListWidget* list, const std::string& name) {
  std::vector<QListWidgetItem*> items;
  bool present = false;
  // Every item is taken out and held in the vector, then put back. The same items return, so their
  // ticks stay. The stable sort keeps entries whose texts compare equal in their previous order.
  while (list->count() > 0) {
    QListWidgetItem* item = list->takeItem(0);
    present = present || SameText(item->text().toStdString(), name);
    items.push_back(item);
  }
  if (!present) items.push_back(NewCheckItem(QString::fromStdString(name)));
  std::stable_sort(items.begin(), items.end(), [](const QListWidgetItem* a, const QListWidgetItem* b) {
    return CompareText(a->text().toStdString(), b->text().toStdString()) < 0;
  });
  for (QListWidgetItem* item : items) list->addItem(item);
}

void DeleteTickedEntries(QListWidget* list) {
  // The loop walks from the end, so takeItem never shifts an index not yet visited. Each taken
  // item is deleted here.
  for (int i = list->count() - 1; i >= 0; --i) {
    if (list->item(i)->checkState() == Qt::Checked) delete list->takeItem(i);
  }
}
