// A checksum at the end of every page of a store file, set as the page goes
// to the file and checked as it is read back.
//
// SQLite reads a damaged page without a word as long as its structure looks
// sound: an index page with some bytes changed then answers with fewer or
// other rows, and a program would write on the strength of them. Each page
// of a store made by this build keeps its last kPageCheckBytes for a
// checksum (SQLite's reserved bytes, which it never uses itself) of the rest
// of the page and of the page's number, so that a page zeroed, a page with
// bytes changed and a page written to another page's place all fail. A page
// that fails is a read error SQLITE_IOERR_DATA, which Db reports as damage.
//
// The file system layer of the stores (StoreVfs.h) does this for the
// database file. Pages in the write-ahead log carry SQLite's own checksum
// of each frame (which SQLite checks only when it recovers a log); the layer
// checks that one on every page read from the log (LogWrites.h).
//
// A file of an older format has no reserved bytes: its pages are read and
// written as they are until it is upgraded (TreeStore), and a new file gets
// the checksums from its first page on.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace dirclient {

/// Bytes at the end of each page that hold its checksum.
constexpr int kPageCheckBytes = 8;

/// The checksum of page number pgno (of pageSize bytes): of all but its
/// last kPageCheckBytes, seeded with the number.
uint64_t PageChecksum(const unsigned char* page, int pageSize, uint32_t pgno);
/// Whether the page ends in its own checksum.
bool PageChecksumHolds(const unsigned char* page, int pageSize, uint32_t pgno);

/// What the layer does with the pages of a database file.
enum class PageChecks : int {
  kNone = 0,       // a file of an older format: pages as they are
  kUpgrading = 1,  // being rebuilt with the reserved bytes: nothing checked, page 1 not looked at
  kOn = 2,         // every page read is checked, every page written gets its checksum
};

/// A file control of ours on a store's main database (sqlite3_file_control
/// with an int*): a value of PageChecks sets the state, -1 only asks; the
/// state in force is handed back. A file of another layer answers
/// SQLITE_NOTFOUND.
constexpr int kFileControlPageChecks = 0x54500001;

/// A file control of ours (an int*): 1 when the log's recovery for this
/// connection dropped frames that a power loss may have lost (LogDamage's
/// beforeBoot), which the log then still holds beyond its end; asking clears it.
constexpr int kFileControlLogTailDropped = 0x54500002;

// ---- for the file system layer (StoreVfs.cpp, LogWrites.cpp) ----

/// Opens a main database file over the system's layer; file has room for
/// DatabaseFileSize(real) bytes.
int OpenDatabaseFile(sqlite3_vfs* real, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);
int DatabaseFileSize(const sqlite3_vfs* real);
/// The log's page 1 read or written: when it has the reserved bytes, the
/// database's pages have them from now on (another program upgraded it).
void SeePageOne(sqlite3_file* database, const unsigned char* page);
/// How often the database's connection has taken the log's write lock, 0
/// while it does not hold it: frames written under one hold are the
/// writer's own until it lets go.
uint64_t WriteLockHold(sqlite3_file* database);
/// The log index's header as its file held it when the connection first
/// mapped it, before SQLite (finding no other connection) emptied it: what a
/// program that ended without closing the store had committed.
struct LogIndexSnapshot {
  bool valid;
  uint32_t maxFrame;        // frames of the log up to its last commit
  unsigned char salts[8];  // as the log's header holds them
};
LogIndexSnapshot LogIndexAtOpen(sqlite3_file* database);
/// The recovery of the database's log dropped frames a power loss may
/// have lost (kFileControlLogTailDropped).
void NoteLogTailDropped(sqlite3_file* database);
/// A write's result, a write beyond the file-size limit (EFBIG) as the full
/// disk it is to the user (SQLite calls it an I/O error).
int RoomMissing(int writeResult);
/// The error of a read whose page fails its check.
constexpr int kPageCheckFailed = SQLITE_IOERR_DATA;

}  // namespace dirclient
