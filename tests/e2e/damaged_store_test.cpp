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
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/CaseNames.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

  std::string Damaged(const std::string& reason) const { return "the store " + tree_ + " is damaged: " + reason; }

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
    for (const Lines& args : {Lines{"trees"}, Lines{"export", "CORP"}, Lines{"show", "CORP", "admin.CORP"}}) {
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

// ---- a damaged page that reads as fewer rows ----------------------------------------------

constexpr int kBigUsers = 1500;

// The unit Big: kBigUsers users, every other one a manager, and the group
// BigManagers (Sync, the managers of Big) whose members are every fourth user
// and the one after it, half of them managers: on a whole store a run keeps,
// removes and adds a quarter of the users each.
std::string BigUnitLdif() {
  std::string ldif = "version: 1\n\ndn: ou=Big,o=CORP\nobjectClass: organizationalUnit\nou: Big\n";
  std::string members;
  for (int i = 0; i < kBigUsers; ++i) {
    const std::string cn = "u" + std::to_string(10000 + i);
    ldif += "\ndn: cn=" + cn + ",ou=Big,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn +
            "\nsn: User\ntitle: " + (i % 2 == 0 ? "Manager" : "Clerk") + "\n";
    if (i % 4 < 2) members += "member: cn=" + cn + ",ou=Big,o=CORP\n";
  }
  return ldif +
         "\ndn: cn=BigManagers,o=CORP\nobjectClass: groupOfNames\ncn: BigManagers\n"
         "l: q:ldap:///ou=big.o=corp??sub?(title=Manager)\nl: s:0\n" +
         members;
}

// SQLite answers a read through a damaged index page without an error when
// the page's cells point past its end: the index then seems to hold fewer
// rows, and a run would remove members on the strength of it.
class DamagedPageTest : public DamagedStoreTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    DamagedStoreTest::SetUp();
    if (HasFatalFailure()) return;
    ImportTree("CORP", BigUnitLdif());
    ClientCallsTerm(nullptr);
  }

  /// The answer of sql on the tree file, one line per row, its columns
  /// separated by blanks.
  Lines Query(const std::string& sql) {
    sqlite3* db = nullptr;
    Lines rows;
    EXPECT_EQ(sqlite3_open_v2(tree_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        row += (c ? " " : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  /// The group's "Member" values and its members' "Group Membership" and
  /// "Security Equals" to it, read from the table itself, past every index.
  Lines ThreeSides(const std::string& group) {
    const Lines id = Query("SELECT id FROM objects NOT INDEXED WHERE rdn_norm='" + group + "'");
    if (id.size() != 1) return {};
    return Query(
        "SELECT attr, CASE attr WHEN 'member' THEN ref ELSE obj END AS other FROM vals NOT INDEXED WHERE "
        "(attr='member' AND obj=" +
        id[0] + ") OR (attr IN ('group membership', 'security equals') AND ref=" + id[0] +
        ") ORDER BY attr, other");
  }

  /// Inverts eight bytes at the start of the page's array of cell offsets.
  void InvertCellOffsets(int64_t page) {
    const int64_t pageSize = std::stoll(Query("PRAGMA page_size").at(0));
    std::string bytes = ReadBytes(tree_).substr(static_cast<size_t>((page - 1) * pageSize + 8), 8);
    for (char& c : bytes) c = static_cast<char>(~c);
    Overwrite((page - 1) * pageSize + 8, bytes);
  }
};

TEST_P(DamagedPageTest, ARunChangesNoSideAndTheExportFails) {
  // The leaf pages of the index in key order; the middle one is damaged.
  const Lines leaves = Query(std::string("SELECT pageno FROM dbstat WHERE name='") + GetParam() +
                             "' AND pagetype='leaf' ORDER BY path");
  ASSERT_GE(leaves.size(), 3u);
  const Lines sides = ThreeSides("bigmanagers");
  ASSERT_EQ(sides.size(), 3u * kBigUsers / 2);
  InvertCellOffsets(std::stoll(leaves[leaves.size() / 2]));
  const auto before = HomeFiles();
  const Lines damaged = {"Netware error -704 (0xFFFFFD40)", Damaged("database disk image is malformed")};

  for (const Lines& args : {Lines{"BigManagers.CORP", "/v"}, Lines{"BigManagers.CORP"}}) {
    const ChildResult run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args.size();
    EXPECT_EQ(run.err, damaged) << args.size();
    // At most the members kept before the first change (found before it, when the reads were refused).
    ASSERT_GE(run.out.size(), 3u);
    EXPECT_EQ(Lines(run.out.begin(), run.out.begin() + 3), WithBanner({}));
    for (size_t i = 3; i < run.out.size(); ++i) EXPECT_TRUE(run.out[i].starts_with("   Ok   ")) << run.out[i];
  }
  EXPECT_EQ(ThreeSides("bigmanagers"), sides);
  EXPECT_EQ(HomeFiles(), before);

  const ChildResult exported = Dirclient({"export", "CORP"});
  EXPECT_EQ(exported.exitCode, 1);
  EXPECT_EQ(exported.out, Lines{});
  EXPECT_EQ(exported.err, Lines{"dirclient: " + Damaged("database disk image is malformed")});
}

// Every index of the objects and their values: those a run reads and those it does not.
INSTANTIATE_TEST_SUITE_P(Indexes, DamagedPageTest,
                         testing::Values("sqlite_autoindex_objects_1", "objects_child", "objects_class",
                                         "vals_obj", "vals_norm", "vals_ref"),
                         ValueCaseName());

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
