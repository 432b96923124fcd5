// The cost of one member added to a group that already has 100, 1,000 or
// 10,000 members: the directory layer's AddMember (the group's "Member", the
// user's "Group Membership" and the security equivalence with its back link),
// 100 members per iteration, removed again untimed so the group keeps its
// size. A flat per_member across the three sizes means an add does not read
// the members already there. TARNEL_BENCH_USERS overrides the tree's size.
#include <benchmark/benchmark.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "directory/NWBase.h"
#include "directory/NWHelper3.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using namespace tarnel::bench;

constexpr size_t kAddedPerIteration = 100;
constexpr size_t kSizes[] = {100, 1000, 10000};

std::string GroupOf(size_t members) { return "m" + std::to_string(members); }

/// "u000012.ou012.BIG" as the LDAP DN the import reads.
std::string DnOfUser(const BigTreeOptions& o, size_t i) {
  std::string dotted = BigTreeUserName(o, i);
  size_t a = dotted.find('.'), b = dotted.find('.', a + 1);
  return "cn=" + dotted.substr(0, a) + ",ou=" + dotted.substr(a + 1, b - a - 1) +
         ",o=" + dotted.substr(b + 1);
}

/// A tree with one group per size, holding users 0 .. size-1; a logged-in context.
class MemberBench {
 public:
  MemberBench() {
    options_.users = SizeFromEnv("TARNEL_BENCH_USERS", 20000);
    options_.groups = 0;
    if (options_.users < kSizes[2] + kAddedPerIteration) throw std::runtime_error("the tree is too small");
    const std::string& org = options_.organization;
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << "dn: cn=admin,o=" << org << "\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n";
    for (size_t size : kSizes) {
      ldif << "dn: cn=" << GroupOf(size) << ",o=" << org
           << "\nobjectClass: groupOfNames\ncn: " << GroupOf(size) << "\n";
      for (size_t i = 0; i < size; ++i) ldif << "member: " << DnOfUser(options_, i) << "\n";
      ldif << "\n";
    }
    dirclient::ImportLdif(org, ldif);
    dirclient::SetPassword(org, "admin." + org, "bench");
    dirclient::Login(org, "admin." + org, "bench");
    if (ClientCallsInit(nullptr, nullptr) != 0) throw std::runtime_error("client start-up failed");
    bool ok = false;
    ctx_ = CreateContext(false, false, ok);
    if (!ok || SetContextTree(ctx_, org, false) != 0) throw std::runtime_error("no context");
  }
  ~MemberBench() {
    DirContextFree(ctx_);
    ClientCallsTerm(nullptr);
  }
  MemberBench(const MemberBench&) = delete;
  MemberBench& operator=(const MemberBench&) = delete;

  /// Users kSizes[2] .. + kAddedPerIteration: members of no group yet.
  void AddAll(size_t size) {
    for (size_t k = 0; k < kAddedPerIteration; ++k) AddMember(ctx_, User(k), Group(size));
  }
  void RemoveAll(size_t size) {
    for (size_t k = 0; k < kAddedPerIteration; ++k) RemoveMember(ctx_, User(k), Group(size));
  }

 private:
  std::string User(size_t k) const { return "." + BigTreeUserName(options_, kSizes[2] + k); }
  std::string Group(size_t size) const { return "." + GroupOf(size) + "." + options_.organization; }

  BenchHome home_;
  BigTreeOptions options_;
  TDirContext ctx_ = 0;
};

void BM_MemberAddCost(benchmark::State& state) {
  static MemberBench bench;
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    bench.AddAll(size);
    state.PauseTiming();
    bench.RemoveAll(size);
    state.ResumeTiming();
  }
  state.counters["per_member"] =
      benchmark::Counter(static_cast<double>(kAddedPerIteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemberAddCost)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("members")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
