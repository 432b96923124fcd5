// The stores' log writes gathered per commit: fewer system calls, the same
// file. A program stopped at any point leaves every commit it made whole.
#include "platform/client/LogWrites.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/client/Sql.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ClientHome.h"
#include "tests/support/BootTime.h"
#include "tests/support/FileBytes.h"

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
                         CaseNamed(&StoppedRun::name));

// ---- a log found damaged when it is recovered ----

constexpr int64_t kLogPage = 4096;
constexpr int64_t kFrame = kLogPage + 24;

int64_t FrameAt(int64_t frame) { return 32 + (frame - 1) * kFrame; }

// The numbers of the log's frames that end a commit.
std::vector<int64_t> CommitFrames(const std::string& log) {
  const std::string bytes = ReadBytes(log);
  std::vector<int64_t> commits;
  for (int64_t frame = 1; FrameAt(frame) + kFrame <= static_cast<int64_t>(bytes.size()); ++frame) {
    const char* header = bytes.data() + FrameAt(frame);
    if (header[4] | header[5] | header[6] | header[7]) commits.push_back(frame);
  }
  return commits;
}

void FlipBit(const std::string& path, int64_t offset) {
  std::string byte = ReadBytes(path).substr(static_cast<size_t>(offset), 1);
  byte[0] = static_cast<char>(byte[0] ^ 0x10);
  WriteBytes(path, offset, byte);
}

constexpr int kCommits = 12;

class DamagedLogTest : public LogWritesTest {
 protected:
  std::string LogPath() const { return Path() + "-wal"; }

  std::string IndexPath() const { return Path() + "-shm"; }

  // kCommits commits of one row each by a program that stops without
  // closing the store: they are all in its log.
  void LeaveCommittedLog() {
    {
      Db db(Path(), true);
      MakeTable(db);
    }
    AddRowsAndStop(kCommits);
    commits_ = CommitFrames(LogPath());
    ASSERT_EQ(commits_.size(), static_cast<size_t>(kCommits));
  }

