// What the checks of a damaged store cost, on trees of 100,000 and 300,000
// users. A store of this build has a checksum in every page, checked as the
// page is read: reading every table and index with and without the checks
// shows their price. Whole tarnelc runs that change one member (on three
// sides), two members of a group of 10,000 or 1% of the users, each beside
// its twin in step (the same reads, no write), show what a write costs a
// run. The checks a store once had (the quick check of the whole file before
// a connection's first write, still made on a store without checksums) and
// the alternative (SQLite's full check, before every write, test run and
// export) are measured beside them. The tree of a size is made once (one
// import) and kept for its runs; TARNEL_BENCH_CHECK_USERS picks the sizes
// ("100000"; default both).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BigTree.h"
#include "bench/support/GroupTree.h"
#include "bench/support/TarnelcProgram.h"
#include "platform/client/Sql.h"
#include "platform/client/StoreContent.h"
#include "platform/client/StoreSurvey.h"
#include "platform/client/StoreVfs.h"

namespace {

using namespace tarnel::bench;

// The group "two" has as members the users its filter finds, 10,000 at any
// size; the other two users below are added and removed by its runs.
constexpr size_t kTwoGroupMembers = 10000;

std::string Share1() { return "(employeeType=" + BigTreeShareValue(1) + ")"; }
std::string Tagged() { return std::string("(employeeType=") + kTaggedType + ")"; }

/// A tree with the group "one", whose members are the users of the 1% share,
/// the group "two" of 10,000 members, and the empty group "many": tarnelc's
/// query option adds or removes one user more, two users more, or 1% of the
/// users.
class CheckTree {
 public:
  explicit CheckTree(size_t users) : tree_(Options(users), Groups(users)) {}

  std::string StorePath() const { return tree_.StorePath(); }

  /// One run of "one" that makes one change: it adds the user u000001 (not
  /// of the share) and the next run removes it again.
  void RunOneChange() {
    tree_.RunWithFilter("one", WithExtraUsers(Share1(), !oneAdded_, 1));
    oneAdded_ = !oneAdded_;
  }
  /// The same run, finding the group in step: it reads as much and writes nothing.
  void RunOneInStep() const { tree_.RunWithFilter("one", WithExtraUsers(Share1(), oneAdded_, 1)); }
  /// One run of "two" that changes two of its 10,000 members: it adds the
  /// users u000001 and u000002 (not tagged), the next run removes them.
  void RunTwoChanged() {
    tree_.RunWithFilter("two", WithExtraUsers(Tagged(), !twoAdded_, 2));
    twoAdded_ = !twoAdded_;
  }
  void RunTwoInStep() const { tree_.RunWithFilter("two", WithExtraUsers(Tagged(), twoAdded_, 2)); }
  /// One run of "many" that changes 1% of the users: it adds the users of
  /// the share, and the next run, whose query finds nobody, removes them.
  void RunOnePercentChanged() {
    tree_.RunWithFilter("many", manyFilled_ ? "(employeeType=nobody)" : Share1());
    manyFilled_ = !manyFilled_;
  }

 private:
  static BigTreeOptions Options(size_t users) {
    BigTreeOptions options;
    options.users = users;
    options.groups = 0;
    options.shares = true;
    options.tagEvery = users / kTwoGroupMembers;
    return options;
  }
  static std::vector<BenchGroup> Groups(size_t users) {
    const size_t tagEvery = users / kTwoGroupMembers;
    return {{"one", "", [](size_t i) { return i % 100 == 0; }},
            {"two", "", [tagEvery](size_t i) { return i % tagEvery == 0; }},
            {"many", "", nullptr}};
  }
  // The filter, or with the users u000001 to u00000<extra> too.
  static std::string WithExtraUsers(const std::string& filter, bool withExtra, size_t extra) {
    if (!withExtra) return filter;
    std::string users;
    for (size_t i = 1; i <= extra; ++i) users += "(cn=u00000" + std::to_string(i) + ")";
    return "(|" + filter + users + ")";
  }

