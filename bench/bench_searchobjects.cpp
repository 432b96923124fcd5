// SearchObjects, the directory layer's search, over the big tree: a subtree
// search from BIG that finds the 10% of the users with the rare title, and
// one that finds every user. Reported as time per object found; the search
// builds its result list with the duplicate check, which must stay linear.
// TARNEL_BENCH_USERS overrides the number of users (default 100,000).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "directory/ClientGuards.h"
#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

// The imported tree and a context of the directory layer on it, made once.
struct BigTreeContext {
  BenchHome home;
  BigTreeOptions options;
  TDirContext ctx = 0;

  BigTreeContext() {
    options.users = SizeFromEnv("TARNEL_BENCH_USERS", options.users);
    const std::string ldif = home.Path() + "/big.ldif";
    WriteBigTreeLdifFile(ldif, options);
    dirclient::ImportLdifFile("BIG", ldif);
    NWCheck(ClientCallsInit(nullptr, nullptr));
    bool ok = false;
    ctx = CreateContext(false, false, ok);
    if (!ok || SetContextTree(ctx, options.organization, false) != 0)
      throw std::runtime_error("no context on the big tree");
  }
  ~BigTreeContext() {
    DirContextFree(ctx);
    ClientCallsTerm(nullptr);
  }
  BigTreeContext(const BigTreeContext&) = delete;
  BigTreeContext& operator=(const BigTreeContext&) = delete;
};

BigTreeContext& Big() {
  static BigTreeContext big;
  return big;
}

// A search uses its filter up: each call builds a new one.
PDirFilter RareTitleFilter() {
  DirFilterGuard filter;
  NWCheck(DirFilterAddToken(filter.Get(), ftAttrName, "Title", SYN_CI_STRING));
  NWCheck(DirFilterAddToken(filter.Get(), ftEqual, nullptr, 0));
  NWCheck(DirFilterAddToken(filter.Get(), ftValue, kRareTitle, SYN_CI_STRING));
  NWCheck(DirFilterAddToken(filter.Get(), ftEnd, nullptr, 0));
  return filter.Release();
}

PDirFilter EveryUserFilter() {
  DirFilterGuard filter;
  NWCheck(DirFilterAddToken(filter.Get(), ftBaseClass, nullptr, 0));
  NWCheck(DirFilterAddToken(filter.Get(), ftAttrName, "User", SYN_CI_STRING));
  NWCheck(DirFilterAddToken(filter.Get(), ftEnd, nullptr, 0));
  return filter.Release();
}

void RunSearch(benchmark::State& state, PDirFilter (*makeFilter)(), size_t expected) {
  BigTreeContext& big = Big();
  size_t found = 0;
  for (auto _ : state) {
    const StringList pairs = SearchObjects(big.ctx, big.options.organization, makeFilter(), scopeSubtree);
    found = pairs.Count() / 2;
    benchmark::DoNotOptimize(found);
  }
  if (found != expected) {
    state.SkipWithError(
        ("found " + std::to_string(found) + " objects, expected " + std::to_string(expected)).c_str());
    return;
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(found),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SearchObjectsRareTitle(benchmark::State& state) {
  RunSearch(state, RareTitleFilter, BigTreeRareUsers(Big().options));
}
BENCHMARK(BM_SearchObjectsRareTitle)->Unit(benchmark::kMillisecond);

void BM_SearchObjectsEveryUser(benchmark::State& state) {
  RunSearch(state, EveryUserFilter, Big().options.users);
}
BENCHMARK(BM_SearchObjectsEveryUser)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
