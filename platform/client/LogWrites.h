// The stores' SQLite files, with the writes of each commit to the write-ahead
// log handed to the system in one call.
//
// SQLite writes each page of a commit to the log as two calls (the frame's
// header, then its page), about 22 for one member added on three sides; on a
// machine where system calls are dear that is a tenth of a large run. This
// file system layer stands on the system's default one and changes one
// thing: writes to a log file that continue the last one are gathered in
// memory and written together when the commit's last frame arrives. Anything
// else on that file (a read, a sync, a write elsewhere, its size, closing it)
// writes what is gathered first, so the file receives the same bytes in the
// same order, and no commit is ever visible to another program before all of
// it is in the file. Writes SQLite makes to a log that was already written
// there (checksums rewritten) go straight through.
//
// Every page read from the log is checked against the sum SQLite keeps in
// its frame (PageChecks.h), but for the frames the connection itself wrote
// while it holds the write lock. A log that SQLite recovers is checked whole
// first: SQLite would end it at its first frame that fails, dropping the
// commits after it without a word.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/client/PageChecks.h"

namespace dirclient {

/// Opens a log over the system's layer; file has room for LogFileSize(real) bytes.
int OpenLogFile(sqlite3_vfs* real, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);
int LogFileSize(const sqlite3_vfs* real);

/// What the check of a log before its recovery found: committed frames that
/// SQLite's recovery would drop, as it ends the log at the first frame that
/// fails its sum (or ignores a log whose header fails its own).
struct LogDamage {
  bool found = false;
  uint64_t frames = 0;        // committed frames from the failing one on
  uint64_t transactions = 0;  // commits among them
  /// The log was last written before the system started: a power loss or a
  /// crash of the system came between, and the frames that fail may be
  /// writes it lost. That is no damage (found false); the recovery drops
  /// the frames and transactions counted here.
  bool beforeBoot = false;
};

/// Process-wide, for a rebuild that takes a store as it stands: while set, a
/// damaged log is recovered as SQLite recovers it instead of failing the
/// open as damage. Either way the damage found is noted for LastLogDamage.
void AcceptLogDamage(bool accept);
/// What the last log check of this process that found damage, or frames a
/// power loss may have lost, found (nothing found: none since the last
/// AcceptLogDamage).
LogDamage LastLogDamage();

/// Before the first connection of this process maps a store's log index
/// (PageChecks.cpp; file is the store's main database file), which SQLite empties when no other program has it open:
/// the index as its file holds it, into index, and then, when no other
/// program has it open, the log checked against the commits it names;
/// kPageCheckFailed when one of them fails its sum. A later recovery of the
/// log checks it against that index too.
int CheckLogBeforeIndexOpens(sqlite3_file* file, const char* database, LogIndexSnapshot& index);

/// Whether a log file (SQLite's journal pointer of a store) had frames
/// written to it through this connection.
bool LogWrittenHere(sqlite3_file* log);

/// How many writes reached the system's log files through the layer (tests).
uint64_t LogWritesToSystem();

}  // namespace dirclient
