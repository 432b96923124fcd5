#include "platform/client/Sql.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/client/LogWrites.h"
#include "platform/client/PageChecks.h"
#include "platform/client/StoreFormat.h"
#include "platform/client/StoreVfs.h"

namespace dirclient {

namespace {

constexpr int kBusyTimeoutMs = 15000;  // two programs on one tree wait this long for each other
constexpr const char* kCacheSize = "PRAGMA cache_size=-32768";  // KiB
constexpr const char* kAutoCheckpointPages = "10000";
// A bulk load appends rows, and SQLite sorts the rows of a new index in
// batches of this size: in 4 MiB they stay in the processor's caches. The
// import took 7% less time than with 32 MiB, and a quarter of the memory.
constexpr const char* kBulkCacheSize = "PRAGMA cache_size=-4096";

// The stores hold password hashes: a new one is made readable by its owner
// alone, whatever the umask. SQLite gives its -wal and -shm files the mode
// of the database file. True when the file holds nothing yet.
bool MakePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    struct stat info {};
    if (errno == EEXIST && stat(path.c_str(), &info) == 0) return info.st_size == 0;
    throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
  }
  int rc = fchmod(fd, S_IRUSR | S_IWUSR);
  int err = errno;
  close(fd);
  if (rc != 0) throw SqlError(SQLITE_PERM, path, std::strerror(err));
  return true;
}

// A rebuild holds an flock on the file it builds the store in for as long
// as it runs (AdminHome::RebuildTree): a program that opens the store then
// is told so at once, not after waiting on the store's locks.
void RefuseWhileRebuilt(const std::string& path) {
  const std::string building = path + ".rebuild";
  const int fd = open(building.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  if (held) throw SqlError(SQLITE_BUSY, path, "the tree is being rebuilt (dirclient rebuild); try again when it ends");
}

// The tree whose file path is, as dirclient takes it: "" for a file of no tree.
std::string TreeOfFile(const std::string& path) {
  const std::string suffix = ".tree";
  if (path.size() <= suffix.size() || !path.ends_with(suffix)) return "";
  const size_t slash = path.find_last_of('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(from, path.size() - suffix.size() - from);
}

// An existing store is opened as it is: an empty file would silently become
// an empty database, so it is refused as damaged.
void CheckExistingFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw SqlError(SQLITE_CANTOPEN, path, "not a file");
  if (info.st_size == 0) throw SqlError(SQLITE_NOTADB, path, "the file is empty");
  RefuseWhileRebuilt(path);
}

// The format page 1 records, as the log may hold it anew.
int64_t KnownFormatRecorded(Db& db) {
  Stmt version(db, "SELECT user_version FROM pragma_user_version");
  version.Step();
  RefuseUnknownFormat(db.Path(), version.Int(0));
  return version.Int(0);
}

// A write beyond the file-size limit kills the process by default; ignored,
// it fails with EFBIG as a full disk fails, and is reported so.
void LetLargeWritesFail() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction now {};
    if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
  });
}

}  // namespace

SqlError::SqlError(int code, const std::string& file, const std::string& reason)
    : std::runtime_error(file + ": " + reason), code_(code & 0xff), file_(file), reason_(reason) {}

std::string StoreProblem(const SqlError& e) {
  if (e.Damaged()) {
    const std::string tree = TreeOfFile(e.File());
    return "the store " + e.File() + " is damaged: " + e.Reason() +
           (tree.empty() ? "" : " (dirclient check " + tree + " tells more)");
  }
  if (e.Busy()) return "the store " + e.File() + " is busy (another program held it too long): " + e.Reason();
  return e.File() + " cannot be read or written: " + e.Reason();
}

