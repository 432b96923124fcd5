// The built tarnelc in a program folder of its own, run as a child process on
// a benchmark's client home, as the console updater runs for real.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarnel::bench {

class BenchHome;

class TarnelcProgram {
 public:
  /// Logs the workstation in to tree as admin.<tree> (which must exist) and
  /// makes the program folder: tarnelc, Tarnel.ini naming "L" as the query
  /// attribute of the tree, and mappings.dat.
  TarnelcProgram(const BenchHome& home, const std::string& tree);

  /// One whole run with these arguments; throws std::runtime_error when
  /// tarnelc does not end with 0.
  void Run(const std::string& arguments) const;

 private:
  std::string home_;
  std::string programDir_;
};

/// Calls run once per iteration of state and reports "cpu_s": the user and
/// system seconds of the child processes (tarnelc) per run.
void RunEachIteration(benchmark::State& state, const std::function<void()>& run);

/// The LDIF entry of the tree's administrator below o=<organization>.
std::string AdminEntryLdif(const std::string& organization);

}  // namespace tarnel::bench
