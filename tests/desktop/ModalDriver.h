// Driving modal dialogs in tests: a body that runs inside a dialog's own
// event loop once the dialog is on screen.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

/// Runs body once widget is visible, from widget's event loop (or a nested one).
inline void WhenShown(QWidget* widget, std::function<void()> body) {
  auto* poll = new QTimer(widget);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, widget, [widget, poll, body] {
    if (!widget->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    body();
  });
  poll->start();
}

/// Shows dialog modally and runs during() inside it; closes it with the
/// Cancel result unless during() closed it. Returns the dialog's result.
inline int ExecWith(QDialog& dialog, const std::function<void()>& during) {
  WhenShown(&dialog, [&dialog, during] {
    during();
    if (dialog.isVisible()) dialog.done(QDialog::Rejected);
  });
  return dialog.exec();
}
