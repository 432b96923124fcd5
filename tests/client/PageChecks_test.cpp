// Every page of a store file carries its checksum. A page harmed on disk, a
// page of the log harmed, and a page in another page's place are refused as
// damage when they are read; a file of an older format reads as it is until
// it gets its checksums; a file removed or replaced under an open store is
// refused at the next write.
#include "platform/client/PageChecks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/client/Sql.h"
#include "tests/support/ClientHome.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

using dirclient::Db;
using dirclient::SqlError;

constexpr int kPage = 4096;

// The first column of the first row sql gives through SQLite's own file
// layer, which does not look at checksums.
std::string PlainAnswer(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string answer = "unreadable";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return answer;
}

void FillTable(Db& db) {
  db.Exec(
      "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v BLOB NOT NULL); CREATE INDEX IF NOT EXISTS t_v "
      "ON t(v)");
  db.Exec("BEGIN");
  dirclient::Stmt add(db, "INSERT INTO t(v) VALUES(randomblob(500))");
  for (int i = 0; i < 200; ++i) add.Run();
  db.Exec("COMMIT");
}

// Reads every row of the table and its index through the store's layer.
std::string ReadAll(Db& db) {
  dirclient::Stmt rows(db, "SELECT count(*), sum(length(v)) FROM t NOT INDEXED");
  rows.Step();
  dirclient::Stmt keys(db, "SELECT count(*) FROM t INDEXED BY t_v WHERE v > x''");
  keys.Step();
  return std::to_string(rows.Int(0)) + " " + std::to_string(rows.Int(1)) + " " + std::to_string(keys.Int(0));
}

void ExpectDamage(const std::function<void()>& read) {
  try {
    read();
    ADD_FAILURE() << "the damage was not found";
  } catch (const SqlError& e) {
    EXPECT_TRUE(e.Damaged()) << e.what();
    EXPECT_EQ(e.Reason(), "database disk image is malformed");
  }
}

class PageChecksTest : public ClientHomeTest {
 protected:
  std::string Path() const { return ClientHome() + "/pages.db"; }
  // A leaf page of the table, the index's when index.
  int64_t LeafPage(bool index) {
    return std::stoll(PlainAnswer(Path(), std::string("SELECT pageno FROM dbstat WHERE name='") +
                                              (index ? "t_v" : "t") +
                                              "' AND pagetype='leaf' LIMIT 1 OFFSET 2"));
  }
};

struct Harm {
  const char* name;
  std::function<std::string(const std::string& file, int64_t page)> bytes;  // the page's new bytes
};

std::string PageOf(const std::string& file, int64_t page) {
  return file.substr(static_cast<size_t>((page - 1) * kPage), kPage);
}

const Harm kHarms[] = {
    {"eight bytes inverted",
     [](const std::string& file, int64_t page) {
       std::string b = PageOf(file, page);
       for (int i = 1000; i < 1008; ++i) b[i] = static_cast<char>(~b[i]);
       return b;
     }},
    {"one bit of its header",
     [](const std::string& file, int64_t page) {
       std::string b = PageOf(file, page);
       b[3] ^= 1;
       return b;
     }},
    {"its checksum alone",
     [](const std::string& file, int64_t page) {
       std::string b = PageOf(file, page);
       b[kPage - 1] ^= 0x40;
       return b;
     }},
    {"zeroed", [](const std::string&, int64_t) { return std::string(kPage, '\0'); }},
    {"the page before it", [](const std::string& file, int64_t page) { return PageOf(file, page - 1); }},
};

void PrintTo(const Harm& h, std::ostream* os) { *os << h.name; }

class HarmedPageTest : public PageChecksTest, public testing::WithParamInterface<Harm> {};

TEST_P(HarmedPageTest, IsDamageWhenItIsReadAndOnlyThen) {
  {
    Db db(Path(), true);
    FillTable(db);
    EXPECT_TRUE(db.PagesChecked());
  }
  const std::string whole = ReadBytes(Path());
  ASSERT_EQ(whole[20], dirclient::kPageCheckBytes);
  for (bool index : {false, true}) {
    SCOPED_TRACE(index ? "index page" : "table page");
    const int64_t page = LeafPage(index);
    WriteBytes(Path(), (page - 1) * kPage, GetParam().bytes(whole, page));
    {
      Db db(Path(), false);
      // Reads that do not touch the page still answer.
      dirclient::Stmt one(db, "SELECT count(*) FROM sqlite_master");
      EXPECT_TRUE(one.Step());
      ExpectDamage([&] { ReadAll(db); });
      ExpectDamage([&] { db.CheckWhole(); });
    }
    WriteBytes(Path(), 0, whole);
    Db db(Path(), false);
    EXPECT_EQ(ReadAll(db), "200 100000 200");
  }
}

