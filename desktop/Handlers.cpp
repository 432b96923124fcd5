/*
 * Splits "tooltip|help" hints for widgets and actions, and sets the application's wait cursor for
 * as long as a BusyCursor lives.
 */
#include "desktop/Handlers.h"

#include <QAction>
#include <QGuiApplication>
#include <QWidget>

namespace {

std::pair<QString, QString> SplitHint(const QString& hint) {
  qsizetype bar = hint.indexOf('|');
  // Only the first "|" splits: "a|b|c" gives tooltip "a" and help "b|c".
  if (bar < 0) return {hint, hint};
  return {hint.left(bar), hint.mid(bar + 1)};
}

}  // namespace

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

void SetHint(QWidget* widget, const QString& hint) {
  auto [tip, help] = SplitHint(hint);
  widget->setToolTip(tip);
  widget->setWhatsThis(help);
}

void SetHint(QAction* action, const QString& hint) {
  auto [tip, help] = SplitHint(hint);
  action->setToolTip(tip);
  action->setWhatsThis(help);
}
