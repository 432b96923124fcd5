#include "desktop/TerminationSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace {

int g_wakeFds[2] = {-1, -1};

extern "C" void WakeOnSignal(int) {
  const char byte = 1;
  ssize_t ignored = write(g_wakeFds[0], &byte, 1);
  (void)ignored;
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
    if (target) target->close();
  });
  struct sigaction action {};
  action.sa_handler = WakeOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}
