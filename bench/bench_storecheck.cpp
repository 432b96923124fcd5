// What the checks of a damaged store cost, on trees of 100,000 and 300,000
// users: the check of the whole file that a connection makes before its
// first write (SQLite's quick check of every page), next to whole tarnelc
// runs that change one member (on three sides) or 1% of the users, the check
// included, and one that changes nothing (and checks nothing); what the
// check of every page as it is read (cell_size_check) adds to a read of the
// whole store; and SQLite's full check beside them. The tree of a size is
// made once (one import) and kept for its runs; TARNEL_BENCH_CHECK_USERS
// picks the sizes ("100000"; default both).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/BigTree.h"
#include "bench/support/TarnelcProgram.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Sql.h"

namespace {

using namespace tarnel::bench;

/// A tree with the group "one", whose members are the users of the 1% share:
/// tarnelc's query option then adds or removes one user more.
class CheckTree {
 public:
  explicit CheckTree(size_t users) {
    options_.users = users;
    options_.groups = 0;
    options_.shares = true;
    const std::string& org = options_.organization;
    std::stringstream ldif;
    WriteBigTreeLdif(ldif, options_);
    ldif << AdminEntryLdif(org) << "dn: cn=one,o=" << org << "\nobjectClass: groupOfNames\ncn: one\n";
    for (size_t i = 0; i < users; i += 100) ldif << "member: " << BigTreeUserDn(options_, i) << "\n";
    ldif << "\ndn: cn=many,o=" << org << "\nobjectClass: groupOfNames\ncn: many\n\n";
    dirclient::ImportLdif(org, ldif);
    program_ = std::make_unique<TarnelcProgram>(home_, org);
  }

  std::string StorePath() const { return home_.Path() + "/big.tree"; }

  /// One run of "one" that makes one change: it adds the user u000001 (not
  /// of the share) and the next run removes it again.
  void RunOneChange() {
    Run(!added_);
    added_ = !added_;
  }
  /// The same run, finding the group in step: it reads as much and writes nothing.
  void RunInStep() { Run("one", Filter(added_)); }
  /// One run of "many" that changes 1% of the users: it adds the users of
  /// the share, and the next run, whose query finds nobody, removes them.
  void RunOnePercentChanged() {
    Run("many", filled_ ? "(employeeType=nobody)" : Filter(false));
    filled_ = !filled_;
  }

 private:
  static std::string Filter(bool withExtraUser) {
    const std::string share = "(employeeType=" + BigTreeShareValue(1) + ")";
    return withExtraUser ? "(|" + share + "(cn=u000001))" : share;
  }
  void Run(bool withExtraUser) { Run("one", Filter(withExtraUser)); }
  void Run(const std::string& group, const std::string& filter) {
    const std::string& org = options_.organization;
    program_->Run(group + "." + org + " '/f=ldap:///o=" + org + "??sub?" + filter + "'");
  }

  BenchHome home_;
  BigTreeOptions options_;
  std::unique_ptr<TarnelcProgram> program_;
  bool added_ = false;
  bool filled_ = false;
};

// One tree at a time: the largest holds about 200 MB.
CheckTree& TreeOf(size_t users) {
  static size_t made = 0;
  static std::unique_ptr<CheckTree> tree;
  if (made != users) {
    tree.reset();
    tree = std::make_unique<CheckTree>(users);
    made = users;
  }
  return *tree;
}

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
// their rows, for comparison: it looks up every row in every index.
void BM_FullIntegrityCheck(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  for (auto _ : state) {
    dirclient::Db db(tree.StorePath(), false);
    dirclient::Stmt check(db, "PRAGMA integrity_check(1)");
    if (!check.Step() || check.Text(0) != "ok") throw std::runtime_error("the store is damaged");
  }
}

void BM_TarnelcOneChange(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  tree.RunOneChange();  // untimed: the tree's pages into the system's cache
  RunEachIteration(state, [&] { tree.RunOneChange(); });
}

void BM_TarnelcOnePercentChanged(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  RunEachIteration(state, [&] { tree.RunOnePercentChanged(); });
  state.counters["changed"] = static_cast<double>(users / 100);
}

void BM_TarnelcInStep(benchmark::State& state, size_t users) {
  CheckTree& tree = TreeOf(users);
  tree.RunInStep();  // untimed, as above
  RunEachIteration(state, [&] { tree.RunInStep(); });
}

// Every page of the tables and of the indexes that reads go through, by a
// connection whose page cache is empty, as a program's first reads find it.
void ReadWholeStore(const std::string& path, bool cellSizeCheck) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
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

void BM_ReadWholeStore(benchmark::State& state, size_t users, bool check) {
  CheckTree& tree = TreeOf(users);
  ReadWholeStore(tree.StorePath(), check);  // untimed: the file into the system's cache
  for (auto _ : state) ReadWholeStore(tree.StorePath(), check);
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
    add("BM_TarnelcOneChange", 6, BM_TarnelcOneChange);
    add("BM_TarnelcOnePercentChanged", 4, BM_TarnelcOnePercentChanged);
    add("BM_TarnelcInStep", 6, BM_TarnelcInStep);
    add("BM_ReadWholeStore/cell_size_check:0", 5, BM_ReadWholeStore, false);
    add("BM_ReadWholeStore/cell_size_check:1", 5, BM_ReadWholeStore, true);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
