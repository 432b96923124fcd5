// The desktop tests' fixture: a fresh client home (tests/support), a program
// folder of its own holding the demo's Tarnel.ini and mappings.dat (and the
// current folder, where testnoc.log goes), and one Tarnel program with its
// eight windows over the scripted message interface.
#pragma once

#include <memory>
#include <string>

#include "desktop/TarnelProgram.h"
#include "tests/desktop/ScriptedMessages.h"
#include "tests/support/ClientHome.h"

/// A small tree CORP: the unit SALES (users ANNA and bob, the group Alpha, a
/// posix user, a posix apple user and the unit EAST holding one user), the
/// empty unit EMPTY and the supervisor admin.
extern const char* const kPickerLdif;

/// The bytes of the file at path ("" when missing).
std::string ReadFile(const std::string& path);

class DesktopTest : public ClientHomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Imports the demo tree CORP from demo/corp.ldif and logs in as admin.CORP.
  void UseDemoTree();
  /// Imports kPickerLdif as tree CORP and logs in as admin.CORP.
  void UsePickerTree();
  /// Makes the program: the icon library from the build's bin folder (or
  /// from iconDir), then the eight windows. False when the initialization
  /// refused (no icon library).
  bool MakeProgram(const std::string& iconDir = TARNEL_BIN_DIR "/");
  /// MakeProgram, then the start-up the main window's timer runs.
  void StartProgram();
  /// Destroys the windows and frees the icon library, as the program's end does.
  void EndProgram();

  /// The program folder, with its final "/".
  const std::string& ProgramDir() const { return programDir_; }
  /// The text of testnoc.log in the current folder ("" when missing).
  std::string TestLog() const;

  ScriptedMessages messages;
  std::unique_ptr<TarnelProgram> program;

 private:
  std::string programDir_;
  std::string oldCwd_;
};