INSTANTIATE_TEST_SUITE_P(Harms, HarmedPageTest, testing::ValuesIn(kHarms),
                         [](const testing::TestParamInfo<Harm>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST_F(PageChecksTest, APageOfTheLogHarmedIsDamageForTheNextReader) {
  Db writer(Path(), true);
  FillTable(writer);
  writer.Exec("UPDATE t SET v = randomblob(500) WHERE id < 20");  // frames the writer keeps in the log
  const std::string log = Path() + "-wal";
  ASSERT_GT(fs::file_size(log), 32u + 24 + kPage);
  // The last frame's page: no later frame holds that page.
  const int64_t lastFramePage = static_cast<int64_t>(fs::file_size(log)) - kPage;
  std::string bytes = ReadBytes(log).substr(static_cast<size_t>(lastFramePage + 200), 8);
  for (char& c : bytes) c = static_cast<char>(~c);
  WriteBytes(log, lastFramePage + 200, bytes);

  ExpectDamage([&] {
    Db reader(Path(), false);
    ReadAll(reader);
  });
}

// Frames that one connection writes anew in one commit are summed again at
// its end; neither the writer nor a later reader takes them for damage, with
// the log's index in shared memory or, in exclusive locking mode, the
// writer's own.
class LockingModeTest : public PageChecksTest, public testing::WithParamInterface<const char*> {};

TEST_P(LockingModeTest, PagesWrittenToTheLogTwiceInOneCommitReadWhole) {
  Db writer(Path(), true);
  writer.Exec(std::string("PRAGMA locking_mode=") + GetParam());
  writer.Exec("PRAGMA cache_size=10");
  FillTable(writer);
  writer.Exec("BEGIN");
  for (int round = 0; round < 5; ++round) writer.Exec("UPDATE t SET v = randomblob(500)");
  EXPECT_EQ(ReadAll(writer), "200 100000 200");
  writer.Exec("COMMIT");
  EXPECT_EQ(ReadAll(writer), "200 100000 200");
  if (std::string(GetParam()) == "EXCLUSIVE") return;  // no other connection may read it
  Db reader(Path(), false);
  EXPECT_EQ(ReadAll(reader), "200 100000 200");
  EXPECT_NO_THROW(reader.CheckWhole());
}

INSTANTIATE_TEST_SUITE_P(Modes, LockingModeTest, testing::Values("NORMAL", "EXCLUSIVE"));

// A file without reserved bytes in its pages, as SQLite's own layer makes it.
void MakeOldFile(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB NOT NULL);"
               "CREATE INDEX t_v ON t(v); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
               "WHERE i < 200)"
               "INSERT INTO t(v) SELECT randomblob(500) FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST_F(PageChecksTest, AFileOfAnOlderFormatReadsAsItIsUntilItGetsItsChecksums) {
  MakeOldFile(Path());
  ASSERT_EQ(ReadBytes(Path())[20], 0);
  {
    Db db(Path(), false);
    EXPECT_FALSE(db.PagesChecked());
    EXPECT_EQ(ReadAll(db), "200 100000 200");
    db.Exec("INSERT INTO t(v) VALUES(randomblob(500))");
    EXPECT_TRUE(db.AddPageChecks());
    EXPECT_TRUE(db.PagesChecked());
    EXPECT_EQ(ReadAll(db), "201 100500 201");
  }
  EXPECT_EQ(ReadBytes(Path())[20], dirclient::kPageCheckBytes);
  Db again(Path(), false);
  EXPECT_TRUE(again.PagesChecked());
  EXPECT_EQ(ReadAll(again), "201 100500 201");
  EXPECT_NO_THROW(again.CheckWhole());
}

TEST_F(PageChecksTest, AFileOfAnOlderFormatThatIsDamagedKeepsItsBytes) {
  MakeOldFile(Path());
  const int64_t page = LeafPage(true);
  std::string bytes = ReadBytes(Path()).substr(static_cast<size_t>((page - 1) * kPage + 8), 8);
  for (char& c : bytes) c = static_cast<char>(~c);  // the page's first cell offsets
  WriteBytes(Path(), (page - 1) * kPage + 8, bytes);
  const std::string before = ReadBytes(Path());
  {
    Db db(Path(), false);
    ExpectDamage([&] { db.AddPageChecks(); });
    EXPECT_FALSE(db.PagesChecked());
  }
  EXPECT_EQ(ReadBytes(Path()), before);
}

// What the connection wrote before is in its log; its log goes with the
// file it belongs to, so the file at the path reads as it was put there.
TEST_F(PageChecksTest, AFileRemovedOrReplacedUnderAnOpenStoreIsRefusedAtTheNextWrite) {
  const struct {
    const char* what;
    bool replaced;
  } cases[] = {{"removed", false}, {"replaced by an earlier copy", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Path() + suffix);
    {
      Db(Path(), true)
          .Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB NOT NULL); CREATE INDEX t_v ON t(v)");
    }
    const std::string earlier = ReadBytes(Path());
    {
      Db db(Path(), false);
      FillTable(db);
      ASSERT_GT(fs::file_size(Path() + "-wal"), 0u);
      fs::remove(Path());
      if (c.replaced) {
        std::ofstream(Path() + ".copy", std::ios::binary) << earlier;
        fs::rename(Path() + ".copy", Path());
      }
      try {
        dirclient::Transaction t(db);
        ADD_FAILURE() << "the write went on";
      } catch (const SqlError& e) {
        EXPECT_EQ(e.Code(), SQLITE_CANTOPEN);
        EXPECT_EQ(dirclient::StoreProblem(e),
                  Path() + " cannot be read or written: the file was removed or replaced while it was open");
      }
      EXPECT_TRUE(sqlite3_get_autocommit(db.Raw())) << "the transaction stayed open";
    }
    EXPECT_FALSE(fs::exists(Path() + "-wal"));
    EXPECT_FALSE(fs::exists(Path() + "-shm"));
    if (c.replaced) {
      Db db(Path(), false);
      EXPECT_EQ(ReadAll(db), "0 0 0");
    }
  }
}

}  // namespace
