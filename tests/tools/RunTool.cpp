/*
 * Runs a program in a forked child whose standard streams are files in workDir, waits for it, then
 * reads its output files back. stdin.txt, stdout.txt and stderr.txt are overwritten on every call,
 * so two runs at the same time need different work folders.
 */
#include "tests/tools/RunTool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& in,
                   const std::string& workDir) {
  const std::string inPath = workDir + "/stdin.txt";
  const std::string outPath = workDir + "/stdout.txt";
  const std::string errPath = workDir + "/stderr.txt";
  std::ofstream(inPath, std::ios::binary | std::ios::trunc) << in;

  // argv points into program and args; the child has its own copy of this memory, so the pointers
  // stay valid up to its execv.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ToolRun run;
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    int i = open(inPath.c_str(), O_RDONLY);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 is the exit code shells use for a program that could not be run; a failed execv below
    // gives it too.
    if (i < 0 || o < 0 || e < 0) _exit(127);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal leaves exitCode at -1, and its output is still read.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  return run;
}
