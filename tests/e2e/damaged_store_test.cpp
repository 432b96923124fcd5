// A damaged tree file and a client home that cannot be read: dirclient and
// tarnelc say what is wrong, in SQLite's or the system's words, end with
// exit code 1 and leave the files as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/Sql.h"
#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoreFile.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class DamagedStoreTest : public TarnelcTest {
 protected:
  void SetUp() override {
    TarnelcTest::SetUp();
    if (HasFatalFailure()) return;
    tree_ = ClientHome() + "/corp.tree";
    bin_ = std::getenv("TARNEL_BIN_DIR");
    // The library lets go of the store, so that all of it is in the file.
    ClientCallsTerm(nullptr);
  }

  ChildResult Dirclient(const std::vector<std::string>& args, ChildOptions options = {}) {
    return RunChild(bin_ + "/dirclient", args, options);
  }

  // The first page of the index that every read of an object's values goes through.
  int64_t IndexRootPage() {
    sqlite3* db = nullptr;
    int64_t page = 0;
    EXPECT_EQ(sqlite3_open_v2(tree_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='vals_obj'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      page = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return page;
  }

  void Overwrite(int64_t offset, const std::string& bytes) {
    std::fstream f(tree_, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Every file of the home with a digest of its bytes: what "unchanged" is
  // compared on. SQLite's shared-memory index and an empty log hold no data.
  Lines HomeFiles() {
    Lines files;
    for (const auto& e : fs::directory_iterator(ClientHome())) {
      const std::string bytes = ReadBytes(e.path().string());
      const std::string name = e.path().filename().string();
      if (name.ends_with("-shm") || (name.ends_with("-wal") && bytes.empty())) continue;
      files.push_back(e.path().filename().string() + " " + std::to_string(bytes.size()) + " " +
                      std::to_string(std::hash<std::string>{}(bytes)));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string Damaged(const std::string& reason) const {
    return "the store " + tree_ + " is damaged: " + reason + " (dirclient check corp tells more)";
  }

  std::string tree_;
  std::string bin_;
};

TEST_F(DamagedStoreTest, ATruncatedOrBrokenTreeFileIsReportedAsDamagedAndNothingIsWritten) {
  const std::string whole = ReadBytes(tree_);
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"truncated", whole.substr(0, whole.size() / 2), "database disk image is malformed"},
      {"broken header", std::string(100, '\0') + whole.substr(100), "file is not a database"},
      {"zeroed", std::string(whole.size(), '\0'), "file is not a database"},
      {"empty", "", "the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(tree_, std::ios::binary | std::ios::trunc) << c.bytes;
    const auto before = HomeFiles();
    const ChildResult trees = Dirclient({"trees"});
    EXPECT_EQ(trees.exitCode, 1);
    EXPECT_EQ(trees.out, Lines{"corp  cannot be read: " + Damaged(c.reason)});
    EXPECT_EQ(trees.err, Lines{"dirclient: trees of the client home that cannot be read: corp"});
    for (const Lines& args : {Lines{"export", "CORP"}, Lines{"show", "CORP", "admin.CORP"}}) {
      const ChildResult r = Dirclient(args);
      EXPECT_EQ(r.exitCode, 1) << args[0];
      EXPECT_EQ(r.out, Lines{}) << args[0];
      EXPECT_EQ(r.err, Lines{"dirclient: " + Damaged(c.reason)}) << args[0];
    }
    const ChildResult run = Run({"SalesManagers.CORP", "/v"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, WithBanner({}));
    EXPECT_EQ(run.err, (Lines{"Netware error -704 (0xFFFFFD40)", Damaged(c.reason)}));
    EXPECT_EQ(HomeFiles(), before);
  }
}

TEST_F(DamagedStoreTest, ADamagedIndexPageStopsTheRunBeforeAnyChange) {
  const int64_t page = IndexRootPage();
  ASSERT_GT(page, 1);
  Overwrite((page - 1) * 4096, std::string(4096, '\0'));
  const auto before = HomeFiles();

  // The tree's own record is whole: it is listed. Its values are not.
  const ChildResult trees = Dirclient({"trees"});
  EXPECT_EQ(trees.exitCode, 0);
  EXPECT_EQ(trees.out, Lines{"CORP  logged in as admin.CORP  (default)"});
  for (const Lines& args : {Lines{"export", "CORP"}, Lines{"show", "CORP", "anna.Sales.CORP"}}) {
    const ChildResult r = Dirclient(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.out, Lines{}) << args[0];
    EXPECT_EQ(r.err, Lines{"dirclient: " + Damaged("database disk image is malformed")}) << args[0];
  }
  for (const Lines& args : {Lines{"SalesManagers.CORP", "/v"}, Lines{"AllManagers.CORP"}}) {
    const ChildResult run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_EQ(run.out, WithBanner({})) << args[0];
    EXPECT_EQ(run.err, (Lines{"Netware error -704 (0xFFFFFD40)", Damaged("database disk image is malformed")}))
        << args[0];
  }
  EXPECT_EQ(HomeFiles(), before);
}

// Eight bytes inverted in the middle leaf page of a table or index.
void HarmMiddleLeaf(const std::string& tree, const std::string& name) {
  const Lines leaves =
      QueryStoreFile(tree, "SELECT pageno FROM dbstat WHERE name='" + name + "' AND pagetype='leaf' ORDER BY path");
  ASSERT_FALSE(leaves.empty());
  const int64_t at = (std::stoll(leaves[leaves.size() / 2]) - 1) * 4096 + 100;
  std::string bytes = ReadBytes(tree).substr(static_cast<size_t>(at), 8);
  for (char& c : bytes) c = static_cast<char>(~c);
  WriteBytes(tree, at, bytes);
}

TEST_F(DamagedStoreTest, TheCheckFindsDamageAndARebuildMendsAnIndexButNoTable) {
  const ChildResult exported = Dirclient({"export", "CORP"});
  const Lines whole = {"Tree CORP is whole."};
  EXPECT_EQ(Dirclient({"check", "CORP"}).out, whole);

  HarmMiddleLeaf(tree_, "vals_norm");
  const ChildResult check = Dirclient({"check", "CORP"});
  EXPECT_EQ(check.exitCode, 1);
  ASSERT_FALSE(check.out.empty());
  EXPECT_EQ(check.out.front(), "1 of " + std::to_string(fs::file_size(tree_) / 4096) +
                                   " pages fail their checksums: 1 of the index vals_norm.");
  EXPECT_EQ(check.out.back(),
            "Next: rebuild mends this (dirclient rebuild CORP makes every index anew from the tables).");
  EXPECT_EQ(check.err, Lines{"dirclient: the store " + tree_ + " is damaged: 1 page fails its checksum"});
  const ChildResult rebuilt = Dirclient({"rebuild", "CORP"});
  EXPECT_EQ(rebuilt.exitCode, 0);
  EXPECT_EQ(rebuilt.out, Lines{"Tree CORP rebuilt from its tables."});
  EXPECT_EQ(Dirclient({"check", "CORP"}).out, whole);
  EXPECT_EQ(Dirclient({"export", "CORP"}).out, exported.out);
  EXPECT_EQ(Run({"SalesManagers.CORP", "/t"}).exitCode, 0);

  ClientCallsTerm(nullptr);
  const std::string mended = ReadBytes(tree_);
  HarmMiddleLeaf(tree_, "vals");
  const std::string harmed = ReadBytes(tree_);
  const ChildResult refused = Dirclient({"rebuild", "CORP"});
  EXPECT_EQ(refused.exitCode, 1);
  ASSERT_EQ(refused.err.size(), 1u);
  EXPECT_TRUE(refused.err[0].starts_with("dirclient: the store " + tree_ + " is damaged: ")) << refused.err[0];
  EXPECT_TRUE(refused.err[0].ends_with("(dirclient check corp tells more)")) << refused.err[0];
  EXPECT_FALSE(fs::exists(tree_ + ".rebuild"));
  EXPECT_EQ(ReadBytes(tree_), harmed);
  // The tree as it was: with the page put back, whole and the same.
  std::ofstream(tree_, std::ios::binary | std::ios::trunc) << mended;
  EXPECT_EQ(Dirclient({"check", "CORP"}).out, whole);
  EXPECT_EQ(Dirclient({"export", "CORP"}).out, exported.out);
}

// A stored query of SalesManagers without the stored form's prefix, as the
// sqlite3 shell writes a value: check names the object and the attribute,
// the option refuses it; written through the store's own layer (the page's
// checksum holds), every program that reads it ends with -704 naming both.
TEST_F(DamagedStoreTest, AValueThatDoesNotReadIsDamageNamingItsObjectAndAttribute) {
  const std::string whole = ReadBytes(tree_);
  const std::string sql =
      "UPDATE vals SET data='q:ldap:///ou=sales.o=corp??sub?(title=Manager)' WHERE id=(SELECT min(id) FROM vals "
      "WHERE attr='l' AND obj=(SELECT id FROM objects WHERE rdn='SalesManagers'))";
  const std::string value = "a value of \"L\" of the object SalesManagers.CORP does not read as its syntax says";
  sqlite3* shell = nullptr;
  ASSERT_EQ(sqlite3_open_v2(tree_.c_str(), &shell, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(shell, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(shell), 1);
  sqlite3_close(shell);
  const auto harmed = HomeFiles();
  const ChildResult check = Dirclient({"check", "CORP"});
  EXPECT_EQ(check.exitCode, 1);
  ASSERT_EQ(check.out.size(), 4u);
  EXPECT_EQ(check.out[2], "Read as the programs read them, 1 row of the tables does not read; the first: " + value +
                              " (in the table vals).");
  EXPECT_TRUE(check.out[3].starts_with("Next: the tables are damaged: restore from an export")) << check.out[3];
  const ChildResult refused = Dirclient({"rebuild", "--accept-as-is", "CORP"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, Lines{"dirclient: " + Damaged("the tables are damaged: " + value + " (in the table vals)")});
  EXPECT_EQ(HomeFiles(), harmed);

  std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;
  dirclient::Db(tree_, false).Exec(sql);
  for (const Lines& args : {Lines{"export", "CORP"}, Lines{"show", "CORP", "SalesManagers.CORP"}}) {
    const ChildResult r = Dirclient(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.out, Lines{}) << args[0];
    EXPECT_EQ(r.err, Lines{"dirclient: " + Damaged(value)}) << args[0];
  }
  const ChildResult run = Run({"SalesManagers.CORP", "/t"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, (Lines{"Netware error -704 (0xFFFFFD40)", Damaged(value)}));
}

TEST_F(DamagedStoreTest, AHomeThatCannotBeReadIsSaidSo) {
  // Root may read anything: the programs then run as another user, for
  // whom the home (0700) is closed as it is for every user but its owner.
  ChildOptions options;
  options.asOtherUser = true;
  const bool root = geteuid() == 0;
  if (!root) chmod(ClientHome().c_str(), 0);
  const std::string problem = ClientHome() + " cannot be read or written: Permission denied";

  const ChildResult trees = Dirclient({"trees"}, options);
  EXPECT_EQ(trees.exitCode, 1);
  EXPECT_EQ(trees.out, Lines{});
  EXPECT_EQ(trees.err, Lines{"dirclient: " + problem});

  const ChildResult run = RunChild(bin_ + "/tarnelc", {"SalesManagers.CORP", "/v"}, options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, WithBanner({}));
  EXPECT_EQ(run.err, (Lines{"Netware error -702 (0xFFFFFD42)", problem}));
  if (!root) chmod(ClientHome().c_str(), 0700);
}

}  // namespace
