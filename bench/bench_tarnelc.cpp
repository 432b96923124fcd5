// tarnelc run as the real program from a program folder of its own, on a
// 100,000-user tree: over a group file of 1,000 groups (time per group), and
// on one group whose query finds 10,000 users (time per member).
//
// The group file: The first run adds 999 members to each of the 100 groups whose unit
// carries the rare title and removes the one member of each other group;
// later runs find every group in step already (the steady state of a nightly
// run). The two are measured apart: averaged together they describe neither.
// One group: the first run adds the 10,000 found users on all three sides to
// a group without members; later runs find it in step.
// TARNEL_BENCH_USERS and TARNEL_BENCH_GROUPS override the sizes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "bench/support/TarnelcProgram.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

/// The tree, the logged-in workstation, a program folder with tarnelc and its
/// files, and the group file or the one group: made once for all iterations.
class TarnelcBench {
 public:
  /// oneGroup: no groups of the generator, but "bench" (the rare title from
  /// the organization, no members yet), and tarnelc runs on it alone.
  explicit TarnelcBench(bool oneGroup) {
    options_.users = SizeFromEnv("TARNEL_BENCH_USERS", 100000);
    options_.groups = oneGroup ? 0 : SizeFromEnv("TARNEL_BENCH_GROUPS", 1000);
    const std::string& org = options_.organization;
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << AdminEntryLdif(org);
    if (oneGroup)
      ldif << "dn: cn=bench,o=" << org << "\nobjectClass: groupOfNames\ncn: bench\nl: q:ldap:///o=" << org
           << "??sub?(title=" << kRareTitle << ")\nl: s:0\n\n";
    dirclient::ImportLdif(options_.organization, ldif);
    program_ = std::make_unique<TarnelcProgram>(home_, org);
    if (oneGroup) {
      arguments_ = "bench." + org;
      return;
    }
    arguments_ = "@" + home_.Path() + "/groups.txt";
    std::ofstream groups(home_.Path() + "/groups.txt");
    for (const std::string& g : BigTreeGroupNames(options_)) groups << g << "\n";
  }

  size_t Groups() const { return options_.groups; }
  size_t Found() const { return BigTreeRareUsers(options_); }
  size_t Runs() const { return runs_; }

  /// One whole run over the group file; throws when tarnelc does not end with 0.
  void RunOnce() {
    program_->Run(arguments_);
    ++runs_;
  }

 private:
  BenchHome home_;
  BigTreeOptions options_;
  std::unique_ptr<TarnelcProgram> program_;
  std::string arguments_;
  size_t runs_ = 0;
};

TarnelcBench& Bench() {
  static TarnelcBench bench(false);
  return bench;
}

TarnelcBench& OneGroupBench() {
  static TarnelcBench bench(true);
  return bench;
}

void PerGroup(benchmark::State& state, const TarnelcBench& bench) {
  state.counters["per_group"] =
      benchmark::Counter(static_cast<double>(bench.Groups()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The first run over the fresh tree: every group gets its changes.
void BM_TarnelcGroupFileFirstRun(benchmark::State& state) {
  TarnelcBench& bench = Bench();
  if (bench.Runs() != 0) {
    state.SkipWithError("the tree has been updated already");
    return;
  }
  RunEachIteration(state, [&] { bench.RunOnce(); });
  PerGroup(state, bench);
}
BENCHMARK(BM_TarnelcGroupFileFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// Later runs: every group is in step, nothing is changed.
void BM_TarnelcGroupFileInStep(benchmark::State& state) {
  TarnelcBench& bench = Bench();
  if (bench.Runs() == 0) bench.RunOnce();
  RunEachIteration(state, [&] { bench.RunOnce(); });
  PerGroup(state, bench);
}
BENCHMARK(BM_TarnelcGroupFileInStep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PerMember(benchmark::State& state, const TarnelcBench& bench) {
  state.counters["per_member"] =
      benchmark::Counter(static_cast<double>(bench.Found()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The first run of the one group: 10,000 members added on three sides.
void BM_TarnelcOneGroupFirstRun(benchmark::State& state) {
  TarnelcBench& bench = OneGroupBench();
  if (bench.Runs() != 0) {
    state.SkipWithError("the tree has been updated already");
    return;
  }
  RunEachIteration(state, [&] { bench.RunOnce(); });
  PerMember(state, bench);
}
BENCHMARK(BM_TarnelcOneGroupFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

/// Later runs of the one group: 10,000 found, 10,000 members, nothing to change.
void BM_TarnelcOneGroupInStep(benchmark::State& state) {
  TarnelcBench& bench = OneGroupBench();
  if (bench.Runs() == 0) bench.RunOnce();
  RunEachIteration(state, [&] { bench.RunOnce(); });
  PerMember(state, bench);
}
BENCHMARK(BM_TarnelcOneGroupInStep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
