#include "platform/client/PageChecks.h"

#include <sys/stat.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/client/LogWrites.h"

namespace dirclient {

namespace {

constexpr int kHeaderSize = 100;
constexpr int kReserveOffset = 20;  // the header's count of reserved bytes per page
constexpr int kWriteLock = 0;       // the log's write lock among the shared-memory locks
constexpr int kMinPageSize = 512;
constexpr int kMaxPageSize = 65536;

// A main database file: the system layer's own file lives in the memory
// right after it.
struct DatabaseFile {
  sqlite3_file file;   // whose methods are kDatabaseMethods
  sqlite3_file* real;  // the system layer's file
  PageChecks checks;
  unsigned char* page;  // a page with its checksum on its way to the file
  int pageCapacity;
  uint64_t lockHolds;  // write lock holds so far
  bool writeLocked;
  const char* name;  // SQLite's, as long as the file is open
  bool indexMapped;  // the log index was mapped once
  LogIndexSnapshot index;
  bool logTailDropped;
  dev_t device;  // of the file as opened
  ino_t inode;
};

// The database files this process has open. Closing any descriptor of a
// file lets go of every lock the process holds on it: the log index's file
// may be opened here only while no connection of this process maps it.
std::mutex openFilesLock;
std::vector<DatabaseFile*> openFiles;

bool IndexMappedHere(const DatabaseFile* self) {
  for (const DatabaseFile* f : openFiles)
    if (f != self && f->indexMapped && f->device == self->device && f->inode == self->inode) return true;
  return false;
}

DatabaseFile* Db(sqlite3_file* file) { return reinterpret_cast<DatabaseFile*>(file); }

sqlite3_file* Real(sqlite3_file* file) { return Db(file)->real; }

bool IsPageSize(int amount) {
  return amount >= kMinPageSize && amount <= kMaxPageSize && (amount & (amount - 1)) == 0;
}

// SQLite reads and writes a database file's pages whole and in place; any
// other read (the header's first bytes, a few bytes of it) is not a page.
bool IsPage(int amount, sqlite3_int64 offset) { return IsPageSize(amount) && offset % amount == 0; }

uint32_t PageNumber(int amount, sqlite3_int64 offset) { return static_cast<uint32_t>(offset / amount) + 1; }

bool HasReservedBytes(const unsigned char* header) { return header[kReserveOffset] != 0; }

int DbRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  DatabaseFile* f = Db(file);
  int rc = f->real->pMethods->xRead(f->real, data, amount, offset);
  // A short read is the end of the file, which SQLite fills with zeros.
  if (rc != SQLITE_OK || !IsPage(amount, offset)) return rc;
  const auto* page = static_cast<const unsigned char*>(data);
  const uint32_t pgno = PageNumber(amount, offset);
  if (pgno == 1) SeePageOne(file, page);
  if (f->checks == PageChecks::kOn && !PageChecksumHolds(page, amount, pgno)) return kPageCheckFailed;
  return SQLITE_OK;
}

int DbWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  DatabaseFile* f = Db(file);
  const bool page = IsPage(amount, offset);
  // A checkpoint writes pages in the order of their numbers: page 1 of a
  // store another program upgraded comes before the others.
  if (page && PageNumber(amount, offset) == 1) SeePageOne(file, static_cast<const unsigned char*>(data));
  if (f->checks != PageChecks::kOn || !page)
    return RoomMissing(f->real->pMethods->xWrite(f->real, data, amount, offset));
  // SQLite's own page stays as it is: the log's frames were summed over it.
  if (amount > f->pageCapacity) {
    sqlite3_free(f->page);
    f->page = static_cast<unsigned char*>(sqlite3_malloc(amount));
    f->pageCapacity = f->page ? amount : 0;
    if (!f->page) return SQLITE_NOMEM;
  }
  std::memcpy(f->page, data, static_cast<size_t>(amount));
  const uint64_t sum = PageChecksum(f->page, amount, PageNumber(amount, offset));
  std::memcpy(f->page + amount - kPageCheckBytes, &sum, kPageCheckBytes);
  return RoomMissing(f->real->pMethods->xWrite(f->real, f->page, amount, offset));
}

int DbClose(sqlite3_file* file) {
  DatabaseFile* f = Db(file);
  {
    std::lock_guard<std::mutex> hold(openFilesLock);
    openFiles.erase(std::remove(openFiles.begin(), openFiles.end(), f), openFiles.end());
  }
  int rc = f->real->pMethods->xClose(f->real);
  sqlite3_free(f->page);
  f->page = nullptr;
  return rc;
}

int DbFileControl(sqlite3_file* file, int op, void* arg) {
  DatabaseFile* f = Db(file);
  if (op == kFileControlLogTailDropped) {
    *static_cast<int*>(arg) = f->logTailDropped;
    f->logTailDropped = false;
    return SQLITE_OK;
  }
  if (op != kFileControlPageChecks) return f->real->pMethods->xFileControl(f->real, op, arg);
  int* state = static_cast<int*>(arg);
  if (*state >= 0) f->checks = static_cast<PageChecks>(*state);
  *state = static_cast<int>(f->checks);
  return SQLITE_OK;
}

