/*
 * Runs a program as a forked child and collects what it wrote. The environment, argv and all
 * pointer arrays are built before fork, and the child only redirects standard output and error
 * into files in a fresh temporary folder, changes folder or user, and calls execve. The parent may
 * kill the child after a fixed delay, then waits with an optional timeout. It then reads both
 * files into lines and deletes the folder.
 */
#include "tests/e2e/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const std::string& path) {
  // The stream is binary, so the bytes arrive as the child wrote them.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the text before the first '=', or the whole entry if there is none.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

/// The parent's environment with the options applied, built before fork.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  // A parent entry is dropped when unsetEnv names it or a setEnv entry has its name. The setEnv
  // entries are then appended, so a name in both lists ends up set.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool drop = false;
    for (const std::string& name : options.unsetEnv) drop = drop || NameOf(entry) == name;
    for (const std::string& set : options.setEnv) drop = drop || NameOf(entry) == NameOf(set);
    if (!drop) env.push_back(entry);
  }
  for (const std::string& set : options.setEnv) env.push_back(set);
  return env;
}

// The pointers point into texts, so texts must not change until execve has used them. The final
// null ends the array as execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

// "a\n\nb" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options) {
  std::string pattern = (fs::temp_directory_path() / "tarnel-child-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in pattern itself, so pattern then names the made folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for child output");
  const std::string outPath = pattern + "/out", errPath = pattern + "/err";

  std::vector<std::string> argTexts{program};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(argTexts), envp = Pointers(envTexts);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // In the child, a failure before exec exits with 126 and a failed exec with 127, which tells the
  // two apart in exitCode.
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    // Supplementary groups and the group id are dropped before the user id, because after setuid
    // the process may no longer change them.
    if (options.asOtherUser && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The delay runs in the parent before any wait, measured from just after fork.
  if (options.killAfter) {
    std::this_thread::sleep_for(*options.killAfter);
    kill(pid, SIGKILL);  // a child that ended already is a zombie until waited for: nothing else is hit
  }
  int status = 0;
  if (options.timeout) {
    const auto end = std::chrono::steady_clock::now() + *options.timeout;
    pid_t ended = 0;
    // The parent polls every 10 ms. At the deadline it kills the child, and the blocking wait
    // below then reaps it.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) kill(pid, SIGKILL);
    // A child reaped here must not be waited for again.
    if (ended == pid) pid = -1;
  }
  // A wait cut short by a signal is retried.
  while (pid > 0 && waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ChildResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // killed is true for any SIGKILL end, the timeout's included.
  r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  r.out = SplitLines(ReadWhole(outPath));
  r.err = SplitLines(ReadWhole(errPath));
  std::error_code ignored;
  // The folder goes even if some removal fails, and the error is ignored.
  fs::remove_all(pattern, ignored);
  return r;
}
