// SIGTERM ends the program in order also while a message box waits for its
// answer: the box goes without one, then the main window closes as by Exit.
#include "desktop/TerminationSignal.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>

#include "desktop/MainWindow.h"
#include "desktop/Messages.h"
#include "platform/client/DirClientTest.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/support/Watchdog.h"

namespace {

class TerminationSignalTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    sigaction(SIGTERM, nullptr, &oldTerm_);
    sigaction(SIGINT, nullptr, &oldInt_);
  }
  void TearDown() override {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
    DesktopTest::TearDown();
  }
  /// Shows a real message box; signal arrives while it is open. True when
  /// the box was open then, and closed without anyone answering it.
  bool BoxClosedBySignal(int signal) {
    bool open = false;
    QTimer::singleShot(0, [&] {
      open = QApplication::activeModalWidget() != nullptr;
      raise(signal);
    });
    // Should the signal not close it: the box goes, and the test fails.
    bool stayed = false;
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      stayed = true;
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    answer.start(20000);
    real_.ShowMessage("Group saved");
    return open && !stayed;
  }
  bool WindowClosesSoon() {
    QElapsedTimer clock;
    clock.start();
    while (program->Form1->isVisible() && clock.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    return !program->Form1->isVisible();
  }

  QtMessages real_;
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
};

TEST_F(TerminationSignalTest, AnOpenMessageBoxIsClosedThenTheWindowAndTheShutDownRuns) {
  const Watchdog watchdog(120);
  UseDemoTree();
  StartProgram();
  program->Form1->show();
  CloseOnTermination(program->Form1.get());
  for (int signal : {SIGTERM, SIGINT}) {
    program->Form1->show();
    EXPECT_TRUE(BoxClosedBySignal(signal)) << signal;
    EXPECT_TRUE(WindowClosesSoon()) << signal;
  }
  DirClientClearFaults();
  EndProgram();
  EXPECT_EQ(DirClientCallCount("DirContextFree"), 1);
}

// The handler that waited for the box goes on and opens another: that one
// goes the same way, and the window closes once no box is left.
TEST_F(TerminationSignalTest, ABoxOpenedAfterTheClosedOneGoesToo) {
  const Watchdog watchdog(120);
  UseDemoTree();
  StartProgram();
  program->Form1->show();
  CloseOnTermination(program->Form1.get());
  ASSERT_TRUE(BoxClosedBySignal(SIGTERM));
  bool second = false;
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      second = true;
      box->close();
    }
  });
  answer.start(10000);
  real_.ShowMessage("Another one");
  EXPECT_FALSE(second) << "the second box stayed open";
  EXPECT_TRUE(WindowClosesSoon());
}

}  // namespace
