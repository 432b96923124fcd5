// Import of a big tree from LDIF, reported as time per imported object.
// TARNEL_BENCH_USERS overrides the number of users (default 100,000).
// peak_rss_MB: the process's peak resident memory after the imports.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

void BM_ImportBigTree(benchmark::State& state) {
  BenchHome home;
  BigTreeOptions options;
  options.users = SizeFromEnv("TARNEL_BENCH_USERS", options.users);
  std::string ldif = home.Path() + "/big.ldif";
  WriteBigTreeLdifFile(ldif, options);
  const size_t objects = 1 + options.ous + options.users + options.groups;

  int round = 0;
  for (auto _ : state) {
    // A new tree each round: an import into a tree that holds the objects
    // already would measure something else.
    dirclient::ImportLdifFile("BIG" + std::to_string(++round), ldif);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kB
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(objects),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportBigTree)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
