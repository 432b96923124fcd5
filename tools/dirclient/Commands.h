// The commands of the dirclient tool, runnable in-process with swapped streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dirclient::tool {

/// Exit codes: 0 done, 1 the command failed (one line on err), 2 the command
/// line is wrong (one line and a usage hint on err).
enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

struct ToolStreams {
  std::istream& in;   // LDIF for "import TREE -", passwords when not a terminal
  std::ostream& out;  // command output
  std::ostream& err;  // error lines and password prompts
  bool inIsTerminal;  // passwords are then read from the terminal without echo
};

/// Runs one dirclient command line (the arguments after the program name).
/// Never throws; every failure is one line "dirclient: ..." on err.
int RunDirclient(const std::vector<std::string>& args, ToolStreams& io);

/// The --help text: every command and option.
const char* HelpText();

}  // namespace dirclient::tool