int DbShmLock(sqlite3_file* file, int offset, int n, int flags) {
  DatabaseFile* f = Db(file);
  int rc = f->real->pMethods->xShmLock(f->real, offset, n, flags);
  if (rc != SQLITE_OK || offset != kWriteLock || !(flags & SQLITE_SHM_EXCLUSIVE)) return rc;
  if (flags & SQLITE_SHM_LOCK) {
    f->writeLocked = true;
    ++f->lockHolds;
  } else {
    f->writeLocked = false;
  }
  return rc;
}

// Everything else is the system layer's.
int DbTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int DbSync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int DbFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int DbLock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int DbUnlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int DbCheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int DbSectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DbDeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// The first connection to map the log index, with no other program on the
// store, empties it before it recovers the log: what it says was committed
// is checked first, so that an open refused for damage leaves it as it was
// and the next one meets the same.
int DbShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  DatabaseFile* f = Db(file);
  if (!f->indexMapped) {
    std::lock_guard<std::mutex> hold(openFilesLock);
    if (!IndexMappedHere(f))
      if (int rc = CheckLogBeforeIndexOpens(file, f->name, f->index)) return rc;
    f->indexMapped = true;
  }
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
void DbShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int DbShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

// Version 2: shared memory for the log, but no memory-mapped reads, which
// would pass by the checks.
const sqlite3_io_methods kDatabaseMethods = {
    2,
    DbClose,
    DbRead,
    DbWrite,
    DbTruncate,
    DbSync,
    DbFileSize,
    DbLock,
    DbUnlock,
    DbCheckReservedLock,
    DbFileControl,
    DbSectorSize,
    DbDeviceCharacteristics,
    DbShmMap,
    DbShmLock,
    DbShmBarrier,
    DbShmUnmap,
    nullptr,
    nullptr,
};

// A new file gets the checksums; an existing one has them when its header
// reserves bytes at the end of each page (any other count is damage, which
// the check of page 1 then finds).
PageChecks ChecksOf(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return PageChecks::kNone;
  if (size == 0) return PageChecks::kOn;
  unsigned char header[kHeaderSize] = {};
  if (real->pMethods->xRead(real, header, kHeaderSize, 0) != SQLITE_OK) return PageChecks::kNone;
  return HasReservedBytes(header) ? PageChecks::kOn : PageChecks::kNone;
}

}  // namespace

int RoomMissing(int writeResult) {
  return writeResult == SQLITE_IOERR_WRITE && errno == EFBIG ? SQLITE_FULL : writeResult;
}

uint64_t PageChecksum(const unsigned char* page, int pageSize, uint32_t pgno) {
  return XXH3_64bits_withSeed(page, static_cast<size_t>(pageSize - kPageCheckBytes), pgno);
}

bool PageChecksumHolds(const unsigned char* page, int pageSize, uint32_t pgno) {
  uint64_t stored = 0;
  std::memcpy(&stored, page + pageSize - kPageCheckBytes, kPageCheckBytes);
  return stored == PageChecksum(page, pageSize, pgno);
}

int DatabaseFileSize(const sqlite3_vfs* real) {
  return static_cast<int>(sizeof(DatabaseFile)) + real->szOsFile;
}

int OpenDatabaseFile(sqlite3_vfs* real, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  DatabaseFile* f = Db(file);
  std::memset(f, 0, sizeof(DatabaseFile));
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  int rc = real->xOpen(real, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  f->checks = ChecksOf(f->real);
  f->name = name;
  struct stat info {};
  if (name && ::stat(name, &info) == 0) {
    f->device = info.st_dev;
    f->inode = info.st_ino;
  }
  f->file.pMethods = &kDatabaseMethods;
  std::lock_guard<std::mutex> hold(openFilesLock);
  openFiles.push_back(f);
  return SQLITE_OK;
}

void SeePageOne(sqlite3_file* database, const unsigned char* page) {
  if (!database || database->pMethods != &kDatabaseMethods) return;
  DatabaseFile* f = Db(database);
  if (f->checks == PageChecks::kNone && HasReservedBytes(page)) f->checks = PageChecks::kOn;
}

LogIndexSnapshot LogIndexAtOpen(sqlite3_file* database) {
  if (!database || database->pMethods != &kDatabaseMethods) return {};
  return Db(database)->index;
}

void NoteLogTailDropped(sqlite3_file* database) {
  if (database && database->pMethods == &kDatabaseMethods) Db(database)->logTailDropped = true;
}

uint64_t WriteLockHold(sqlite3_file* database) {
  if (!database || database->pMethods != &kDatabaseMethods) return 0;
  const DatabaseFile* f = Db(database);
  return f->writeLocked ? f->lockHolds : 0;
}

}  // namespace dirclient
