// The stores' log writes gathered per commit: fewer system calls, the same
// file. A program stopped at any point leaves every commit it made whole.
#include "platform/client/LogWrites.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "platform/client/Sql.h"
#include "tests/support/ClientHome.h"

namespace {

using dirclient::Db;

void MakeTable(Db& db) {
  db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB NOT NULL); CREATE INDEX t_v ON t(v)");
}

// Adds n rows of size random bytes each.
void AddRows(Db& db, int n, int size) {
  dirclient::Stmt add(db, "INSERT INTO t(v) VALUES(randomblob(?))");
  for (int i = 0; i < n; ++i) add.Bind(1, int64_t{size}).Run();
}

// The first row sql gives, its columns joined by spaces, read by a plain
// SQLite connection of its own (the system's default file layer, a file
// handle of its own).
std::string FirstRowOf(const std::string& path, const char* sql) {
  sqlite3* other = nullptr;
  sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string row = "unreadable";
  if (sqlite3_prepare_v2(other, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    row.clear();
    for (int col = 0; col < sqlite3_column_count(st); ++col)
      row += (col ? " " : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
  }
  sqlite3_finalize(st);
  sqlite3_close(other);
  return row;
}

// "rows bytes" of the table.
std::string SeenByAnother(const std::string& path) {
  return FirstRowOf(path, "SELECT count(*), coalesce(sum(length(v)), 0) FROM t");
}

std::string IntegrityOf(const std::string& path) { return FirstRowOf(path, "PRAGMA integrity_check"); }

class LogWritesTest : public ClientHomeTest {
 protected:
  std::string Path() const { return ClientHome() + "/log-test.db"; }
};

TEST_F(LogWritesTest, ACommitOfManyPagesReachesTheLogInOneWriteAndIsSeenAtOnce) {
  Db db(Path(), true);
  MakeTable(db);
  AddRows(db, 1, 100);
  ASSERT_EQ(SeenByAnother(Path()), "1 100");

  const uint64_t before = dirclient::LogWritesToSystem();
  db.Exec("BEGIN");
  AddRows(db, 12, 1000);  // some 8 pages of table and index
  db.Exec("COMMIT");
  EXPECT_EQ(dirclient::LogWritesToSystem() - before, 1u);
  EXPECT_EQ(SeenByAnother(Path()), "13 12100");
}

// Each case runs in a child process that ends without closing the store
// (its log left as a crash would leave it); the store must then hold every
// commit it made, nothing else, and be whole.
struct StoppedRun {
  const char* name;
  std::function<void(Db&)> work;
  const char* expected;  // rows and bytes after it
};

const StoppedRun kStoppedRuns[] = {
    {"many small commits", [](Db& db) { AddRows(db, 200, 50); }, "200 10000"},
    {"a commit larger than what is held at once",
     [](Db& db) {
       db.Exec("BEGIN");
       AddRows(db, 30, 100000);
       db.Exec("COMMIT");
     },
     "30 3000000"},
    {"a large change rolled back, then a small commit",
     [](Db& db) {
       db.Exec("PRAGMA cache_size=10");  // the large change spills to the log before it ends
       db.Exec("BEGIN");
       AddRows(db, 300, 3000);
       db.Exec("ROLLBACK");
       AddRows(db, 2, 10);
     },
     "2 20"},
    {"pages written to the log twice in one commit",
     [](Db& db) {
       db.Exec("PRAGMA cache_size=10");
       AddRows(db, 50, 3000);
       db.Exec("BEGIN");
       for (int round = 0; round < 5; ++round) db.Exec("UPDATE t SET v = randomblob(3000)");
       AddRows(db, 1, 10);
       db.Exec("COMMIT");
     },
     "51 150010"},
};

void PrintTo(const StoppedRun& run, std::ostream* out) { *out << run.name; }

class StoppedRunTest : public LogWritesTest, public ::testing::WithParamInterface<StoppedRun> {};

TEST_P(StoppedRunTest, LeavesEveryCommitWhole) {
  {
    Db db(Path(), true);
    MakeTable(db);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      Db* db = new Db(Path(), false);  // never closed: the program just stops
      GetParam().work(*db);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(SeenByAnother(Path()), GetParam().expected);
  EXPECT_EQ(IntegrityOf(Path()), "ok");
  // The store's own layer finds every page it left whole.
  Db db(Path(), false);
  dirclient::Stmt all(db, "SELECT count(*), coalesce(sum(length(v)), 0) FROM t");
  ASSERT_TRUE(all.Step());
  EXPECT_EQ(std::to_string(all.Int(0)) + " " + std::to_string(all.Int(1)), GetParam().expected);
  EXPECT_NO_THROW(db.CheckWhole());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedRunTest, ::testing::ValuesIn(kStoppedRuns),
                         [](const ::testing::TestParamInfo<StoppedRun>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
