// Subtree DirSearch over a big tree for a title that 10% of the users carry,
// straight through the client API; reported as time per found object.
// TARNEL_BENCH_USERS overrides the number of users (default 100,000).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

void Check(NWResult r, const char* what) {
  if (r != 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(r));
}

struct BufFree {
  void operator()(DirBuffer* b) const { DirBufFree(b); }
};
using BufPtr = std::unique_ptr<DirBuffer, BufFree>;

BufPtr AllocBuf() {
  PDirBuf b = nullptr;
  Check(DirBufAlloc(kDirBufMax, &b), "DirBufAlloc");
  return BufPtr(b);
}

// The client library and one typeless context on the tree, for the run.
class Session {
 public:
  explicit Session(const std::string& tree) {
    Check(ClientCallsInit(nullptr, nullptr), "ClientCallsInit");
    Check(DirContextCreate(&ctx_), "DirContextCreate");
    uint32_t flags = cfDefaultFlags | cfTypelessNames;
    Check(DirContextSetKey(ctx_, ckFlags, &flags), "DirContextSetKey flags");
    Check(DirContextSetKey(ctx_, ckTreeName, tree.c_str()), "DirContextSetKey tree");
    Check(DirContextSetKey(ctx_, ckNameContext, "[Root]"), "DirContextSetKey name context");
  }
  ~Session() {
    DirContextFree(ctx_);
    ClientCallsTerm(nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  TDirContext Context() const { return ctx_; }

 private:
  TDirContext ctx_ = 0;
};

// Title = kRareTitle as a search filter buffer.
BufPtr TitleFilter(TDirContext ctx) {
  BufPtr buf = AllocBuf();
  Check(DirBufInit(ctx, dsopFilter, buf.get()), "DirBufInit filter");
  PDirFilter filter = nullptr;
  Check(DirFilterCreate(&filter), "DirFilterCreate");
  NWResult r = DirFilterAddToken(filter, ftAttrName, "Title", SYN_CI_STRING);
  if (r == 0) r = DirFilterAddToken(filter, ftEqual, nullptr, 0);
  if (r == 0) r = DirFilterAddToken(filter, ftValue, kRareTitle, SYN_CI_STRING);
  if (r == 0) r = DirFilterAddToken(filter, ftEnd, nullptr, 0);
  if (r == 0) r = DirBufPutFilter(ctx, buf.get(), filter, nullptr);
  if (r != 0) DirFilterFree(filter);
  Check(r, "building the filter");
  return buf;
}

// One whole search, every batch; returns the number of objects found.
size_t SearchAll(TDirContext ctx, const std::string& base, DirBuffer* filter, DirBuffer* reply) {
  size_t found = 0;
  TIterHandle iter = -1;
  char name[kMaxDN + 1];
  do {
    Check(DirSearch(ctx, base.c_str(), scopeSubtree, 0, filter, infoNames, 0, nullptr, &iter, 0, nullptr,
                    reply),
          "DirSearch");
    uint32_t count = 0;
    Check(DirReplyObjectCount(ctx, reply, &count), "DirReplyObjectCount");
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t attrs = 0;
      TDirEntryInfo info{};
      Check(DirReplyNextObject(ctx, reply, name, sizeof name, &attrs, &info), "DirReplyNextObject");
      ++found;
    }
  } while (iter != -1);
  return found;
}

// The imported tree and an open session, made once: the benchmark function
// is called several times while the library settles the iteration count.
struct BigTreeSearch {
  BenchHome home;
  BigTreeOptions options;
  std::unique_ptr<Session> session;
  BufPtr filter;
  BufPtr reply;

  BigTreeSearch() {
    options.users = SizeFromEnv("TARNEL_BENCH_USERS", options.users);
    std::string ldif = home.Path() + "/big.ldif";
    WriteBigTreeLdifFile(ldif, options);
    dirclient::ImportLdifFile("BIG", ldif);
    session = std::make_unique<Session>("BIG");
    filter = TitleFilter(session->Context());
    reply = AllocBuf();
  }
  ~BigTreeSearch() {
    filter.reset();
    reply.reset();
    session.reset();
  }
};

BigTreeSearch& Big() {
  static BigTreeSearch big;
  return big;
}

void BM_DirSearchRareTitle(benchmark::State& state) {
  BigTreeSearch& big = Big();
  const BigTreeOptions& options = big.options;
  size_t found = 0;
  for (auto _ : state) {
    found = SearchAll(big.session->Context(), options.organization, big.filter.get(), big.reply.get());
    benchmark::DoNotOptimize(found);
  }
  if (found != BigTreeRareUsers(options)) {
    state.SkipWithError(
        ("found " + std::to_string(found) + " objects, expected " + std::to_string(BigTreeRareUsers(options)))
            .c_str());
    return;
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(found),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirSearchRareTitle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
