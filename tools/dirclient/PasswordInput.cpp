/*
 * Reads one password line, either plainly from a stream or from the terminal with echo switched
 * off. The EchoOff guard saves the terminal mode of the standard input descriptor, not of the
 * stream passed in, and restores it when it leaves scope.
 */
#include "tools/dirclient/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

namespace dirclient::tool {
namespace {

// Switches terminal echo off for its lifetime; restores the previous mode.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards typed but unread input, and active_ becomes true only when the
    // change succeeded, so the destructor restores only a mode it altered.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadPasswordLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> ReadPasswordFromTerminal(std::istream& in, std::ostream& prompt,
                                                    const std::string& text) {
  prompt << text << std::flush;
  std::optional<std::string> line;
  {
    // The block closes before the newline is written, because the Enter the user typed was not
    // echoed.
    EchoOff guard;
    line = ReadPasswordLine(in);
  }
  prompt << "\n" << std::flush;
  return line;
}

}  // namespace dirclient::tool