  GroupTree tree_;
  bool oneAdded_ = false;
  bool twoAdded_ = false;
  bool manyFilled_ = false;
};

CheckTree& TreeOf(size_t users) {
  return TreeOfSize<CheckTree>(users, [](size_t n) { return std::make_unique<CheckTree>(n); });
}

// The quick check of the whole file, which a connection to a store without
// checksums makes before its first write (and every connection made before
// the checksums).
void BM_StoreCheck(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  dirclient::Db(tree.StorePath(), false).CheckIntact();  // untimed: the file into the system's cache
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<dirclient::Db>(tree.StorePath(), false);
    state.ResumeTiming();
    db->CheckIntact();
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}

// SQLite's full check, which also finds an index whose keys no longer match
// their rows: it looks up every row in every index.
void BM_FullIntegrityCheck(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  for (auto _ : state) dirclient::Db(tree.StorePath(), false).CheckWhole();
}

// What dirclient check surveys: every page against its checksum, SQLite's
// full check, and every row read as the programs read it (measured alone
// beside it).
void BM_SurveyStore(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  for (auto _ : state) {
    dirclient::Db db(tree.StorePath(), false, dirclient::Pages::kAsTheyStand);
    dirclient::SurveyStore(db);
  }
}

void BM_ReadStoreContent(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  for (auto _ : state) {
    dirclient::Db db(tree.StorePath(), false);
    const dirclient::ContentFindings found = dirclient::ReadStoreContent(db);
    if (found.count != 0) throw std::runtime_error("the tree's rows do not read: " + found.first.front());
  }
}

// Each run beside the next one, so that the two alternate as the tree's
// state does (a run that adds, then one that removes).
template <void (CheckTree::*run)()>
void BM_TarnelcChanged(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  (tree.*run)();  // untimed: the tree's pages into the system's cache
  RunEachIteration(state, [&] { (tree.*run)(); });
}

template <void (CheckTree::*run)() const>
void BM_TarnelcInStepOf(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  (tree.*run)();  // untimed, as above
  RunEachIteration(state, [&] { (tree.*run)(); });
}

void BM_TarnelcOnePercentChanged(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  RunEachIteration(state, [&] { tree.RunOnePercentChanged(); });
  state.counters["changed"] = static_cast<double>(users / 100);
}

// Every page of the tables and of the indexes that reads go through, by a
// connection whose page cache is empty, as a program's first reads find it:
// through the stores' file layer (every page's checksum checked) or the
// system's (none).
void ReadWholeStore(const std::string& path, bool cellSizeCheck, bool pageChecks) {
  sqlite3* db = nullptr;
  const char* vfs = pageChecks ? dirclient::StoreVfs() : nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, vfs) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  const std::string sql =
      std::string("PRAGMA cell_size_check=") + (cellSizeCheck ? "ON" : "OFF") +
      ";"
      "SELECT max(length(data)) FROM vals NOT INDEXED;"
      "SELECT max(rdn) FROM objects NOT INDEXED;"
      "SELECT max(attr) FROM vals INDEXED BY vals_obj WHERE obj >= 0;"
      "SELECT max(norm) FROM vals INDEXED BY vals_norm WHERE attr >= '' AND syntax <> 1;"
      "SELECT max(ref) FROM vals INDEXED BY vals_ref WHERE attr >= '' AND ref IS NOT NULL;"
      "SELECT max(rdn_norm) FROM objects INDEXED BY objects_child WHERE parent >= 0;"
      "SELECT max(rpath) FROM objects WHERE rpath >= x'';";
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot read " + path);
}

void BM_ReadWholeStore(benchmark::State& state, size_t users, bool cellSizeCheck, bool pageChecks) {
  CheckTree& tree = TreeOf(users);
  ReadWholeStore(tree.StorePath(), cellSizeCheck, pageChecks);  // untimed: the file into the system's cache
  for (auto _ : state) ReadWholeStore(tree.StorePath(), cellSizeCheck, pageChecks);
}

}  // namespace

// Size by size, so that each size's tree is made once for its benchmarks.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int64_t users : SizesFromEnv("TARNEL_BENCH_CHECK_USERS", {100000, 300000})) {
    const size_t n = static_cast<size_t>(users);
    const std::string size = "/users:" + std::to_string(users);
    auto add = [&](const std::string& name, int iterations, auto function, auto... args) {
      benchmark::RegisterBenchmark((name + size).c_str(), function, n, args...)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(iterations)
          ->UseRealTime();
    };
    add("BM_StoreCheck", 5, BM_StoreCheck);
    add("BM_FullIntegrityCheck", 2, BM_FullIntegrityCheck);
    add("BM_SurveyStore", 2, BM_SurveyStore);
    add("BM_ReadStoreContent", 3, BM_ReadStoreContent);
    add("BM_TarnelcOneChange", 6, BM_TarnelcChanged<&CheckTree::RunOneChange>);
    add("BM_TarnelcInStep", 6, BM_TarnelcInStepOf<&CheckTree::RunOneInStep>);
    add("BM_TarnelcTwoOfTenThousandChanged", 6, BM_TarnelcChanged<&CheckTree::RunTwoChanged>);
    add("BM_TarnelcTwoOfTenThousandInStep", 6, BM_TarnelcInStepOf<&CheckTree::RunTwoInStep>);
    add("BM_TarnelcOnePercentChanged", 4, BM_TarnelcOnePercentChanged);
    add("BM_ReadWholeStore/cell_size_check:0/page_checks:0", 5, BM_ReadWholeStore, false, false);
    add("BM_ReadWholeStore/cell_size_check:1/page_checks:0", 5, BM_ReadWholeStore, true, false);
    add("BM_ReadWholeStore/cell_size_check:1/page_checks:1", 5, BM_ReadWholeStore, true, true);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
