// Reconciling a group's query result with its present members.
//
// BM_GroupRunAndReconcile: a group on the 100,000-user tree whose stored
// query finds 10,000 users (every tenth), with 10,000 present members (half
// of them found): the group's queries are loaded and run, its members read
// and the marked list made, as tarnelc does for one group (without applying
// it). TARNEL_BENCH_USERS overrides the number of users.
// BM_ReconcileMembers: the reconciliation alone, on in-memory lists of the
// same shape plus 1,000 always-includes and 1,000 excludes.
// Both report the time per entry of the marked list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "engine/AttributeMap.h"
#include "engine/MemberChanges.h"
#include "engine/QueryRun.h"
#include "engine/StoredQueries.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"

namespace {

using tarnel::bench::BenchHome;
using tarnel::bench::BigTreeOptions;
using tarnel::bench::BigTreeUserName;
using tarnel::bench::SizeFromEnv;

constexpr size_t kPresentMembers = 10000;

/// "u000012.ou012.BIG" as the LDAP DN the import reads.
std::string DnOf(const std::string& dotted) {
  std::string dn;
  const char* types[] = {"cn=", "ou=", "o="};
  size_t part = 0, start = 0;
  for (size_t dot; (dot = dotted.find('.', start)) != std::string::npos && part < 2; start = dot + 1, ++part)
    dn += types[part] + dotted.substr(start, dot - start) + ",";
  return dn + types[part] + dotted.substr(start);
}

class FailingFrontEnd : public FrontEnd {
 public:
  void ShowMessage(const std::string& text) override { throw std::runtime_error("engine report: " + text); }
};

/// The big tree with one group "bench" and a logged-in engine state; made once.
class GroupBench {
 public:
  GroupBench() {
    options_.users = SizeFromEnv("TARNEL_BENCH_USERS", options_.users);
    options_.groups = 0;
    const std::string org = options_.organization;
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << "dn: cn=admin,o=" << org << "\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n"
         << "dn: cn=bench,o=" << org << "\nobjectClass: groupOfNames\ncn: bench\n"
         << "l: q:ldap:///o=" << org << "??sub?(title=" << tarnel::bench::kRareTitle << ")\nl: s:0\n";
    // Every other present member is one the query finds (a multiple of ten).
    for (size_t k = 0; k < kPresentMembers && k * 5 < options_.users; ++k)
      ldif << "member: " << DnOf(BigTreeUserName(options_, k % 2 == 0 ? k * 5 : k * 5 + 1)) << "\n";
    dirclient::ImportLdif(org, ldif);
    dirclient::SetPassword(org, "admin." + org, "bench");
    dirclient::Login(org, "admin." + org, "bench");

    if (ClientCallsInit(nullptr, nullptr) != 0) throw std::runtime_error("client start-up failed");
    bool ok = false;
    state_.DSContext = CreateContext(false, false, ok);
    if (!ok || SetContextTree(state_.DSContext, org, false) != 0) throw std::runtime_error("no context");
    state_.TreeName = org;
    state_.DataDir = home_.Path() + "/";
    std::ofstream(state_.DataDir + "mappings.dat") << "sn=Surname\n";
    LoadAttributeMap(state_);
    group_ = "bench." + org;
  }
  ~GroupBench() {
    DirContextFree(state_.DSContext);
    ClientCallsTerm(nullptr);
  }
  GroupBench(const GroupBench&) = delete;
  GroupBench& operator=(const GroupBench&) = delete;

  /// One group's run and reconciliation; the number of marked entries.
  size_t RunOnce() {
    LoadQueries(state_, frontEnd_, group_, "L", kConsoleQueries);
    std::optional<StringList> found = RunQueries(state_, frontEnd_);
    if (!found) throw std::runtime_error("the run gave no list");
    StringList members = ReadAttrValues(state_.DSContext, group_, "Member", ';');
    members.Sort();
    foundCount_ = found->Count();
    memberCount_ = members.Count();
    return ReconcileMembers(*found, members, state_.AddMode, nullptr, nullptr).Count();
  }
  size_t Found() const { return foundCount_; }
  size_t Members() const { return memberCount_; }

 private:
  BenchHome home_;
  BigTreeOptions options_;
  EngineState state_;
  FailingFrontEnd frontEnd_;
  std::string group_;
  size_t foundCount_ = 0, memberCount_ = 0;
};

void BM_GroupRunAndReconcile(benchmark::State& state) {
  static GroupBench bench;
  size_t entries = 0;
  for (auto _ : state) entries = bench.RunOnce();
  state.counters["found"] = static_cast<double>(bench.Found());
  state.counters["members"] = static_cast<double>(bench.Members());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(entries),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroupRunAndReconcile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(entries) * static_cast<double>(state.iterations()),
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