  // A program that adds rows, one change request each, and stops without
  // closing the store.
  void AddRowsAndStop(int rows) const {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Db* db = new Db(Path(), false);
        for (int row = 0; row < rows; ++row) {
          dirclient::Transaction change(*db);
          AddRows(*db, 1, 500);
          change.Commit();
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The store's three files, to be put back as they are now.
  struct Files {
    std::string tree, log, index;
  };
  Files Saved() const { return {ReadBytes(Path()), ReadBytes(LogPath()), ReadBytes(IndexPath())}; }
  void PutBack(const Files& files, bool withIndex = true) const {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << files.tree;
    std::ofstream(LogPath(), std::ios::binary | std::ios::trunc) << files.log;
    std::filesystem::remove(IndexPath());
    if (withIndex) std::ofstream(IndexPath(), std::ios::binary | std::ios::trunc) << files.index;
  }

  // The rows the store's own layer reads; throws its SqlError.
  int64_t Rows() {
    Db db(Path(), false);
    dirclient::Stmt count(db, "SELECT count(*) FROM t");
    count.Step();
    return count.Int(0);
  }

  void ExpectDamage() {
    try {
      const int64_t rows = Rows();
      ADD_FAILURE() << "read " << rows << " rows of a damaged log without a word";
    } catch (const dirclient::SqlError& e) {
      EXPECT_TRUE(e.Damaged()) << e.what();
    }
  }

  std::vector<int64_t> commits_;
};

// Where a committed frame is harmed: its page, or the part of its header
// that its sum covers, or its salts.
struct LogHarm {
  const char* name;
  int commit;          // index into the commits, from 0; -1 the last
  bool firstOfCommit;  // the commit's first frame, not its last
  int64_t offset;      // within the frame
};

const LogHarm kLogHarms[] = {
    {"the first frame's page", 0, true, 24 + 200},
    {"a middle commit's page", kCommits / 2, false, 24 + 3000},
    {"a middle frame's page number", kCommits / 2, true, 2},
    {"a middle frame's salt", kCommits / 2, false, 9},
    {"the last commit's page", -1, false, 24 + 1000},
};

void PrintTo(const LogHarm& harm, std::ostream* out) { *out << harm.name; }

class HarmedLogTest : public DamagedLogTest, public ::testing::WithParamInterface<LogHarm> {
 protected:
  int64_t HarmedFrame() const {
    const LogHarm& h = GetParam();
    const size_t i = h.commit < 0 ? commits_.size() - 1 : static_cast<size_t>(h.commit);
    return h.firstOfCommit ? (i == 0 ? 1 : commits_[i - 1] + 1) : commits_[i];
  }
};

TEST_P(HarmedLogTest, IsDamageAtRecoveryNotAnEarlierState) {
  LeaveCommittedLog();
  FlipBit(LogPath(), FrameAt(HarmedFrame()) + GetParam().offset);
  const std::string log = ReadBytes(LogPath());
  ExpectDamage();
  ExpectDamage();  // and again: the failed recovery dropped nothing
  EXPECT_EQ(ReadBytes(LogPath()), log);
}

TEST_P(HarmedLogTest, IsRecoveredAsSQLiteDoesWhenAcceptedAndSaysWhatIsDropped) {
  LeaveCommittedLog();
  const int64_t frame = HarmedFrame();
  FlipBit(LogPath(), FrameAt(frame) + GetParam().offset);
  size_t kept = 0;  // commits before the harmed frame
  while (kept < commits_.size() && commits_[kept] < frame) ++kept;
  dirclient::AcceptLogDamage(true);
  const int64_t rows = Rows();
  const dirclient::LogDamage damage = dirclient::LastLogDamage();
  dirclient::AcceptLogDamage(false);
  EXPECT_EQ(rows, static_cast<int64_t>(kept));
  EXPECT_TRUE(damage.found);
  EXPECT_EQ(damage.transactions, kCommits - kept);
  EXPECT_EQ(damage.frames, static_cast<uint64_t>(commits_.back() - (kept ? commits_[kept - 1] : 0)));
  // A look folds nothing into the file: the next open meets the log again,
  // as damage, or as the same rows where the index now ends the log there.
  try {
    EXPECT_EQ(Rows(), rows);
  } catch (const dirclient::SqlError& e) {
    EXPECT_TRUE(e.Damaged()) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Harms, HarmedLogTest, ::testing::ValuesIn(kLogHarms),
                         CaseNamed(&LogHarm::name));

// A backup that took the file and its log but not the log index: harm in
// the last commit cannot be told from the end a crash leaves, and the
// store reads as it was before that commit, as after a crash.
TEST_F(DamagedLogTest, WithoutTheIndexHarmInTheLastCommitReadsAsTheStoreBeforeIt) {
  LeaveCommittedLog();
  std::filesystem::remove(Path() + "-shm");
  FlipBit(LogPath(), FrameAt(commits_.back()) + 24 + 1000);
  EXPECT_EQ(Rows(), kCommits - 1);
}

TEST_F(DamagedLogTest, ATornTailOpensAsSQLiteRecoversIt) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 4; ++round) {
    std::filesystem::remove(Path());
    std::filesystem::remove(LogPath());
    std::filesystem::remove(Path() + "-shm");
    LeaveCommittedLog();
    // Cut within the last three commits' frames.
    const int64_t from = FrameAt(commits_[kCommits - 4] + 1);
    const int64_t to = FrameAt(commits_.back()) + kFrame - 1;
    const int64_t cut = std::uniform_int_distribution<int64_t>(from, to)(random);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::filesystem::resize_file(LogPath(), static_cast<uintmax_t>(cut));
    int64_t kept = 0;
    for (int64_t c : commits_) kept += FrameAt(c) + kFrame <= cut;
    EXPECT_EQ(Rows(), kept);
  }
}

// The log's header harmed: every bit of its 32 bytes flipped, and each byte
// inverted, with the index the killed program left and without it. SQLite
// ignores a log whose header fails its sum, every commit of it; the frames
// after it still hold, so it is damage, never the store without the log.
TEST_F(DamagedLogTest, AHarmedHeaderIsDamageWhileItsFramesHold) {
  LeaveCommittedLog();
  const Files killed = Saved();
  for (const bool withIndex : {true, false}) {
    for (int64_t at = 0; at < 32; ++at) {
      for (int harm = 0; harm <= 8; ++harm) {  // bits 0 to 7, then the byte inverted
        std::string bytes = killed.log.substr(static_cast<size_t>(at), 1);
        bytes[0] = static_cast<char>(harm < 8 ? bytes[0] ^ (1 << harm) : ~bytes[0]);
        SCOPED_TRACE("header byte " + std::to_string(at) + (harm < 8 ? ", bit " + std::to_string(harm) : ", inverted") +
                     (withIndex ? ", with the index" : ", without the index"));
        PutBack(killed, withIndex);
        WriteBytes(LogPath(), at, bytes);
        try {
          EXPECT_EQ(Rows(), kCommits) << "an earlier state of the store, read as if whole";
        } catch (const dirclient::SqlError& e) {
          EXPECT_TRUE(e.Damaged()) << e.what();
          EXPECT_EQ(ReadBytes(Path()), killed.tree);
        }
      }
    }
  }
}

// ---- a log last written before the system started ----

enum class LostWrite { kZeros, kEarlierGeneration };

// With synchronous=NORMAL a commit does not sync the log: a power loss may
// lose any frame written since the last sync while later ones reached the
// disk, as zeros or the frame of the log's previous generation that was
// there. SQLite's recovery ends the log before it; the next run goes on from
// there, and a kill of that run later leaves no damage behind. The same
// frame in a log written since the system started is damage.
TEST_F(DamagedLogTest, AFrameLostInAPowerLossEndsTheLogAsSQLiteRecoversIt) {
  ASSERT_GT(BootTime(), 0);
  for (const LostWrite lost : {LostWrite::kZeros, LostWrite::kEarlierGeneration}) {
    for (const bool beforeBoot : {true, false}) {
      SCOPED_TRACE(std::string(lost == LostWrite::kZeros ? "zeros" : "an earlier generation's frame") +
                   (beforeBoot ? ", written before the system started" : ", written in this boot"));
      for (const std::string& file : {Path(), LogPath(), IndexPath()}) std::filesystem::remove(file);
      LeaveCommittedLog();
      const size_t kept = kCommits / 2;  // commits before the lost frame
      const int64_t frame = commits_[kept - 1] + 1;
      std::string bytes = ReadBytes(LogPath()).substr(static_cast<size_t>(FrameAt(frame)), kFrame);
      if (lost == LostWrite::kZeros)
        bytes.assign(bytes.size(), '\0');
      else
        bytes[8] = static_cast<char>(bytes[8] - 1);  // the first salt, as the generation before had it
      WriteBytes(LogPath(), FrameAt(frame), bytes);
      if (!beforeBoot) {
        ExpectDamage();
        continue;
      }
      ChangedBeforeBoot(LogPath());
      ChangedBeforeBoot(IndexPath());
      dirclient::AcceptLogDamage(false);
      EXPECT_EQ(Rows(), static_cast<int64_t>(kept));
      const dirclient::LogDamage dropped = dirclient::LastLogDamage();
      EXPECT_FALSE(dropped.found);
      EXPECT_TRUE(dropped.beforeBoot);
      EXPECT_EQ(dropped.transactions, kCommits - kept);
      EXPECT_EQ(dropped.frames, static_cast<uint64_t>(commits_.back() - commits_[kept - 1]));
      AddRowsAndStop(2);
      EXPECT_EQ(Rows(), static_cast<int64_t>(kept) + 2);
      EXPECT_EQ(IntegrityOf(Path()), "ok");
    }
  }
}

// A connection that only reads leaves the log a killed program left as it
// is, and the tree file too; the next writer recovers it and loses nothing.
TEST_F(DamagedLogTest, ALookLeavesAKilledProgramsLogForTheNextWriter) {
  LeaveCommittedLog();
  const Files killed = Saved();
  EXPECT_EQ(Rows(), kCommits);
  EXPECT_EQ(ReadBytes(Path()), killed.tree);
  EXPECT_EQ(ReadBytes(LogPath()), killed.log);
  {
    Db db(Path(), false);
    AddRows(db, 1, 10);
  }
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
  EXPECT_EQ(SeenByAnother(Path()), std::to_string(kCommits + 1) + " " + std::to_string(kCommits * 500 + 10));
}

}  // namespace
