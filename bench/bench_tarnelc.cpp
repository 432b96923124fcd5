// tarnelc over a group file of 1,000 groups on a 100,000-user tree, run as
// the real program from a program folder of its own; reported as time per
// group. The first run adds 999 members to each of the 100 groups whose unit
// carries the rare title and removes the one member of each other group;
// later runs find every group in step already (the steady state of a nightly
// run). The two are measured apart: averaged together they describe neither.
// TARNEL_BENCH_USERS and TARNEL_BENCH_GROUPS override the sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "platform/client/DirClientAdmin.h"

namespace fs = std::filesystem;

namespace {

using namespace tarnel::bench;

/// The tree, the logged-in workstation, a program folder with tarnelc and its
/// files, and the group file: made once for all iterations.
class TarnelcBench {
 public:
  TarnelcBench() {
    options_.users = SizeFromEnv("TARNEL_BENCH_USERS", 100000);
    options_.groups = SizeFromEnv("TARNEL_BENCH_GROUPS", 1000);
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << "dn: cn=admin,o=" << options_.organization << "\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n";
    dirclient::ImportLdif(options_.organization, ldif);
    const std::string admin = "admin." + options_.organization;
    dirclient::SetPassword(options_.organization, admin, "bench");
    dirclient::Login(options_.organization, admin, "bench");

    programDir_ = home_.Path() + "/program";
    fs::create_directories(programDir_);
    fs::copy_file(fs::path(TARNEL_BIN_DIR) / "tarnelc", programDir_ + "/tarnelc");
    std::ofstream(programDir_ + "/Tarnel.ini") << "[" << options_.organization << "]\nAttribute=L\n";
    std::ofstream(programDir_ + "/mappings.dat") << "sn=Surname\n";
    groupFile_ = home_.Path() + "/groups.txt";
    std::ofstream groups(groupFile_);
    for (const std::string& g : BigTreeGroupNames(options_)) groups << g << "\n";
  }

  size_t Groups() const { return options_.groups; }
  size_t Runs() const { return runs_; }

  /// One whole run over the group file; throws when tarnelc does not end with 0.
  void RunOnce() {
    const std::string command = programDir_ + "/tarnelc @" + groupFile_ + " >/dev/null 2>" + home_.Path() + "/err";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("tarnelc failed: " + command);
    ++runs_;
  }

 private:
  BenchHome home_;
  BigTreeOptions options_;
  std::string programDir_;
  std::string groupFile_;
  size_t runs_ = 0;
};

TarnelcBench& Bench() {
  static TarnelcBench bench;
  return bench;
}

void PerGroup(benchmark::State& state, const TarnelcBench& bench) {
  state.counters["per_group"] =
      benchmark::Counter(static_cast<double>(bench.Groups()), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

/// The first run over the fresh tree: every group gets its changes.
void BM_TarnelcGroupFileFirstRun(benchmark::State& state) {
  TarnelcBench& bench = Bench();
  if (bench.Runs() != 0) {
    state.SkipWithError("the tree has been updated already");
    return;
  }
  for (auto _ : state) bench.RunOnce();
  PerGroup(state, bench);
}
BENCHMARK(BM_TarnelcGroupFileFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// Later runs: every group is in step, nothing is changed.
void BM_TarnelcGroupFileInStep(benchmark::State& state) {
  TarnelcBench& bench = Bench();
  if (bench.Runs() == 0) bench.RunOnce();
  for (auto _ : state) bench.RunOnce();
  PerGroup(state, bench);
}
BENCHMARK(BM_TarnelcGroupFileInStep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
