#include "platform/client/LogWrites.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/PageChecks.h"

namespace dirclient {

namespace {

constexpr int kLogHeaderSize = 32;    // magic, version, page size, checkpoint, salts, checksums
constexpr int kFrameHeaderSize = 24;  // page number, database size after a commit, salts, checksums
constexpr int kFrameChecksumAt = 16;  // in a frame's header; the log's header has its own at 24
constexpr int kLogChecksumAt = 24;
constexpr uint32_t kLogMagic = 0x377f0682u;  // | 1: the frames are summed big-endian
constexpr uint32_t kLogVersion = 3007000;
// A larger commit goes to the system in parts: the default layer writes at
// most 128 KiB in one call, and fails a write of a multiple of that.
constexpr int kHoldLimit = 96 * 1024;

std::atomic<uint64_t> writesToSystem{0};

std::mutex logDamageLock;
bool logDamageAccepted = false;
LogDamage lastLogDamage;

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
  const char* name;         // SQLite's, as long as the file is open
  int pageSize;             // 0 until the log's header was read
  bool bigEndianSums;       // how the header says the frames are summed
  uint64_t ownHold;         // the database's write lock hold of the writes since ownFrom
  sqlite3_int64 ownFrom;    // -1 before the connection's first write
};

LogFile* Log(sqlite3_file* file) { return reinterpret_cast<LogFile*>(file); }

sqlite3_file* Real(sqlite3_file* file) { return Log(file)->real; }

int WriteToSystem(LogFile* f, const void* data, int amount, sqlite3_int64 offset) {
  writesToSystem.fetch_add(1, std::memory_order_relaxed);
  return RoomMissing(f->real->pMethods->xWrite(f->real, data, amount, offset));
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

bool IsLogPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// Whether a frame's stored sum holds for its header's first 8 bytes and its
// page, on from the sum stored before it.
bool SumHolds(bool bigEndian, const unsigned char* header, const unsigned char* page, int pageSize,
              const uint32_t before[2]) {
  uint32_t sum[2] = {before[0], before[1]};
  SumFrameBytes(bigEndian, header, 8, sum);
  SumFrameBytes(bigEndian, page, pageSize, sum);
  return sum[0] == Get4(header + kFrameChecksumAt) && sum[1] == Get4(header + kFrameChecksumAt + 4);
}

bool KnowsPageSize(LogFile* f) {
  if (f->pageSize) return true;
  unsigned char header[kLogHeaderSize];
  if (ReadReal(f, header, kLogHeaderSize, 0) != SQLITE_OK) return false;
  const uint32_t magic = Get4(header);
  const uint32_t size = Get4(header + 8);
  if ((magic & ~1u) != kLogMagic || !IsLogPageSize(size)) return false;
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
  const uint32_t stored[2] = {Get4(before), Get4(before + 4)};
  if (!SumHolds(f->bigEndianSums, header, page, f->pageSize, stored)) return kPageCheckFailed;
  if (Get4(header) == 1) SeePageOne(f->database, page);
  return SQLITE_OK;
}

constexpr int kFramesPerRead = 64;

// The frames of a log as its recovery meets them: the last commit of the
// frames that hold from the first on, which SQLite keeps, and where commits
// that hold against the frames before them lie beyond a frame that fails.
struct LogFrames {
  uint64_t count = 0;  // frames in the log
  uint64_t kept = 0;
  uint64_t lastHeldCommit = 0;
  std::vector<uint64_t> commits;
};

bool FrameHolds(bool bigEndian, const unsigned char* frame, int pageSize, const unsigned char* salts,
                const uint32_t before[2]) {
  if (std::memcmp(frame + 8, salts, 8) != 0 || Get4(frame) == 0) return false;
  return SumHolds(bigEndian, frame, frame + kFrameHeaderSize, pageSize, before);
}

// Reads bytes of the log at an offset; false when it cannot.
using LogReader = std::function<bool(unsigned char*, int, sqlite3_int64)>;

// What the check of a log takes from beside it.
struct LogSurroundings {
  uint32_t treePageSize = 0;       // as the tree file's header says (0: unknown)
  bool writtenBeforeBoot = false;  // the log's last change came before the system started
};

// How a log's frames are read: their page size and the byte order of their sums.
struct FrameLayout {
  uint32_t pageSize;
  bool bigEndian;
};

// The log's frames as SQLite's recovery meets them; nothing when the log
// cannot be read.
std::optional<LogFrames> ScanFrames(const LogReader& read, sqlite3_int64 size, const unsigned char* header,
                                    bool headerHolds, FrameLayout layout) {
  unsigned char salts[8];
  std::memcpy(salts, header + 16, 8);
  const int frameSize = static_cast<int>(layout.pageSize) + kFrameHeaderSize;
  const uint64_t count = static_cast<uint64_t>(size - kLogHeaderSize) / static_cast<uint64_t>(frameSize);
  std::vector<unsigned char> chunk(static_cast<size_t>(frameSize) * kFramesPerRead);
  uint32_t before[2] = {Get4(header + kLogChecksumAt), Get4(header + kLogChecksumAt + 4)};
  LogFrames frames;
  frames.count = count;
  bool broken = !headerHolds;
  for (uint64_t first = 1; first <= count; first += kFramesPerRead) {
    const uint64_t n = std::min<uint64_t>(kFramesPerRead, count - first + 1);
    const sqlite3_int64 at = kLogHeaderSize + static_cast<sqlite3_int64>(first - 1) * frameSize;
    if (!read(chunk.data(), static_cast<int>(n) * frameSize, at)) return std::nullopt;
    for (uint64_t i = 0; i < n; ++i) {
      const unsigned char* frame = chunk.data() + i * static_cast<size_t>(frameSize);
      const uint64_t number = first + i;
      // A header that fails its own sum ends the log for SQLite; its frames
      // still carry the salts it had.
      if (number == 1 && !headerHolds) std::memcpy(salts, frame + 8, 8);
      const bool holds = FrameHolds(layout.bigEndian, frame, static_cast<int>(layout.pageSize), salts, before);
      const bool commit = Get4(frame + 4) != 0;
      if (commit) frames.commits.push_back(number);
      if (!broken && !holds) broken = true;
      if (!broken && commit) frames.kept = number;
      if (broken && holds && commit) frames.lastHeldCommit = number;
      before[0] = Get4(frame + kFrameChecksumAt);
      before[1] = Get4(frame + kFrameChecksumAt + 4);
    }
  }
  return frames;
}

// The ways a log's frames may be laid out: the header's own when it holds.
// One that fails its sum is ignored by SQLite whole; its frames may still
// hold with the page size of the tree file (where the header's is
// unusable), summed in either byte order (the bit that says which may be
// the one harmed).
std::vector<FrameLayout> LayoutsOf(const unsigned char* header, bool headerHolds, uint32_t treePageSize) {
  const uint32_t ownSize = Get4(header + 8);
  const bool bigEndian = Get4(header) & 1;
  if (headerHolds) return {{ownSize, bigEndian}};
  std::vector<FrameLayout> layouts;
  for (uint32_t size : {ownSize, treePageSize}) {
    if (!IsLogPageSize(size) || (!layouts.empty() && layouts.front().pageSize == size)) continue;
    layouts.push_back({size, bigEndian});
    layouts.push_back({size, !bigEndian});
  }
  return layouts;
}

bool HeaderHolds(const unsigned char* header) {
  const uint32_t magic = Get4(header);
  uint32_t sum[2] = {0, 0};
  SumFrameBytes(magic & 1, header, kLogChecksumAt, sum);
  return (magic & ~1u) == kLogMagic && Get4(header + 4) == kLogVersion && IsLogPageSize(Get4(header + 8)) &&
         sum[0] == Get4(header + kLogChecksumAt) && sum[1] == Get4(header + kLogChecksumAt + 4);
}

// SQLite ends a log it recovers at its first frame that fails its sum, as
// the end a crash may leave: every commit after it is dropped without a
// word, and a header that fails its own sum drops them all. A frame that
// fails while commits after it hold (each against the sum stored in the
// frame before it, with the log's salts), or while the log index a killed
// program left names commits up to a frame after it, is damage instead. A
// tail cut short, or frames that no commit follows, are what a crash leaves;
// so is a damaged commit that the index does not name yet: its writer was
// stopped before it published the commit, and was never told that it holds.
// A log last written before the system started may have lost any frame that
// was not synced yet while later ones reached the disk: that is no damage,
// and its recovery keeps what SQLite keeps.
LogDamage CheckLogFrames(const LogReader& read, sqlite3_int64 size, const LogIndexSnapshot& index,
                         const LogSurroundings& around) {
  unsigned char header[kLogHeaderSize];
  if (size < kLogHeaderSize || !read(header, kLogHeaderSize, 0)) return {};
  const bool headerHolds = HeaderHolds(header);
  std::optional<LogFrames> frames;
  for (const FrameLayout& layout : LayoutsOf(header, headerHolds, around.treePageSize)) {
    std::optional<LogFrames> scanned = ScanFrames(read, size, header, headerHolds, layout);
    if (!scanned) return {};
    if (!frames || scanned->lastHeldCommit > frames->lastHeldCommit) frames = std::move(scanned);
  }
  if (!frames) return {};
  uint64_t committed = frames->lastHeldCommit;
  if (index.valid && std::memcmp(index.salts, header + 16, 8) == 0 && index.maxFrame <= frames->count)
    committed = std::max<uint64_t>(committed, index.maxFrame);
  LogDamage damage;
  if (committed <= frames->kept) return damage;
  damage.found = !around.writtenBeforeBoot;
  damage.beforeBoot = around.writtenBeforeBoot;
  damage.frames = committed - frames->kept;
  for (uint64_t c : frames->commits) damage.transactions += c > frames->kept && c <= committed;
  return damage;
}

// When the system started, in seconds since the epoch (0: unknown).
int64_t BootTime() {
  std::FILE* stat = std::fopen("/proc/stat", "re");
  if (!stat) return 0;
  char line[256];
  long long boot = 0;
  while (std::fgets(line, sizeof line, stat))
    if (std::sscanf(line, "btime %lld", &boot) == 1) break;
  std::fclose(stat);
  return boot;
}

// Whether a file was last changed before the system started (not when
// that time is unknown).
bool ChangedBeforeBoot(const std::string& path) {
  struct stat info {};
  const int64_t boot = BootTime();
  return boot != 0 && ::stat(path.c_str(), &info) == 0 && info.st_mtime < boot;
}

// A tree file's page size, from its header (bytes 16 and 17, where 1 stands
// for 65536), read through SQLite's own handle of it: closing a descriptor
// of our own would let go of the locks the process holds on the file.
// 0 when it is not there.
uint32_t TreePageSize(sqlite3_file* database) {
  unsigned char bytes[2] = {};
  if (!database || database->pMethods->xRead(database, bytes, 2, 16) != SQLITE_OK) return 0;
  const uint32_t size = (uint32_t{bytes[0]} << 8) | bytes[1];
  return size == 1 ? 65536 : size;
}

// Damage fails the open unless a rebuild accepts it; it, and what a power
// loss may have lost, are noted for LastLogDamage.
int Refused(const LogDamage& damage) {
  if (!damage.found && !damage.beforeBoot) return SQLITE_OK;
  std::lock_guard<std::mutex> hold(logDamageLock);
  lastLogDamage = damage;
  return damage.found && !logDamageAccepted ? kPageCheckFailed : SQLITE_OK;
}

// SQLite reads a log's header only to recover the log: that is when it is
// checked whole.
int CheckRecovery(LogFile* f) {
  sqlite3_int64 size = 0;
  if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK) return SQLITE_OK;
  const LogReader read = [f](unsigned char* data, int amount, sqlite3_int64 offset) {
    return ReadReal(f, data, amount, offset) == SQLITE_OK;
  };
  LogSurroundings around;
  around.writtenBeforeBoot = f->name && ChangedBeforeBoot(f->name);
  around.treePageSize = TreePageSize(f->database);
  const LogDamage damage = CheckLogFrames(read, size, LogIndexAtOpen(f->database), around);
  if (damage.beforeBoot) NoteLogTailDropped(f->database);
  return Refused(damage);
}

// Every other use of the file first writes what is held, so that it sees
// the file SQLite wrote.
int LogRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  LogFile* f = Log(file);
  if (int rc = WriteHeld(f)) return rc;
  if (offset == 0 && amount == kLogHeaderSize)
    if (int rc = CheckRecovery(f)) return rc;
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
  f->name = name;
  f->file.pMethods = &kLogMethods;
  return SQLITE_OK;
}

