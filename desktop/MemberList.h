// The main window's lists: the member list clb, whose rows keep their
// MemberMarker and are drawn by it, and the two tick lists of the Exclude
// and Static pages, kept sorted without regard to case.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <string>

#include "platform/base/StringList.h"

class QListWidget;

/// The item data role holding a member list row's MemberMarker.
constexpr int kMarkerRole = Qt::UserRole;

/// The marker's font colour: red for mmRemove, green for mmAdd, blue for
/// mmExcluded and mmIncluded, black for mmKeep and any other value.
QColor MarkerColor(int marker);
/// Struck out: mmRemove and mmExcluded.
bool MarkerStrikeOut(int marker);

/// Draws the member list: the list's own look with only the font colour
/// (also on a selected row) and the strike-out set from the row's marker;
/// rows of 14 pixels, each half the list wide, so the list shows two columns.
class MemberListDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 14;
  using QStyledItemDelegate::QStyledItemDelegate;

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// Makes list the two-column member list drawn by a MemberListDelegate.
void SetUpMemberList(QListWidget* list);
/// Replaces the rows by the entries of marked, each with its number as marker.
void FillMemberList(QListWidget* list, const StringList& marked);
/// The rows as a list, each with its marker in the number slot.
StringList MemberListEntries(const QListWidget* list);

/// Replaces the entries by names, in their order, none ticked.
void FillCheckList(QListWidget* list, const StringList& names);
/// The entries' texts in list order.
StringList CheckListTexts(const QListWidget* list);
/// Adds name unless the list holds it in any letter case, then sorts the
/// list again without regard to case (ticks stay with their entries).
void AddToCheckList(QListWidget* list, const std::string& name);
/// Deletes the ticked entries, from the last to the first.
void DeleteTickedEntries(QListWidget* list);
