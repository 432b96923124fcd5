/*
 * Holds the run's shared state and window set. CreateWindows builds the main window first and
 * gives it as the owner of the seven dialogs; the destructor releases them in the reverse order.
 * EndProgram hides every window that exists and ends the event loop. The initialization loads the
 * icon library, and the finalization frees it.
 */
#include "desktop/TarnelProgram.h"

#include <QCoreApplication>
#include <exception>

#include "desktop/AboutBox.h"
#include "desktop/LoginDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/NewObjectDialog.h"
#include "desktop/ObjectPicker.h"
#include "desktop/SettingsDialog.h"
#include "desktop/TreeDialogs.h"
#include "platform/os/LocaleFormats.h"

TarnelProgram::TarnelProgram(Messages& m) : messages(m) {}

TarnelProgram::~TarnelProgram() {
  // Explicit resets fix the order: every dialog goes before Form1, their owner, whose destruction
  // shuts the client down.
  TreesForm.reset();
  Trees2.reset();
  toplicform.reset();
  NewObject.reset();
  About.reset();
  LoginForm.reset();
  cForm.reset();
  Form1.reset();
}

void TarnelProgram::CreateWindows() {
  Form1 = std::make_unique<TForm1>(*this);
  QWidget* owner = Form1.get();
  cForm = std::make_unique<TcForm>(*this, owner);
  LoginForm = std::make_unique<TLoginForm>(*this, owner);
  About = std::make_unique<TAbout>(*this, owner);
  NewObject = std::make_unique<TNewObject>(*this, owner);
  toplicform = std::make_unique<Ttoplicform>(*this, owner);
  Trees2 = std::make_unique<TTrees2>(*this, owner);
  TreesForm = std::make_unique<TTreesForm>(*this, owner);
}

void TarnelProgram::EndProgram() {
  ended_ = true;
  for (QWidget* w : {static_cast<QWidget*>(TreesForm.get()), static_cast<QWidget*>(Trees2.get()),
                     static_cast<QWidget*>(toplicform.get()), static_cast<QWidget*>(NewObject.get()),
                     static_cast<QWidget*>(About.get()), static_cast<QWidget*>(LoginForm.get()),
                     static_cast<QWidget*>(cForm.get()), static_cast<QWidget*>(Form1.get())}) {
    // The null check lets EndProgram run before CreateWindows or after a window is already gone.
    if (w) w->hide();
  }
  QCoreApplication::exit(0);
}

bool Tarnel1Initialization(TarnelProgram& program, const std::string& programDir) {
  program.CorvaneLib = nullptr;
  // An exception from the loader is treated like a failed load, so the caller sees only the false
  // result and the message.
  try {
    program.CorvaneLib = LoadIconLibraryFrom(programDir);
  } catch (const std::exception&) {
    program.CorvaneLib = nullptr;
  }
  if (!program.CorvaneLib) {
    program.messages.ShowMessage("Error: can't find Corvane.dll");
    return false;
  }
  // Dates keep the system's format but always show a hyphen between parts.
  SetDateSeparator('-');
  return true;
}

void Tarnel1Finalization(TarnelProgram& program) {
  // A null handle skips the free, so the finalization may run after a failed initialization.
  if (program.CorvaneLib) FreeIconLibrary(program.CorvaneLib);
  program.CorvaneLib = nullptr;
}