Db::Db(const std::string& path, bool create, Pages pages) : path_(path) {
  LetLargeWritesFail();
  bool empty = false;
  if (create)
    empty = MakePrivateFile(path);
  else
    CheckExistingFile(path);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, StoreVfs());
  try {
    if (rc != SQLITE_OK) {
      if (!db_) throw SqlError(SQLITE_NOMEM, path, sqlite3_errstr(SQLITE_NOMEM));
      Fail();
    }
    if (!create) RefuseUnknownFormatInHeader(db_, path);
    int checks = static_cast<int>(PageChecks::kUpgrading);  // nothing checked, page 1 not looked at
    if (pages == Pages::kAsTheyStand) sqlite3_file_control(db_, "main", kFileControlPageChecks, &checks);
    file_ = IdOf(path);
    if (file_.inode == 0) throw SqlError(SQLITE_CANTOPEN, path, std::strerror(errno));
    // Room for the checksum at the end of every page, from the first one on.
    int reserve = kPageCheckBytes;
    if (empty) sqlite3_file_control(db_, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=OFF");
    // A page whose cells point past its end is refused as damaged when it is
    // read, instead of being read as fewer or other rows.
    Exec("PRAGMA cell_size_check=ON");
    // Up to 32 MiB of pages kept in memory (grown only as used): searches over
    // large trees then read most pages once per program run, not once per search.
    Exec(kCacheSize);
    // A checkpoint (pages written back and synced) after every 10,000 pages of
    // log, about 40 MB, not SQLite's 1,000: member changes rewrite the same
    // pages over and over, and each checkpoint wrote them back and synced.
    Exec(std::string("PRAGMA wal_autocheckpoint=") + kAutoCheckpointPages);
    if (!create) recordedFormat_ = KnownFormatRecorded(*this);
    RememberLogFiles();
  } catch (...) {
    // A store that fails to open must not keep its handle.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

// SQLite writes nothing back into a file that was removed or replaced while
// it was open, and leaves its log under the file's name, where the next open
// would take it for the log of whatever file is there then: the log files
// the connection used go with the file they belong to.
//
// A connection that only looked writes no log into the file either: a log
// that a killed program left stays for the next writer to recover.
Db::~Db() {
  const bool moved = db_ && IdOf(path_) != file_;
  if (db_ && !moved && !WroteToLog()) KeepLogOnClose();
  sqlite3_close(db_);
  if (!moved) return;
  const char* const suffixes[] = {"-wal", "-shm"};
  for (int i = 0; i < 2; ++i) {
    const std::string name = path_ + suffixes[i];
    if (logs_[i].inode != 0 && IdOf(name) == logs_[i]) unlink(name.c_str());
  }
}

Db::FileId Db::IdOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void Db::RememberLogFiles() {
  logs_[0] = IdOf(path_ + "-wal");
  logs_[1] = IdOf(path_ + "-shm");
}

void Db::BeginBulkLoad() {
  Exec("PRAGMA journal_mode=MEMORY");
  Exec("PRAGMA synchronous=OFF");
  Exec(kBulkCacheSize);
}

void Db::EndBulkLoad() {
  Exec(kCacheSize);
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA journal_mode=WAL");
  RememberLogFiles();
}

void Db::Fail() const {
  if (sqlite3_extended_errcode(db_) == SQLITE_IOERR_DATA)
    throw SqlError(SQLITE_CORRUPT, path_, sqlite3_errstr(SQLITE_CORRUPT));
  int code = sqlite3_errcode(db_);
  throw SqlError(code == SQLITE_OK ? SQLITE_ERROR : code, path_, sqlite3_errmsg(db_));
}

bool Db::PagesChecked() const {
  int state = -1;
  if (sqlite3_file_control(db_, "main", kFileControlPageChecks, &state) != SQLITE_OK) return false;
  return state == static_cast<int>(PageChecks::kOn);
}

// Without checksums a damaged page of an index can read as fewer rows
// without any error, so a program that writes on the strength of its reads
// has the whole file checked first, once: a damaged store then changes nothing.
void Db::CheckIntact() {
  // The check reads every page once, so it goes through a page cache of 2 MiB:
  // filling the connection's large one with them cost three times the CPU.
  Stmt size(*this, "PRAGMA cache_size");
  size.Step();
  const std::string restore = "PRAGMA cache_size=" + std::to_string(size.Int(0));
  size.Reset();
  Exec("PRAGMA cache_size=-2048");
  bool intact = false;
  try {
    Stmt check(*this, "PRAGMA quick_check(1)");
    intact = check.Step() && check.Text(0) == "ok";
  } catch (...) {
    sqlite3_exec(db_, restore.c_str(), nullptr, nullptr, nullptr);
    throw;
  }
  Exec(restore);
  if (!intact) throw SqlError(SQLITE_CORRUPT, path_, sqlite3_errstr(SQLITE_CORRUPT));
  checked_ = true;
}

void Db::CheckIntactOnce() {
  if (!checked_ && !PagesChecked()) CheckIntact();
}

bool Db::WroteToLog() const {
  sqlite3_file* log = nullptr;
  return sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
         LogWrittenHere(log);
}

// A log recovered after a power loss may still hold frames of commits it
// lost beyond its end; frames written over a part of them would leave the
// rest looking like commits after damage. The log goes into the file and
// begins anew first, unless another program reads it now.
void Db::RestartLogAfterLostWrites() {
  int dropped = 0;
  if (sqlite3_file_control(db_, "main", kFileControlLogTailDropped, &dropped) != SQLITE_OK || !dropped) return;
  sqlite3_busy_timeout(db_, 0);
  sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

void Db::BeforeWrite() {
  if (sqlite3_get_autocommit(db_)) RestartLogAfterLostWrites();
  if (!firstWritePrepared_ && beforeFirstWrite_ && sqlite3_get_autocommit(db_)) {
    firstWritePrepared_ = true;
    try {
      beforeFirstWrite_();
    } catch (...) {
      firstWritePrepared_ = false;  // the next write meets the same again
      throw;
    }
  }
  CheckIntactOnce();
}

void Db::CheckWhole() {
  Stmt check(*this, "PRAGMA integrity_check(1)");
  if (!check.Step() || check.Text(0) != "ok")
    throw SqlError(SQLITE_CORRUPT, path_, sqlite3_errstr(SQLITE_CORRUPT));
}

namespace {

void SetPageChecks(sqlite3* db, PageChecks checks) {
  int state = static_cast<int>(checks);
  sqlite3_file_control(db, "main", kFileControlPageChecks, &state);
}

// Every frame of the log in the file and the log emptied; false when a
// reader of another program kept some of it.
bool CheckpointAll(Db& db) {
  Stmt done(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  return done.Step() && done.Int(0) == 0 && done.Int(1) == done.Int(2);
}

bool StatementRunning(sqlite3* db) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
    if (sqlite3_stmt_busy(s)) return true;
  return false;
}

int64_t FileBytes(Db& db) {
  Stmt pages(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  return pages.Step() ? pages.Int(0) : 0;
}

}  // namespace

// VACUUM writes every page anew with the reserved bytes asked for (it copies
// the indexes as they are, which the full check has just found to match
// their tables). Its pages go through the log, which then holds every page:
// the layer sums them when they reach the file. The file is held alone from
// the check to the end: a program of an earlier build writing beside it
// would put pages without checksums into a file that has them.
bool Db::AddPageChecks() {
  if (sqlite3_db_readonly(db_, "main") != 0 || StatementRunning(db_)) return false;
  if (!TryHoldAlone()) return false;
  try {
    // The log's frames of the old format go to the file as they are first.
    if (!CheckpointAll(*this)) {
      ReleaseAlone();
      return false;
    }
    CheckWhole();
    Vacuum();
  } catch (...) {
    try {
      ReleaseAlone();
    } catch (const SqlError&) {
      // the failure in hand says more; the lock goes with the connection
    }
    throw;
  }
  ReleaseAlone();
  return true;
}

void Db::Vacuum() {
  const int64_t bytes = FileBytes(*this);
  int reserve = kPageCheckBytes;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
  SetPageChecks(db_, PageChecks::kUpgrading);
  Exec("PRAGMA wal_autocheckpoint=0");
  const std::string restoreCheckpoints = std::string("PRAGMA wal_autocheckpoint=") + kAutoCheckpointPages;
  if (sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) {
    SqlError failed(sqlite3_errcode(db_), path_, sqlite3_errmsg(db_));
    const int err = sqlite3_system_errno(db_);
    SetPageChecks(db_, PageChecks::kNone);
    Exec(restoreCheckpoints);
    const bool noRoom = failed.Code() == SQLITE_FULL ||
                        (failed.Code() == SQLITE_IOERR && (err == ENOSPC || err == EDQUOT || err == EFBIG));
    if (noRoom) {
      const int64_t mb = bytes / (1024 * 1024) + 1;
      throw SqlError(SQLITE_FULL, path_,
                     "the upgrade of the store to format 5 (a checksum in every page) needs about " +
                         std::to_string(mb) + " MB free beside it and as much in the temporary folder, " +
                         "the store's size: " + failed.Reason());
    }
    throw failed;
  }
  SetPageChecks(db_, PageChecks::kOn);
  Exec(restoreCheckpoints);
  CheckpointAll(*this);
}

// Held in the log's exclusive locking mode, which changes no byte. A close
// would write the log's frames into the file and delete the log: when it
// holds frames, both stay as they are.
void Db::TakeAlone() {
  if (!TryHoldAlone()) throw SqlError(SQLITE_BUSY, path_, "another program has the store open");
  KeepLogOnClose();
}

// A log without frames is deleted at the close as usual, nothing written.
void Db::KeepLogOnClose() {
  struct stat log {};
  if (stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size > 0)
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// SQLite deletes a log by its name when the last connection closes, which
// after a rename would be the log of the file put in this one's place.
void Db::LeaveLog() {
  Stmt mode(*this, "PRAGMA journal_mode=DELETE");
  if (!mode.Step() || mode.Text(0) != "delete")
    throw SqlError(SQLITE_BUSY, path_, "the log of the store could not be written into it");
}

// Every connection in log mode holds a shared lock on the file while it is
// open; the exclusive one of a write in exclusive locking mode is refused
// while any other connection holds one, and then kept.
bool Db::TryHoldAlone() {
  Exec("PRAGMA locking_mode=EXCLUSIVE");
  sqlite3_busy_timeout(db_, 0);
  const int rc = sqlite3_exec(db_, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (rc == SQLITE_OK) return true;
  SqlError failed(sqlite3_errcode(db_), path_, sqlite3_errmsg(db_));
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_exec(db_, "PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
  if (failed.Busy()) return false;
  throw failed;
}

// The exclusive lock goes at the end of the next transaction in normal mode.
void Db::ReleaseAlone() {
  Exec("PRAGMA locking_mode=NORMAL");
  Exec("BEGIN; SELECT count(*) FROM sqlite_master; COMMIT");
}

// Row by row and without any index (the WHERE keeps SQLite from copying the
// old indexes' pages along with a table's, NOT INDEXED from reading a table
// through one), then each index made from its table in a file that holds
// the rows alone.
void Db::CopyInto(const std::string& path) {
  std::vector<std::string> tables;
  std::string tableSql;
  std::string indexSql;
  {
    Stmt schema(*this,
                "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND "
                "substr(name, 1, 7) <> 'sqlite_' ORDER BY rowid");
    while (schema.Step()) {
      const bool table = schema.Text(0) == "table";
      if (table) tables.push_back(schema.Text(1));
      (table ? tableSql : indexSql) += schema.Text(2) + ";\n";
    }
  }
  std::string numbers;
  for (const char* pragma : {"application_id", "user_version"}) {
    Stmt number(*this, std::string("PRAGMA main.") + pragma);
    if (number.Step()) numbers += std::string("PRAGMA ") + pragma + "=" + std::to_string(number.Int(0)) + ";\n";
  }
  Db(path, true).Exec(numbers + tableSql);
  Stmt attach(*this, "ATTACH ? AS copy");
  attach.Bind(1, path).Step();
  try {
    // A file of its own until it is whole: no journal, no log.
    Exec("PRAGMA copy.journal_mode=OFF");
    Exec("BEGIN");
    for (const std::string& t : tables)
      Exec("INSERT INTO copy.\"" + t + "\" SELECT * FROM main.\"" + t + "\" NOT INDEXED WHERE 1");
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK; DETACH copy", nullptr, nullptr, nullptr);
    throw;
  }
  Exec("DETACH copy");
  Db(path, false).Exec(indexSql);
}

void Db::CheckSameFile() {
  if (IdOf(path_) != file_)
    throw SqlError(SQLITE_CANTOPEN, path_, "the file was removed or replaced while it was open");
  // A new store gets its log files with its first write; they stay while it is open.
  if (logs_[0].inode == 0 || logs_[1].inode == 0) RememberLogFiles();
}

void Db::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

Stmt::Stmt(Db& db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db.Raw(), sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) db.Fail();
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

Stmt& Stmt::Bind(int i, int64_t v) {
  sqlite3_bind_int64(st_, i, v);
  return *this;
}

Stmt& Stmt::Bind(int i, const std::string& v) {
  sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::BindBlob(int i, const std::string& v) {
  sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::BindUncopied(int i, const std::string& v) {
  sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return *this;
}

Stmt& Stmt::BindBlobUncopied(int i, const std::string& v) {
  sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  return *this;
}

Stmt& Stmt::BindNull(int i) {
  sqlite3_bind_null(st_, i);
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.Fail();
}

void Stmt::Reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

std::string Stmt::Text(int col) const {
  const void* p = sqlite3_column_blob(st_, col);
  int n = sqlite3_column_bytes(st_, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

ReadTransaction::ReadTransaction(Db& db) : db_(db) {
  if (!sqlite3_get_autocommit(db_.Raw())) return;
  db_.Exec("BEGIN");
  own_ = true;
}

ReadTransaction::~ReadTransaction() {
  if (own_) sqlite3_exec(db_.Raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Transaction::Transaction(Db& db) : db_(db), nested_(sqlite3_get_autocommit(db.Raw()) == 0) {
  db_.BeforeWrite();
  db_.Exec(nested_ ? "SAVEPOINT request" : "BEGIN IMMEDIATE");
  if (nested_) return;
  try {
    db_.CheckSameFile();
  } catch (...) {
    sqlite3_exec(db_.Raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Transaction::~Transaction() {
  if (done_) return;
  const char* undo = nested_ ? "ROLLBACK TO request; RELEASE request" : "ROLLBACK";
  sqlite3_exec(db_.Raw(), undo, nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Exec(nested_ ? "RELEASE request" : "COMMIT");
  done_ = true;
}

}  // namespace dirclient
