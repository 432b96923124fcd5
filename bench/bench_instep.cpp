// tarnelc in step on trees of 10,000, 100,000 and 300,000 users: one group
// whose query finds 1%, 10% or 50% of the users and which has every user
// found as a member already (on all three sides), so a run reads, searches,
// reconciles and changes nothing. Reported as time per run and per_found,
// the time per object found. The tree of a size is made once (one import,
// with the three groups and their members) and kept for all its runs.
// TARNEL_BENCH_INSTEP_USERS picks the sizes ("10000,100000"; default all
// three).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "bench/support/TarnelcProgram.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

constexpr size_t kShares[] = {1, 10, 50};

std::string GroupOfShare(size_t percent) { return "share" + std::to_string(percent); }

/// A tree of users with the three share groups, in step, and tarnelc.
class InStepTree {
 public:
  explicit InStepTree(size_t users) {
    options_.users = users;
    options_.groups = 0;
    options_.shares = true;
    const std::string& org = options_.organization;
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << AdminEntryLdif(org);
    for (size_t percent : kShares) {
      ldif << "dn: cn=" << GroupOfShare(percent) << ",o=" << org
           << "\nobjectClass: groupOfNames\nl: q:ldap:///o=" << org
           << "??sub?(employeeType=" << BigTreeShareValue(percent) << ")\nl: s:0\n";
      for (size_t i = 0; i < users; i += 100 / percent)
        ldif << "member: " << BigTreeUserDn(options_, i) << "\n";
      ldif << "\n";
    }
    dirclient::ImportLdif(org, ldif);
    program_ = std::make_unique<TarnelcProgram>(home_, org);
  }

  static size_t Found(size_t users, size_t percent) { return (users + 100 / percent - 1) / (100 / percent); }

  void Run(size_t percent) const { program_->Run(GroupOfShare(percent) + "." + options_.organization); }

 private:
  BenchHome home_;
  BigTreeOptions options_;
  std::unique_ptr<TarnelcProgram> program_;
};

// One tree at a time: the benchmarks run size by size, and a home holds
// hundreds of megabytes at the largest size.
InStepTree& TreeOf(size_t users) {
  static size_t made = 0;
  static std::unique_ptr<InStepTree> tree;
  if (made != users) {
    tree.reset();
    tree = std::make_unique<InStepTree>(users);
    made = users;
  }
  return *tree;
}

void BM_TarnelcInStep(benchmark::State& state) {
  const size_t users = static_cast<size_t>(state.range(0));
  const size_t percent = static_cast<size_t>(state.range(1));
  const InStepTree& tree = TreeOf(users);
  tree.Run(percent);  // untimed: the tree's pages into the system's cache
  RunEachIteration(state, [&] { tree.Run(percent); });
  const double found = static_cast<double>(InStepTree::Found(users, percent));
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
