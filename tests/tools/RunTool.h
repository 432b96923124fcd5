// Runs a program as a child process with given standard input, and collects
// its exit code and output.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int exitCode = -1;  // -1: did not start or did not end normally
  std::string out;
  std::string err;
};

/// Runs program with args, standard input from the text in, standard output
/// and error into files of workDir; the environment is the test's own.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& in,
                   const std::string& workDir);
