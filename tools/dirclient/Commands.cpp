/*
 * Runs the dirclient command line. RunDirclient hands the words to Dispatch. Dispatch first
 * consumes global options (--help, --home), then looks the command name up in kCommands and checks
 * the word count against that entry's bounds. It then requires DIRCLIENT_HOME and calls the
 * entry's run function, which forwards to one admin call and reports on io.out. --home works only
 * by setting the environment variable Dispatch reads later, so it must come before the command.
 * Errors travel as exceptions, and RunDirclient turns each into one line on io.err and an exit
 * code.
 */
#include "tools/dirclient/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/client/DirClientAdmin.h"
#include "tools/dirclient/PasswordInput.h"

namespace dirclient::tool {
namespace {

using Args = std::vector<std::string>;

// A wrong command line: reported with a pointer to --help, exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the command itself, exit code 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Overwrites a password's characters when it goes out of scope.
class Secret {
 public:
  explicit Secret(std::string text) : text_(std::move(text)) {}
  ~Secret() {
    // Writing through a volatile pointer keeps the zeroing stores from being dropped as dead just
    // before the string is destroyed.
    volatile char* p = text_.data();
    for (size_t i = 0; i < text_.size(); ++i) p[i] = 0;
  }
  // Copying is deleted so that no second, unzeroed copy of the text can come from a Secret.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Turns line breaks into spaces and trims only trailing spaces, so a multi-line message prints on
// one line: "bad file\n" becomes "bad file".
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ReadPassword(ToolStreams& io, const std::string& prompt) {
  // On a terminal, the terminal reader is given the prompt and the error stream; otherwise one
  // line is read from io.in with no prompt. An empty optional means no input at all, while an
  // empty line comes back as "" for the caller to judge.
  std::optional<std::string> line = io.inIsTerminal ? ReadPasswordFromTerminal(io.in, io.err, prompt)
                                                    : ReadPasswordLine(io.in);
  if (!line) throw ToolError("no password given (standard input is empty)");
  return *line;
}

int ParseIterations(const std::string& text) {
  // Digits only and at most nine of them, so std::stoi cannot overflow an int and signs are
  // refused. "0" and "000" pass this test and are caught by the n < 1 check.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("--hash-iterations wants a number from 1 to 999999999, not '" + text + "'");
  int n = std::stoi(text);
  if (n < 1) throw UsageError("--hash-iterations wants a number from 1 to 999999999, not '" + text + "'");
  return n;
}

std::string ModeText(unsigned mode) {
  char text[8];
  // Masking to 07777 keeps the permission and special bits, printed as four octal digits: a mode
  // of 040755 gives "0755".
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

void RunInit(const Args& a, ToolStreams& io) {
  std::optional<int> iterations;
  for (size_t i = 0; i < a.size(); ++i) {
    // A trailing --hash-iterations with no value falls to the last branch and is refused. When the
    // option is repeated, the last value wins.
    if (a[i] == "--hash-iterations" && i + 1 < a.size()) {
      iterations = ParseIterations(a[++i]);
    } else if (a[i].rfind("--hash-iterations=", 0) == 0) {
      // 18 is the length of the prefix "--hash-iterations=".
      iterations = ParseIterations(a[i].substr(18));
    } else {
      throw UsageError("init takes only --hash-iterations N, not '" + a[i] + "'");
    }
  }
  std::string home = HomeFolder();
  const HomeInit done = InitHome(home);
  // The iteration count is set only after InitHome has made or fixed the home.
  if (iterations) SetHashIterations(*iterations);
  // The mode change is reported only when the home already existed with a mode other than 0700.
  if (!done.made && done.oldMode != 0700)
    io.out << "Changed the mode of " << home << " from " << ModeText(done.oldMode) << " to 0700.\n";
  io.out << "Client home " << home << " is ready; only its owner may enter it (mode 0700).\n";
}

// The arguments of a command that takes one option, without it; set tells
// whether it was given ("-" alone is an argument: standard input).
Args WithoutOption(const Args& args, const std::string& command, const std::string& option, bool& set) {
  Args rest;
  for (const std::string& arg : args) {
    // Any other word starting with '-' is a usage error. A repeated option just sets the flag
    // again, and set is never cleared here: {"--skip-unknown","t","-"} gives {"t","-"} with set
    // true.
    if (arg == option)
      set = true;
    else if (arg.size() > 1 && arg[0] == '-')
      throw UsageError(command + " takes only " + option + ", not '" + arg + "'");
    else
      rest.push_back(arg);
  }
  return rest;
}

void RunImport(const Args& args, ToolStreams& io) {
  ImportOptions options;
  const Args a = WithoutOption(args, "import", "--skip-unknown", options.skipUnknown);
  // Dispatch bounds the count with the option included, so the exact count of positional words is
  // checked here.
  if (a.size() != 2) throw UsageError("usage: dirclient import [--skip-unknown] TREE FILE");
  const std::string& tree = a[0];
  const std::string& file = a[1];
  const std::string source = file == "-" ? std::string("standard input") : file;
  std::vector<std::string> summary;
  try {
    if (file == "-") {
      summary = ImportLdif(tree, io.in, options);
    } else {
      std::error_code ec;
      // The error code is swallowed, so a missing path, a folder, or a failed status check all
      // give the same "no such file" message.
      if (!std::filesystem::is_regular_file(file, ec))
        throw ToolError("cannot read " + file + ": no such file");
      summary = ImportLdifFile(tree, file, options);
    }
  } catch (const AdminError& e) {
    // Only AdminError is rewrapped with the source name; other exceptions pass out unchanged.
    throw ToolError(source + ": " + e.what() + " (nothing imported)");
  }
  io.out << "Imported " << source << " into tree " << tree << ".\n";
  for (const std::string& line : summary) io.out << line << "\n";
}

void RunExport(const Args& a, ToolStreams& io) {
  // Collected first, so that a failure part-way prints no half tree.
  std::ostringstream ldif;
  ExportLdif(a[0], ldif);
  io.out << ldif.str() << std::flush;
}

void RunCheck(const Args& a, ToolStreams& io) {
  const TreeCheck check = CheckTree(a[0]);
  // The report lines are printed before the failure is thrown, so a damaged tree still shows its
  // full check output.
  for (const std::string& line : check.lines) io.out << line << "\n";
  if (!check.whole) throw ToolError(check.problem);
}

void RunRebuild(const Args& args, ToolStreams& io) {
  RebuildOptions options;
  const Args a = WithoutOption(args, "rebuild", "--accept-as-is", options.acceptAsIs);
  if (a.size() != 1) throw UsageError("usage: dirclient rebuild [--accept-as-is] TREE");
  const RebuildDone done = RebuildTree(a[0], options);
  io.out << "Tree " << a[0] << " rebuilt from its tables.\n";
  // The accepted-page and dropped-log counts are reported only when --accept-as-is was given.
  if (!options.acceptAsIs) return;
  io.out << "Accepted " << done.pagesAccepted
         << (done.pagesAccepted == 1 ? " page that failed its checksum.\n" : " pages that failed their checksums.\n");
  // The dropped line depends on the frame count, not the transaction count.
  if (done.framesDropped != 0)
    io.out << "Dropped " << done.transactionsDropped << " committed transactions (" << done.framesDropped
           << " frames) of the damaged write-ahead log.\n";
}

void RunLogin(const Args& a, ToolStreams& io) {
  // Held in a Secret, so the text is zeroed when this function leaves, even when Login throws. An
  // empty password is passed on here, not refused.
  Secret password(ReadPassword(io, "Password for " + a[1] + ": "));
  Login(a[0], a[1], password.Text());
  io.out << "Logged in to tree " << a[0] << " as " << a[1] << ".\n";
}

void RunLogout(const Args& a, ToolStreams& io) {
  Logout(a[0]);
  io.out << "Logged out of tree " << a[0] << ".\n";
}

void RunPasswd(const Args& a, ToolStreams& io) {
  Secret password(ReadPassword(io, "New password for " + a[1] + ": "));
  if (password.Text().empty()) throw ToolError("an empty password is refused");
  // The retype step runs only on a terminal; piped input supplies a single line.
  if (io.inIsTerminal) {
    Secret again(ReadPassword(io, "Retype the new password: "));
    if (again.Text() != password.Text()) throw ToolError("the two passwords differ; nothing changed");
  }
  SetPassword(a[0], a[1], password.Text());
  io.out << "Password of " << a[1] << " on tree " << a[0] << " set.\n";
}

void RunTrees(const Args&, ToolStreams& io) {
  std::vector<TreeStatus> trees = ListTrees();
  if (trees.empty()) {
    io.out << "No trees in the client home.\n";
    return;
  }
  std::string unreadable;
  for (const TreeStatus& t : trees) {
    // An unreadable tree is listed with its problem and the remaining trees are still printed. The
    // command then fails naming all of them, e.g. "a, b".
    if (!t.problem.empty()) {
      io.out << t.name << "  cannot be read: " << OneLine(t.problem) << "\n";
      unreadable += (unreadable.empty() ? "" : ", ") + t.name;
      continue;
    }
    io.out << t.name << "  "
           << (t.loggedInAs.empty() ? std::string("not logged in") : "logged in as " + t.loggedInAs);
    if (t.isDefault) io.out << "  (default)";
    if (t.isPreferred) io.out << "  (preferred)";
    io.out << "\n";
  }
  if (!unreadable.empty()) throw ToolError("trees of the client home that cannot be read: " + unreadable);
}

void RunDefault(const Args& a, ToolStreams& io) {
  SetDefaultTree(a[0]);
  io.out << "Default tree is " << a[0] << ".\n";
}

void RunPreferred(const Args& a, ToolStreams& io) {
  SetPreferredTree(a[0]);
  io.out << "Preferred tree is " << a[0] << ".\n";
}

void RunShow(const Args& a, ToolStreams& io) {
  for (const std::string& line : ShowObject(a[0], a[1])) io.out << line << "\n";
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "\\server\share" or "//server/share" (one final separator allowed).
std::pair<std::string, std::string> SplitUnc(const std::string& unc) {
  const std::string bad = "'" + unc + "' is not a network volume of the form \\\\SERVER\\SHARE";
  // Five characters is the shortest form, as in "\\a\b". Either separator works in any mix, so
  // "\\srv/data" is accepted.
  if (unc.size() < 5 || !IsSeparator(unc[0]) || !IsSeparator(unc[1])) throw UsageError(bad);
  std::string rest = unc.substr(2);
  if (IsSeparator(rest.back())) rest.pop_back();
  size_t sep = rest.find_first_of("\\/");
  // sep == 0 refuses an empty server, and sep + 1 >= size refuses an empty share. "//srv/data/"
  // gives rest "srv/data" and the pair ("srv", "data").
  if (sep == std::string::npos || sep == 0 || sep + 1 >= rest.size()) throw UsageError(bad);
  std::string share = rest.substr(sep + 1);
  if (share.find_first_of("\\/") != std::string::npos) throw UsageError(bad);
  return {rest.substr(0, sep), share};
}

void RunMap(const Args& a, ToolStreams& io) {
  // The volume is parsed before the folder is checked, so a malformed volume is a usage error even
  // when the folder is also wrong.
  auto [server, share] = SplitUnc(a[1]);
  std::error_code ec;
  if (!std::filesystem::is_directory(a[0], ec)) throw ToolError(a[0] + " is not a folder");
  // Made absolute and normalized so that the stored mapping does not depend on the current
  // directory.
  std::string folder = std::filesystem::absolute(a[0]).lexically_normal().string();
  MapVolume(folder, server, share, a[2]);
  io.out << "Mapped \\\\" << server << "\\" << share << " to " << folder << ".\n";
}

void RunAddress(const Args& a, ToolStreams& io) {
  RegisterAddress(a[0], a[1]);
  io.out << "Address " << a[0] << " reaches tree " << a[1] << ".\n";
}

struct Command {
  const char* name;
  // minArgs and maxArgs count every word after the command name, options included; this is why
  // init allows two, for "--hash-iterations N".
  size_t minArgs;
  size_t maxArgs;
  const char* synopsis;
  void (*run)(const Args&, ToolStreams&);
};

constexpr Command kCommands[] = {
    {"init", 0, 2, "init [--hash-iterations N]", RunInit},
    {"import", 2, 3, "import [--skip-unknown] TREE FILE", RunImport},
    {"export", 1, 1, "export TREE", RunExport},
    {"check", 1, 1, "check TREE", RunCheck},
    {"rebuild", 1, 2, "rebuild [--accept-as-is] TREE", RunRebuild},
    {"login", 2, 2, "login TREE USER", RunLogin},
    {"logout", 1, 1, "logout TREE", RunLogout},
    {"passwd", 2, 2, "passwd TREE USER", RunPasswd},
    {"trees", 0, 0, "trees", RunTrees},
    {"default", 1, 1, "default TREE", RunDefault},
    {"preferred", 1, 1, "preferred TREE", RunPreferred},
    {"show", 2, 2, "show TREE NAME", RunShow},
    {"map", 3, 3, "map FOLDER \\\\SERVER\\SHARE TREE", RunMap},
    {"address", 2, 2, "address ADDRESS TREE", RunAddress},
};

const Command* FindCommand(const std::string& name) {
  // Exact, case-sensitive match by linear scan of kCommands.
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void SetHome(const std::string& dir) {
  if (dir.empty()) throw UsageError("--home wants a folder");
  // The overwrite flag is 1, so a later --home replaces an earlier one or an inherited value.
  setenv("DIRCLIENT_HOME", dir.c_str(), 1);
}

// Handles the options before the command; returns the index of the command
// name, or args.size() after --help.
size_t ParseGlobalOptions(const Args& args, ToolStreams& io, bool& helped) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The word "help" counts only when it stands where the command would be; after the command it
    // is an argument.
    if (a == "--help" || a == "-h" || a == "help") {
      io.out << HelpText();
      helped = true;
      return args.size();
    }
    if (a == "--home") {
      if (i + 1 >= args.size()) throw UsageError("--home wants a folder");
      SetHome(args[++i]);
    } else if (a.rfind("--home=", 0) == 0) {
      SetHome(a.substr(7));
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option '" + a + "'");
    } else {
      break;
    }
  }
  if (i >= args.size()) throw UsageError("no command given");
  return i;
}

int Dispatch(const Args& args, ToolStreams& io) {
  bool helped = false;
  size_t at = ParseGlobalOptions(args, io, helped);
  // After help nothing else runs: no command lookup and no home check.
  if (helped) return kExitOk;
  const Command* command = FindCommand(args[at]);
  if (!command) throw UsageError("unknown command '" + args[at] + "'");
  Args rest(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
  if (rest.size() < command->minArgs || rest.size() > command->maxArgs)
    throw UsageError(std::string("usage: dirclient ") + command->synopsis);
  // The home is checked after the argument checks, so argument mistakes are reported first. An
  // empty value counts as unset.
  const char* home = std::getenv("DIRCLIENT_HOME");
  if (!home || !*home) throw UsageError("no client home: set DIRCLIENT_HOME or give --home DIR");
  command->run(rest, io);
  return kExitOk;
}

}  // namespace

int RunDirclient(const std::vector<std::string>& args, ToolStreams& io) {
  try {
    return Dispatch(args, io);
  } catch (const UsageError& e) {
    io.err << "dirclient: " << OneLine(e.what()) << " (see dirclient --help)\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    io.err << "dirclient: " << OneLine(e.what()) << "\n";
    return kExitFailed;
  }
}

}  // namespace dirclient::tool
