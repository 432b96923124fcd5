// The state of one Tarnel run: the engine's program-wide values, the icon
// library, the message channel and the eight windows, which reach each other
// and the engine state through it.
#pragma once

#include <memory>
#include <string>

#include "desktop/Messages.h"
#include "directory/Corv.h"
#include "engine/EngineState.h"

class TForm1;
class TcForm;
class TLoginForm;
class TAbout;
class TNewObject;
class Ttoplicform;
class TTrees2;
class TTreesForm;

/// The product name at the start of the caption.
inline constexpr const char* ProgName = "Tarnel";

class TarnelProgram {
 public:
  explicit TarnelProgram(Messages& messages);
  /// Destroys the windows, the main window last (its destruction shuts the
  /// client down).
  ~TarnelProgram();
  TarnelProgram(const TarnelProgram&) = delete;
  TarnelProgram& operator=(const TarnelProgram&) = delete;

  /// Creates the windows once, in the order main window, object picker,
  /// login, about, new object, settings, connected trees, tree list.
  void CreateWindows();

  /// Ends the program at once: every window is hidden and the message loop
  /// told to end. The caller returns straight after.
  void EndProgram();
  /// True once EndProgram was called.
  bool Ended() const { return ended_; }

  Messages& messages;
  EngineState state;
  /// The icon library as the main unit loaded it; null when not loaded.
  CorvModule CorvaneLib = nullptr;

  // Declared in creation order; destroyed in reverse, the main window last.
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TcForm> cForm;
  std::unique_ptr<TLoginForm> LoginForm;
  std::unique_ptr<TAbout> About;
  std::unique_ptr<TNewObject> NewObject;
  std::unique_ptr<Ttoplicform> toplicform;
  std::unique_ptr<TTrees2> Trees2;
  std::unique_ptr<TTreesForm> TreesForm;

 private:
  bool ended_ = false;
};

/// The main unit's start: loads the icon library from programDir (or the
/// "libs" folder beside it) into program.CorvaneLib. False after the message
/// "Error: can't find Corvane.dll": the program must end before any window.
bool Tarnel1Initialization(TarnelProgram& program, const std::string& programDir);
/// The main unit's end: frees the icon library when it was loaded.
void Tarnel1Finalization(TarnelProgram& program);
