#include "desktop/TerminationSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>

namespace {

int g_wakeFds[2] = {-1, -1};

extern "C" void WakeOnSignal(int) {
  const char byte = 1;
  ssize_t ignored = write(g_wakeFds[0], &byte, 1);
  (void)ignored;
}

// Closes the open message boxes and dialogs, topmost first, as Escape would.
// False when one of them stays open.
bool CloseModalWidgets() {
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    if (QApplication::activeModalWidget() == modal) return false;
  }
  return true;
}

// A modal box runs an event loop of its own, and the handler that opened it
// waits for its answer: the boxes go first, and the window is closed once
// those handlers have returned to the main loop, as a click on "Exit" is
// handled. A box that a returning handler opens goes the same way.
void CloseWhenNoModal(QPointer<QWidget> target) {
  if (!target) return;
  const bool none = QApplication::activeModalWidget() == nullptr;
  if (!none && !CloseModalWidgets()) return;
  if (none)
    target->close();
  else
    QTimer::singleShot(0, target, [target] { CloseWhenNoModal(target); });
}

}  // namespace

void CloseOnTermination(QWidget* window) {
  if (g_wakeFds[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeFds) != 0) return;
  auto* notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char byte = 0;
    ssize_t ignored = read(g_wakeFds[1], &byte, 1);
    (void)ignored;
    CloseWhenNoModal(target);
  });
  struct sigaction action {};
  action.sa_handler = WakeOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
