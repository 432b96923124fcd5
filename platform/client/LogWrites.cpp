#include "platform/client/LogWrites.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace dirclient {

namespace {

constexpr int kFrameHeaderSize = 24;  // page number, database size after a commit, salts, checksums
// A larger commit goes to the system in parts: the default layer writes at
// most 128 KiB in one call, and fails a write of a multiple of that.
constexpr int kHoldLimit = 96 * 1024;

std::atomic<uint64_t> writesToSystem{0};
sqlite3_vfs* defaultVfs = nullptr;
sqlite3_vfs gatheringVfs;

// A log file: the default layer's own file lives in the memory right after it.
struct LogFile {
  sqlite3_file file;   // whose methods are kLogMethods
  sqlite3_file* real;  // the default layer's file
  char* held;          // kHoldLimit bytes
  int heldSize;
  sqlite3_int64 heldStart;
  sqlite3_int64 end;        // end of the furthest write since the log began again at 0
  bool commitHeader;        // the last write was the header of a commit's last frame
  sqlite3_int64 headerEnd;  // where that header ended
};

LogFile* Log(sqlite3_file* file) { return reinterpret_cast<LogFile*>(file); }

sqlite3_file* Real(sqlite3_file* file) { return Log(file)->real; }

int WriteToSystem(LogFile* f, const void* data, int amount, sqlite3_int64 offset) {
  writesToSystem.fetch_add(1, std::memory_order_relaxed);
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

int WriteHeld(LogFile* f) {
  if (f->heldSize == 0) return SQLITE_OK;
  const int size = f->heldSize;
  f->heldSize = 0;
  return WriteToSystem(f, f->held, size, f->heldStart);
}

// A frame header holds the database's size after the commit it ends, and 0
// in every other frame.
bool EndsCommit(const void* header) {
  const auto* b = static_cast<const unsigned char*>(header);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

int LogWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* f = Log(file);
  const bool commitEnds = f->commitHeader && offset == f->headerEnd;
  f->commitHeader = amount == kFrameHeaderSize && EndsCommit(data);
  f->headerEnd = offset + amount;
  if (offset == 0) f->end = 0;
  // Only new frames are held: checksums rewritten into frames already in
  // the file go there at once, as nothing may stay held past a commit.
  const bool fresh = offset >= f->end;
  f->end = std::max(f->end, offset + amount);
  const bool continues = f->heldSize > 0 && offset == f->heldStart + f->heldSize;
  if (!continues || !fresh || f->heldSize + amount > kHoldLimit)
    if (int rc = WriteHeld(f)) return rc;
  if (!fresh || amount > kHoldLimit) return WriteToSystem(f, data, amount, offset);
  if (f->heldSize == 0) f->heldStart = offset;
  std::memcpy(f->held + f->heldSize, data, static_cast<size_t>(amount));
  f->heldSize += amount;
  return commitEnds ? WriteHeld(f) : SQLITE_OK;
}

int LogClose(sqlite3_file* file) {
  LogFile* f = Log(file);
  int rc = WriteHeld(f);
  int closed = f->real->pMethods->xClose(f->real);
  sqlite3_free(f->held);
  f->held = nullptr;
  return rc ? rc : closed;
}

// Every other use of the file first writes what is held, so that it sees
// the file SQLite wrote.
int LogRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
}

int LogTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int LogSync(sqlite3_file* file, int flags) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xSync(Real(file), flags);
}

int LogFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int LogLock(sqlite3_file* file, int level) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xLock(Real(file), level);
}

int LogUnlock(sqlite3_file* file, int level) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int LogCheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int LogFileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = WriteHeld(Log(file))) return rc;
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int LogSectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int LogDeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

const sqlite3_io_methods kLogMethods = {
    1,
    LogClose,
    LogRead,
    LogWrite,
    LogTruncate,
    LogSync,
    LogFileSize,
    LogLock,
    LogUnlock,
    LogCheckReservedLock,
    LogFileControl,
    LogSectorSize,
    LogDeviceCharacteristics,
    nullptr,  // the log has no shared memory and is never mapped: version 1
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int OpenFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  if (!(flags & SQLITE_OPEN_WAL)) return defaultVfs->xOpen(defaultVfs, name, file, flags, outFlags);
  LogFile* f = Log(file);
  std::memset(f, 0, sizeof(LogFile));
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->held = static_cast<char*>(sqlite3_malloc(kHoldLimit));
  if (!f->held) return SQLITE_NOMEM;
  int rc = defaultVfs->xOpen(defaultVfs, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    sqlite3_free(f->held);
    f->held = nullptr;
    return rc;
  }
  f->file.pMethods = &kLogMethods;
  return SQLITE_OK;
}

}  // namespace

const char* GatheredLogWritesVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before SQLite starts: it would count every allocation under a global
    // lock for statistics no program here asks for (5 to 8% of an import).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    defaultVfs = sqlite3_vfs_find(nullptr);
    if (!defaultVfs) return;
    // The default layer's own functions but for opening a file; they are
    // handed this copy, which carries the default layer's data.
    gatheringVfs = *defaultVfs;
    gatheringVfs.szOsFile = static_cast<int>(sizeof(LogFile)) + defaultVfs->szOsFile;
    gatheringVfs.zName = "tarnel-gathered-log";
    gatheringVfs.pNext = nullptr;
    gatheringVfs.xOpen = OpenFile;
    if (sqlite3_vfs_register(&gatheringVfs, 0) != SQLITE_OK) defaultVfs = nullptr;
  });
  return defaultVfs ? gatheringVfs.zName : nullptr;
}

uint64_t LogWritesToSystem() { return writesToSystem.load(std::memory_order_relaxed); }

}  // namespace dirclient
