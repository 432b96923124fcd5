#include "platform/client/LogWrites.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/client/PageChecks.h"

namespace dirclient {

namespace {

constexpr int kLogHeaderSize = 32;    // magic, version, page size, checkpoint, salts, checksums
constexpr int kFrameHeaderSize = 24;  // page number, database size after a commit, salts, checksums
constexpr int kFrameChecksumAt = 16;  // in a frame's header; the log's header has its own at 24
constexpr int kLogChecksumAt = 24;
// A larger commit goes to the system in parts: the default layer writes at
// most 128 KiB in one call, and fails a write of a multiple of that.
constexpr int kHoldLimit = 96 * 1024;

std::atomic<uint64_t> writesToSystem{0};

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
  sqlite3_file* database;   // the main database file the log belongs to
  int pageSize;             // 0 until the log's header was read
  bool bigEndianSums;       // how the header says the frames are summed
  uint64_t ownHold;         // the database's write lock hold of the writes since ownFrom
  sqlite3_int64 ownFrom;    // -1 before the connection's first write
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

// Frames the connection writes while it holds the write lock may be summed
// again before it lets go (SQLite writes a page anew in its frame and sums
// the frames from there at the commit): the writer reads them unchecked. A
// connection in exclusive locking mode takes no lock of shared memory (hold
// 0): the log is its alone, and its frames are all its own.
void NoteOwnWrite(LogFile* f, sqlite3_int64 offset) {
  const uint64_t hold = WriteLockHold(f->database);
  if (f->ownFrom < 0 || hold != f->ownHold) {
    f->ownHold = hold;
    f->ownFrom = offset;
  }
  f->ownFrom = std::min(f->ownFrom, offset);
}

int LogWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* f = Log(file);
  NoteOwnWrite(f, offset);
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

uint32_t Get4(const unsigned char* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

int ReadReal(LogFile* f, void* data, int amount, sqlite3_int64 offset) {
  return f->real->pMethods->xRead(f->real, data, amount, offset);
}

// SQLite's sum of a frame: pairs of 32-bit words over the first 8 bytes of
// its header and over its page, on from the sum of the frame before.
void SumFrameBytes(bool bigEndian, const unsigned char* bytes, int amount, uint32_t sum[2]) {
  for (int i = 0; i + 8 <= amount; i += 8) {
    uint32_t a = 0;
    uint32_t b = 0;
    if (bigEndian) {
      a = Get4(bytes + i);
      b = Get4(bytes + i + 4);
    } else {
      std::memcpy(&a, bytes + i, 4);
      std::memcpy(&b, bytes + i + 4, 4);
    }
    sum[0] += a + sum[1];
    sum[1] += b + sum[0];
  }
}

bool KnowsPageSize(LogFile* f) {
  if (f->pageSize) return true;
  unsigned char header[kLogHeaderSize];
  if (ReadReal(f, header, kLogHeaderSize, 0) != SQLITE_OK) return false;
  const uint32_t magic = Get4(header);
  const uint32_t size = Get4(header + 8);
  if ((magic & ~1u) != 0x377f0682u || size < 512 || size > 65536 || (size & (size - 1))) return false;
  f->pageSize = static_cast<int>(size);
  f->bigEndianSums = magic & 1;
  return true;
}

// Whether a read is the page of a frame: SQLite reads a frame's page alone
// for the database, and whole frames only when it recovers or sums the log,
// which checks their sums itself.
bool IsFramePage(LogFile* f, int amount, sqlite3_int64 offset) {
  if (offset < kLogHeaderSize + kFrameHeaderSize || !KnowsPageSize(f) || amount != f->pageSize) return false;
  return (offset - kLogHeaderSize - kFrameHeaderSize) % (f->pageSize + kFrameHeaderSize) == 0;
}

bool IsOwnFrame(LogFile* f, sqlite3_int64 offset) {
  const uint64_t hold = WriteLockHold(f->database);
  return f->ownFrom >= 0 && hold == f->ownHold && offset >= f->ownFrom;
}

// The page read from a frame, checked against the frame's sum.
int CheckFramePage(LogFile* f, const unsigned char* page, sqlite3_int64 offset) {
  const sqlite3_int64 frame = offset - kFrameHeaderSize;
  const sqlite3_int64 sumBefore =
      frame == kLogHeaderSize ? kLogChecksumAt : frame - f->pageSize - kFrameHeaderSize + kFrameChecksumAt;
  unsigned char header[kFrameHeaderSize];
  unsigned char before[8];
  if (int rc = ReadReal(f, header, kFrameHeaderSize, frame)) return rc;
  if (int rc = ReadReal(f, before, 8, sumBefore)) return rc;
  uint32_t sum[2] = {Get4(before), Get4(before + 4)};
  SumFrameBytes(f->bigEndianSums, header, 8, sum);
  SumFrameBytes(f->bigEndianSums, page, f->pageSize, sum);
  if (sum[0] != Get4(header + kFrameChecksumAt) || sum[1] != Get4(header + kFrameChecksumAt + 4))
    return kPageCheckFailed;
  if (Get4(header) == 1) SeePageOne(f->database, page);
  return SQLITE_OK;
}

// Every other use of the file first writes what is held, so that it sees
// the file SQLite wrote.
int LogRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  LogFile* f = Log(file);
  if (int rc = WriteHeld(f)) return rc;
  if (int rc = ReadReal(f, data, amount, offset)) return rc;
  if (!IsFramePage(f, amount, offset) || IsOwnFrame(f, offset)) return SQLITE_OK;
  return CheckFramePage(f, static_cast<const unsigned char*>(data), offset);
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

}  // namespace

int LogFileSize(const sqlite3_vfs* real) { return static_cast<int>(sizeof(LogFile)) + real->szOsFile; }

int OpenLogFile(sqlite3_vfs* real, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  LogFile* f = Log(file);
  std::memset(f, 0, sizeof(LogFile));
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->ownFrom = -1;
  f->held = static_cast<char*>(sqlite3_malloc(kHoldLimit));
  if (!f->held) return SQLITE_NOMEM;
  int rc = real->xOpen(real, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    sqlite3_free(f->held);
    f->held = nullptr;
    return rc;
  }
  f->database = sqlite3_database_file_object(name);
  f->file.pMethods = &kLogMethods;
  return SQLITE_OK;
}

namespace {
std::atomic<bool> logDamageAccepted{false};
std::mutex logDamageLock;
LogDamage lastLogDamage;
}  // namespace

void AcceptLogDamage(bool accept) {
  std::lock_guard<std::mutex> hold(logDamageLock);
  logDamageAccepted = accept;
  if (accept) lastLogDamage = LogDamage{};
}

LogDamage LastLogDamage() {
  std::lock_guard<std::mutex> hold(logDamageLock);
  return lastLogDamage;
}

uint64_t LogWritesToSystem() { return writesToSystem.load(std::memory_order_relaxed); }

}  // namespace dirclient