void AcceptLogDamage(bool accept) {
  std::lock_guard<std::mutex> hold(logDamageLock);
  logDamageAccepted = accept;
  lastLogDamage = LogDamage{};
}

LogDamage LastLogDamage() {
  std::lock_guard<std::mutex> hold(logDamageLock);
  return lastLogDamage;
}

namespace {

// SQLite's log index header: two copies of 48 bytes, each summed over its
// first 40 in the machine's own byte order; and the byte of the index's file
// that every connection holds a shared lock on while it is open.
constexpr int kIndexHeaderSize = 48;
constexpr int kIndexSumAt = 40;
constexpr uint32_t kIndexVersion = 3007000;
constexpr off_t kIndexOpenLock = 128;

uint32_t Native4(const unsigned char* b) {
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

bool HeldByAnother(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kIndexOpenLock;
  probe.l_len = 1;
  return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// The index is memory the programs share through its file. A program that
// was killed left it as it was at its last commit; one that went down with
// the system left whatever of it had reached the disk, perhaps more than
// of the log, so that index tells nothing.
LogIndexSnapshot IndexOf(int fd) {
  LogIndexSnapshot index{};
  unsigned char header[2 * kIndexHeaderSize];
  struct stat info {};
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) || ::fstat(fd, &info) != 0)
    return index;
  const int64_t boot = BootTime();
  if (boot == 0 || info.st_mtime < boot || std::memcmp(header, header + kIndexHeaderSize, kIndexHeaderSize) != 0)
    return index;
  uint32_t sum[2] = {0, 0};
  SumFrameBytes(false, header, kIndexSumAt, sum);  // little-endian words are the machine's own here
  index.valid = Native4(header) == kIndexVersion && header[12] != 0 && sum[0] == Native4(header + kIndexSumAt) &&
                sum[1] == Native4(header + kIndexSumAt + 4);
  index.maxFrame = Native4(header + 16);
  std::memcpy(index.salts, header + 32, 8);
  return index;
}

LogDamage CheckLogFile(const std::string& database, uint32_t treePageSize, const LogIndexSnapshot& index) {
  const std::string path = database + "-wal";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  LogDamage damage;
  if (::fstat(fd, &info) == 0) {
    const LogReader read = [fd](unsigned char* data, int amount, sqlite3_int64 offset) {
      return ::pread(fd, data, static_cast<size_t>(amount), offset) == amount;
    };
    LogSurroundings around;
    around.treePageSize = treePageSize;
    around.writtenBeforeBoot = ChangedBeforeBoot(path);
    damage = CheckLogFrames(read, info.st_size, index, around);
  }
  ::close(fd);
  return damage;
}

}  // namespace

int CheckLogBeforeIndexOpens(sqlite3_file* file, const char* database, LogIndexSnapshot& index) {
  index = LogIndexSnapshot{};
  if (!database) return SQLITE_OK;
  const std::string path = std::string(database) + "-shm";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SQLITE_OK;
  index = IndexOf(fd);
  const bool alone = !HeldByAnother(fd);
  ::close(fd);
  if (!index.valid || index.maxFrame == 0 || !alone) return SQLITE_OK;
  return Refused(CheckLogFile(database, TreePageSize(file), index));
}

bool LogWrittenHere(sqlite3_file* log) { return log->pMethods == &kLogMethods && Log(log)->ownFrom >= 0; }

uint64_t LogWritesToSystem() { return writesToSystem.load(std::memory_order_relaxed); }

}  // namespace dirclient
