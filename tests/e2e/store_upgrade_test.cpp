// A store of an earlier format, without checksums in its pages: the first
// program that may write it checks it whole and gives it the checksums,
// once, and every run answers as on a store of this build. A damaged one is
// refused with the damage and left as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "platform/client/DirClient.h"
#include "platform/client/Sql.h"
#include "platform/client/Store.h"
#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreFormats.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class StoreUpgradeTest : public BigUnitTest, public testing::WithParamInterface<int> {
 protected:
  ChildResult Export() { return Dirclient({"export", "CORP"}); }
};

TEST_P(StoreUpgradeTest, IsUpgradedOnceAndAnswersAsAStoreOfThisBuild) {
  const std::string whole = ReadBytes(tree_);
  const ChildResult run = Run({"BigManagers.CORP", "/v"});
  const ChildResult exported = Export();
  ASSERT_EQ(run.exitCode, 0);
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(tree_ + suffix);
  std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;

  MakeEarlierFormat(tree_, GetParam());
  ASSERT_EQ(ReadBytes(tree_).at(kReserveByte), 0);
  const ChildResult upgraded = Run({"BigManagers.CORP", "/v"});
  EXPECT_EQ(upgraded.exitCode, 0);
  EXPECT_EQ(upgraded.out, run.out);
  EXPECT_EQ(upgraded.err, run.err);
  EXPECT_EQ(ReadBytes(tree_).at(kReserveByte), 8);
  EXPECT_TRUE(dirclient::Db(tree_, false).PagesChecked());
  EXPECT_NO_THROW(dirclient::Db(tree_, false).CheckWhole());
  EXPECT_EQ(HalfMembers(tree_), Lines{});
  EXPECT_EQ(Export().out, exported.out);

  // Once: a later run finds the checksums there and leaves the file as it is.
  const std::string after = ReadBytes(tree_);
  EXPECT_EQ(Run({"BigManagers.CORP", "/t"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(tree_), after);
}

TEST_P(StoreUpgradeTest, IsRefusedWhenItsTablesAreDamagedAndLeftAsItWas) {
  MakeEarlierFormat(tree_, GetParam());
  // The cell offsets of a leaf page of the values: a page SQLite may read
  // as other rows, which only the full check of the upgrade finds.
  const Lines leaves =
      QueryStoreFile(tree_, "SELECT pageno FROM dbstat WHERE name='vals' AND pagetype='leaf' ORDER BY path");
  ASSERT_GE(leaves.size(), 3u);
  const int64_t page = std::stoll(leaves[leaves.size() / 2]);
  std::string bytes = ReadBytes(tree_).substr(static_cast<size_t>((page - 1) * 4096 + 8), 8);
  for (char& c : bytes) c = static_cast<char>(~c);
  WriteBytes(tree_, (page - 1) * 4096 + 8, bytes);
  const std::string before = ReadBytes(tree_);

  // The run reads first; the upgrade before its first write refuses it.
  const ChildResult r = Run({"BigManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_GE(r.out.size(), 3u);
  EXPECT_EQ(Lines(r.out.begin(), r.out.begin() + 3), WithBanner({}));
  for (size_t i = 3; i < r.out.size(); ++i) EXPECT_EQ(r.out[i].substr(0, 8), "   Ok   ") << r.out[i];
  EXPECT_EQ(r.err, (Lines{"Netware error -704 (0xFFFFFD40)",
                          "the store " + tree_ +
                              " is damaged: database disk image is malformed (dirclient check corp tells more)"}));
  EXPECT_EQ(ReadBytes(tree_), before);
  EXPECT_FALSE(fs::exists(tree_ + "-wal") && fs::file_size(tree_ + "-wal") > 0);
}

// A program that only looks (a test run, an export, a check, a show) leaves
// a store of an earlier format as it is, byte for byte.
TEST_P(StoreUpgradeTest, IsNotUpgradedByAProgramThatOnlyLooks) {
  MakeEarlierFormat(tree_, GetParam());
  const std::string before = ReadBytes(tree_);
  EXPECT_EQ(Run({"BigManagers.CORP", "/t"}).exitCode, 0);
  EXPECT_EQ(Export().exitCode, 0);
  EXPECT_EQ(Dirclient({"show", "CORP", "BigManagers.CORP"}).exitCode, 0);
  Dirclient({"check", "CORP"});
  EXPECT_EQ(ReadBytes(tree_), before);
}

// An earlier build's program beside this one's would write pages without
// checksums into the upgraded file: while another connection has the store
// open, a writer works on the old format, and a later writer upgrades it.
TEST_P(StoreUpgradeTest, WaitsUntilNoOtherProgramHasTheStoreOpen) {
  MakeEarlierFormat(tree_, GetParam());
  sqlite3* other = nullptr;  // SQLite's own file layer, as an earlier build's program
  ASSERT_EQ(sqlite3_open_v2(tree_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM objects", nullptr, nullptr, nullptr), SQLITE_OK);

  const ChildResult run = Run({"BigManagers.CORP", "/v"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(dirclient::Db(tree_, false).PagesChecked());
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  {
    dirclient::TreeStore st(tree_, "CORP", false);
    dirclient::Transaction write(st.Database());
    write.Commit();
  }
  dirclient::Db upgraded(tree_, false);
  EXPECT_TRUE(upgraded.PagesChecked());
  EXPECT_NO_THROW(upgraded.CheckWhole());
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

TEST_P(StoreUpgradeTest, WithoutRoomOnTheDiskSaysItIsTheUpgradeAndHowMuchItNeeds) {
  MakeEarlierFormat(tree_, GetParam());
  const std::string before = ReadBytes(tree_);
  {
    dirclient::TreeStore st(tree_, "CORP", false);
    const FileSizeLimit limit(before.size() / 2 + 100);
    try {
      dirclient::Transaction write(st.Database());
      ADD_FAILURE() << "upgraded without room";
    } catch (const dirclient::SqlError& e) {
      EXPECT_EQ(e.Code(), SQLITE_FULL) << e.what();
      const std::string needs = "needs about " + std::to_string(before.size() / (1024 * 1024) + 1) + " MB free";
      EXPECT_NE(e.Reason().find("the upgrade of the store to format 5"), std::string::npos) << e.Reason();
      EXPECT_NE(e.Reason().find(needs), std::string::npos) << e.Reason();
    }
  }
  EXPECT_EQ(ReadBytes(tree_), before);
  EXPECT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
  EXPECT_TRUE(dirclient::Db(tree_, false).PagesChecked());
}

// tarnelc under a file-size limit, with SIGXFSZ as a program gets it from a
// shell: by default it kills the process.
ChildResult LimitedTarnelc(const std::string& programDir, const std::string& workDir, uintmax_t bytes,
                           const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--default-signal=XFSZ", "prlimit", "--fsize=" + std::to_string(bytes),
                                  programDir + "/tarnelc"};
  all.insert(all.end(), args.begin(), args.end());
  ChildOptions options;
  options.workDir = workDir;
  return RunChild("/usr/bin/env", all, options);
}

std::string Said(const ChildResult& run) {
  std::string all;
  for (const std::string& line : run.err) all += line + "\n";
  return all;
}

// A file-size limit is met as a full disk is: the write fails with its
// message, never a kill.
TEST_P(StoreUpgradeTest, UnderAFileSizeLimitTheUpgradeSaysHowMuchItNeeds) {
  MakeEarlierFormat(tree_, GetParam());
  const std::string before = ReadBytes(tree_);
  const ChildResult run = LimitedTarnelc(ProgramDir(), WorkDir(), before.size() / 2, {"BigManagers.CORP", "/v"});
  EXPECT_EQ(run.exitCode, 1) << (run.killed ? "killed" : Said(run));
  const std::string needs = "needs about " + std::to_string(before.size() / (1024 * 1024) + 1) + " MB free";
  EXPECT_NE(Said(run).find(needs), std::string::npos) << Said(run);
  EXPECT_EQ(ReadBytes(tree_), before);
}

TEST_F(BigUnitTest, UnderAFileSizeLimitAWriteSaysTheDiskIsFull) {
  const std::string before = ReadBytes(tree_);
  const ChildResult run = LimitedTarnelc(ProgramDir(), WorkDir(), 64 * 1024, {"BigManagers.CORP", "/v"});
  EXPECT_EQ(run.exitCode, 1) << (run.killed ? "killed" : Said(run));
  EXPECT_NE(Said(run).find("database or disk is full"), std::string::npos) << Said(run);
  EXPECT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Formats, StoreUpgradeTest, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return "format" + std::to_string(info.param);
                         });

// A build reads the formats up to its own: a store that a later build made
// is refused by every program, for a look as for a write, by check and by
// both rebuilds, and left as it is. So is one whose format number is none
// this build knows, with or without the application id.
struct LaterFormat {
  const char* name;
  std::function<void(const std::string& tree)> make;
};

void WithoutOurLayer(const std::string& tree, const char* sql) {
  sqlite3* shell = nullptr;
  ASSERT_EQ(sqlite3_open_v2(tree.c_str(), &shell, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(shell, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(shell);
  sqlite3_close(shell);
}

const LaterFormat kLaterFormats[] = {
    {"sealed with its checksum as a later build writes it",
     [](const std::string& tree) { dirclient::Db(tree, false).Exec("PRAGMA user_version=6"); }},
    {"set by the sqlite3 shell", [](const std::string& tree) { WithoutOurLayer(tree, "PRAGMA user_version=6"); }},
    {"without the application id",
     [](const std::string& tree) { dirclient::Db(tree, false).Exec("PRAGMA application_id=0; PRAGMA user_version=6"); }},
};

void PrintTo(const LaterFormat& f, std::ostream* out) { *out << f.name; }

class LaterFormatTest : public BigUnitTest, public testing::WithParamInterface<LaterFormat> {};

TEST_P(LaterFormatTest, IsRefusedByEveryProgramAndLeftAsItIs) {
  GetParam().make(tree_);
  for (const char* suffix : {"-wal", "-shm"}) ASSERT_FALSE(fs::exists(tree_ + suffix)) << suffix;
  const std::string before = ReadBytes(tree_);
  const std::string refusal = tree_ + " cannot be read or written: it is a store of format 6, and this program " +
                              "knows formats 1 to 5 (a later build made it)";
  const ChildResult look = Run({"BigManagers.CORP", "/t"});
  EXPECT_EQ(look.exitCode, 1);
  EXPECT_EQ(look.err, (Lines{"Netware error -702 (0xFFFFFD42)", refusal}));
  EXPECT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 1);
  const std::vector<std::vector<std::string>> tools = {{"export", "CORP"},
                                                       {"show", "CORP", "BigManagers.CORP"},
                                                       {"check", "CORP"},
                                                       {"rebuild", "CORP"},
                                                       {"rebuild", "--accept-as-is", "CORP"},
                                                       {"trees"}};
  for (const std::vector<std::string>& args : tools) {
    const ChildResult run = Dirclient(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    std::string said;
    for (const std::string& line : run.out) said += line + "\n";
    for (const std::string& line : run.err) said += line + "\n";
    EXPECT_NE(said.find(refusal), std::string::npos) << args[0] << " said: " << said;
  }
  EXPECT_EQ(ReadBytes(tree_), before);
}

INSTANTIATE_TEST_SUITE_P(Ways, LaterFormatTest, testing::ValuesIn(kLaterFormats), CaseNamed(&LaterFormat::name));

// A program that writes one row into the store and is killed before it
// closes it: through SQLite's own file layer (a program of an earlier
// build) or through this build's.
void WriteAndDie(const std::string& tree, bool earlierBuild) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const char* sql = "INSERT INTO meta(key, value) VALUES('written before the kill', 'kept')";
    if (earlierBuild) {
      sqlite3* other = nullptr;
      sqlite3_open_v2(tree.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
      _exit(sqlite3_exec(other, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
    }
    auto* db = new dirclient::Db(tree, false);
    db->Exec(sql);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A look (a test run, an export, a show, the list of trees, a check) beside
// the log that a killed program left changes no byte of the tree file or of
// the log; the next writer recovers the log and loses nothing.
class KilledLogTest : public BigUnitTest, public testing::WithParamInterface<bool> {};

TEST_P(KilledLogTest, ALookBesideItLeavesTheFileAndTheLogForTheNextWriter) {
  const bool earlierBuild = GetParam();
  if (earlierBuild) MakeEarlierFormat(tree_, 4);
  WriteAndDie(tree_, earlierBuild);
  const std::string tree = ReadBytes(tree_);
  const std::string log = ReadBytes(tree_ + "-wal");
  ASSERT_FALSE(log.empty());
  const std::vector<std::vector<std::string>> looks = {
      {"export", "CORP"}, {"show", "CORP", "BigManagers.CORP"}, {"trees"}, {"check", "CORP"}};
  EXPECT_EQ(Run({"BigManagers.CORP", "/t"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(tree_), tree) << "test run";
  EXPECT_EQ(ReadBytes(tree_ + "-wal"), log) << "test run";
  for (const std::vector<std::string>& args : looks) {
    EXPECT_EQ(Dirclient(args).exitCode, 0) << args[0];
    EXPECT_EQ(ReadBytes(tree_), tree) << args[0];
    EXPECT_EQ(ReadBytes(tree_ + "-wal"), log) << args[0];
  }
  EXPECT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(tree_ + "-wal"));
  EXPECT_EQ(QueryStoreFile(tree_, "SELECT value FROM meta WHERE key='written before the kill'"),
            StoreRows{"kept"});
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledLogTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "format4_of_an_earlier_build" : "format5_of_this_build";
});

TEST_F(BigUnitTest, AStoreOfThisBuildRecordsItsFormat) {
  const StoreRows format = QueryStoreFile(tree_, "SELECT * FROM pragma_application_id, pragma_user_version");
  EXPECT_EQ(format, StoreRows{std::to_string(dirclient::kStoreApplicationId) + " 5"});
}

}  // namespace
