// Helpers every window's handlers share: the default exception handler, the
// busy cursor and the "tooltip|help" hints.
#pragma once

#include <QHideEvent>
#include <QShowEvent>
#include <QString>
#include <exception>
#include <utility>

#include "desktop/Messages.h"
#include "directory/NWBase.h"

class QAction;
class QWidget;

/// Runs a handler's body; an exception that leaves it is shown as the class
/// library's default handler shows one (its ErrorText), and the handler ends
/// there.
template <class Body>
void RunHandler(Messages& messages, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    messages.ShowError(ErrorText(e));
  }
}

/// A show or hide that the window system makes on its own: a minimise, a
/// restore, a switch of virtual desktop. The dialog was neither opened nor
/// closed, so its show and hide steps do not run for it.
inline bool ByWindowSystem(const QEvent* event) { return event->spontaneous(); }

/// The hourglass while alive; the previous cursor comes back at its end, also
/// after an exception.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

/// A hint written "tooltip|help": the part before "|" becomes the tooltip,
/// the part after it the What's This text (the whole hint for both when it
/// has no "|").
void SetHint(QWidget* widget, const QString& hint);
void SetHint(QAction* action, const QString& hint);
