// Tarnel: the desktop program. Chooses a group in the directory, edits its
// stored queries and lists, runs them and writes the members.
#include <QApplication>

#include "desktop/MainWindow.h"
#include "desktop/Messages.h"
#include "desktop/TarnelProgram.h"
#include "desktop/TerminationSignal.h"
#include "platform/os/ProgramFolder.h"

namespace {

int DesktopMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QtMessages messages;
  TarnelProgram program(messages);
  program.state.ProgramDir = ProgramFolder();
  if (!Tarnel1Initialization(program, program.state.ProgramDir)) return 0;
  QApplication::setApplicationName("Tarnel");
  // Qt keeps the formats read at start for the whole run; nothing to switch off.
  program.CreateWindows();
  CloseOnTermination(program.Form1.get());
  program.Form1->show();
  int code = QApplication::exec();
  Tarnel1Finalization(program);
  return code;
}

}  // namespace

int main(int argc, char** argv) { return DesktopMain(argc, argv); }
