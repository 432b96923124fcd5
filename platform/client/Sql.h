// Thin RAII layer over SQLite: a connection, prepared statements and a
// transaction that rolls back unless committed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace dirclient {

/// A failed SQLite call, or a store file that cannot be used: SQLite's
/// primary result code, the file and the reason in SQLite's own words (or the
/// system's, for a file SQLite never saw).
class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& file, const std::string& reason);
  int Code() const { return code_; }
  const std::string& File() const { return file_; }
  const std::string& Reason() const { return reason_; }
  /// Another program held the store past the wait.
  bool Busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }
  /// The file is damaged or no store at all.
  bool Damaged() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

 private:
  int code_;
  std::string file_;
  std::string reason_;
};

/// What went wrong, in words for a person: "the store F is damaged: reason",
/// "... is busy ...", "F cannot be read or written: reason". Damage to a
/// tree's file names the command that tells more (dirclient check TREE).
std::string StoreProblem(const SqlError& e);

/// How a connection reads the pages of a file that has checksums.
enum class Pages {
  kChecked,     // a page that fails its checksum is damage
  kAsTheyStand  // read as they are, for check and for a rebuild that accepts them
};

class Db {
 public:
  /// Opens (create true: creates) the database file, WAL mode, busy timeout.
  /// A new file gets a checksum in every page (PageChecks.h). An existing
  /// file that a rebuild is building anew right now is busy (SQLITE_BUSY).
  Db(const std::string& path, bool create, Pages pages = Pages::kChecked);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* Raw() const { return db_; }
  void Exec(const std::string& sql);
  int64_t LastId() const { return sqlite3_last_insert_rowid(db_); }
  const std::string& Path() const { return path_; }
  /// The store format an existing file recorded when it was opened (0: none
  /// recorded); the open refused one this build does not know.
  int64_t RecordedFormat() const { return recordedFormat_; }
  /// For a new file that no other program opens yet: the rollback log is
  /// kept in memory and nothing is synced, until EndBulkLoad returns to
  /// the log on disk (the caller syncs the file).
  void BeginBulkLoad();
  void EndBulkLoad();
  /// Throws the SqlError of the connection's last failure; a page that
  /// failed its checksum is damage (SQLITE_CORRUPT).
  [[noreturn]] void Fail() const;
  /// Whether every page read is checked against its checksum.
  bool PagesChecked() const;
  /// Walks every page of the file (SQLite's quick check); a damaged store
  /// throws the SqlError of one (SQLITE_CORRUPT).
  void CheckIntact();
  /// For a file whose pages are not checked: CheckIntact on the connection's
  /// first call only, before its first write.
  void CheckIntactOnce();
  /// What runs before the connection's first write transaction, outside any
  /// transaction (a store's upgrade): a program that only reads changes no
  /// byte of its file.
  void SetBeforeFirstWrite(std::function<void()> prepare) { beforeFirstWrite_ = std::move(prepare); }
  /// Before a write transaction begins: the first one's preparation, then
  /// CheckIntactOnce.
  void BeforeWrite();
  /// SQLite's full check of the file, every table and index against the
  /// others; a damaged store throws SQLITE_CORRUPT with SQLite's first finding.
  void CheckWhole();
  /// Rebuilds a file of an older format with a checksum in every page, after
  /// CheckWhole, holding it alone throughout. False, the file as it was,
  /// when it cannot be written now: read only, another connection has it
  /// open, or a statement of this one is still running. A disk without room
  /// for it fails with SQLITE_FULL and says how much it needs.
  bool AddPageChecks();
  /// Keeps the file to this connection until it closes, without a change to
  /// it: no other program may have it open now (SQLITE_BUSY), and none opens
  /// it meanwhile. Its close then leaves the file and its log as they are.
  void TakeAlone();
  /// When the log holds frames, the close of this connection leaves them
  /// there instead of writing them into the file: a look changes no byte.
  void KeepLogOnClose();
  /// For a connection held alone whose file is about to be replaced: the log
  /// goes into the file and is deleted, so that none outlives it under the
  /// file's name.
  void LeaveLog();
  /// Holds the file alone without a change to it: false at once (nothing
  /// held) when another connection has it open. Until ReleaseAlone, every
  /// other program that opens it waits and then finds it busy.
  bool TryHoldAlone();
  void ReleaseAlone();
  /// Writes the store anew into path, an empty file: every table row by row,
  /// read without any index, every index made anew from them, a checksum in
  /// every page, the file's format numbers as they were. A table that cannot
  /// be read whole is damage (SQLITE_CORRUPT).
  void CopyInto(const std::string& path);
  /// Throws SQLITE_CANTOPEN when the file at Path() is no longer the one
  /// opened (removed, or another put in its place): what is written would be lost.
  void CheckSameFile();

 private:
  struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;  // 0: no such file
    bool operator==(const FileId&) const = default;
  };
  static FileId IdOf(const std::string& path);
  /// AddPageChecks' rebuild of the file, held alone and checked whole.
  void Vacuum();
  /// The log files (-wal, -shm) as the connection has them open now.
  void RememberLogFiles();
  /// Whether the connection wrote frames to the log.
  bool WroteToLog() const;
  void RestartLogAfterLostWrites();

  std::string path_;
  sqlite3* db_ = nullptr;
  int64_t recordedFormat_ = 0;
  bool checked_ = false;
  std::function<void()> beforeFirstWrite_;
  bool firstWritePrepared_ = false;
  FileId file_;
  FileId logs_[2];
};

class Stmt {
 public:
  Stmt(Db& db, const std::string& sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, const std::string& v);
  Stmt& BindBlob(int i, const std::string& v);
  /// As Bind and BindBlob without a copy: v must stay as it is until the
  /// statement is reset.
  Stmt& BindUncopied(int i, const std::string& v);
  Stmt& BindBlobUncopied(int i, const std::string& v);
  Stmt& BindNull(int i);
  /// True while a row is there.
  bool Step();
  void Run() {
    Step();
    Reset();
  }
  void Reset();
  int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
  std::string Text(int col) const;
  bool IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

 private:
  Db& db_;
  sqlite3_stmt* st_ = nullptr;
};

/// One snapshot for the reads of one reply (BEGIN, ended in the destructor),
/// so its statements do not each take and drop the store's read lock. Inside
/// an open transaction it does nothing.
class ReadTransaction {
 public:
  explicit ReadTransaction(Db& db);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Db& db_;
  bool own_ = false;
};

/// BEGIN IMMEDIATE on construction, after the connection's BeforeWrite
/// and before its CheckSameFile;
/// rolls back in the destructor unless Commit ran. Inside a transaction that is already open (a change set)
/// it is a savepoint: its own changes go or stay, the outer transaction decides the rest.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Db& db_;
  bool nested_;
  bool done_ = false;
};

}  // namespace dirclient
