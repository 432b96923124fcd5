// tarnelc in step on trees of 10,000, 100,000 and 300,000 users: one group
// whose query finds 1%, 10% or 50% of the users and which has every user
// found as a member already (on all three sides), so a run reads, searches,
// reconciles and changes nothing. Reported as time per run and per_found,
// the time per object found. The tree of a size is made once (one import,
// with the three groups and their members) and kept for all its runs.
// TARNEL_BENCH_INSTEP_USERS picks the sizes ("10000,100000"; default all
// three).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/BigTree.h"
#include "bench/support/GroupTree.h"
#include "bench/support/TarnelcProgram.h"

namespace {

using namespace tarnel::bench;

constexpr size_t kShares[] = {1, 10, 50};

std::string GroupOfShare(size_t percent) { return "share" + std::to_string(percent); }

/// A tree of users with the three share groups, in step.
std::unique_ptr<GroupTree> MakeInStepTree(size_t users) {
  BigTreeOptions options;
  options.users = users;
  options.groups = 0;
  options.shares = true;
  std::vector<BenchGroup> groups;
  for (size_t percent : kShares)
    groups.push_back({GroupOfShare(percent), "(employeeType=" + BigTreeShareValue(percent) + ")",
                      [percent](size_t i) { return i % (100 / percent) == 0; }});
  return std::make_unique<GroupTree>(options, groups);
}

size_t Found(size_t users, size_t percent) { return (users + 100 / percent - 1) / (100 / percent); }

void BM_TarnelcInStep(benchmark::State& state) {
  const size_t users = static_cast<size_t>(state.range(0));
  const size_t percent = static_cast<size_t>(state.range(1));
  const GroupTree& tree = TreeOfSize<GroupTree>(users, MakeInStepTree);
  const std::string group = GroupOfShare(percent);
  tree.Run(group);  // untimed: the tree's pages into the system's cache
  RunEachIteration(state, [&] { tree.Run(group); });
  const double found = static_cast<double>(Found(users, percent));
  state.counters["found"] = found;
  state.counters["per_found"] =
      benchmark::Counter(found, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void InStepCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"users", "percent"});
  for (int64_t users : SizesFromEnv("TARNEL_BENCH_INSTEP_USERS", {10000, 100000, 300000}))
    for (size_t percent : kShares) b->Args({users, static_cast<int64_t>(percent)});
}
BENCHMARK(BM_TarnelcInStep)->Apply(InStepCases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
