// Reconciling a group's query result with its present members, on in-memory
// lists: the queries found 10,000 of 100,000 users (every tenth), the group
// has 10,000 present members (half of them found), and 1,000 always-includes
// and 1,000 excludes. Reported as time per entry of the marked list.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BigTree.h"
#include "engine/MemberChanges.h"

namespace {

using tarnel::bench::BigTreeOptions;
using tarnel::bench::BigTreeUserName;

struct Lists {
  StringList found, members, includes, excludes;
};

Lists MakeLists() {
  BigTreeOptions o;  // 100,000 users
  Lists l;
  for (size_t i = 0; i < o.users; i += 10) l.found.AddNumber(BigTreeUserName(o, i), mmAdd);
  l.found.Sort();
  // Half the members are found users, half users the queries do not find.
  for (size_t i = 0; i < 10000; ++i) l.members.Add(BigTreeUserName(o, i % 2 == 0 ? i * 5 : i * 5 + 1));
  for (size_t i = 0; i < 1000; ++i) l.includes.Add(BigTreeUserName(o, i * 7 + 3));
  for (size_t i = 0; i < 1000; ++i) l.excludes.Add(BigTreeUserName(o, i * 20));
  return l;
}

void BM_ReconcileMembers(benchmark::State& state) {
  const Lists l = MakeLists();
  const bool addMode = state.range(0) != 0;
  size_t entries = 0;
  for (auto _ : state) {
    StringList marked = ReconcileMembers(l.found, l.members, addMode, &l.includes, &l.excludes);
    entries = marked.Count();
    benchmark::DoNotOptimize(marked);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["per_entry"] = benchmark::Counter(static_cast<double>(entries) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReconcileMembers)->Arg(0)->Arg(1)->ArgName("add")->Unit(benchmark::kMillisecond);

void BM_ReconcileFiftyThousandEach(benchmark::State& state) {
  StringList found, members;
  for (int i = 0; i < 50000; ++i) found.AddNumber("u" + std::to_string(i) + ".corp", mmAdd);
  for (int i = 25000; i < 75000; ++i) members.Add("U" + std::to_string(i) + ".CORP");
  for (auto _ : state) {
    StringList marked = ReconcileMembers(found, members, false, nullptr, nullptr);
    benchmark::DoNotOptimize(marked);
  }
}
BENCHMARK(BM_ReconcileFiftyThousandEach)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
