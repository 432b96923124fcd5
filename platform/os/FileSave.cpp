// ReplaceFile and CopyFile: the saves of the settings and data files.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/CopyBeforeSave.h"
#include "platform/os/FileHandle.h"
#include "platform/os/Files.h"

namespace {

// A termination signal (a service stopped, Ctrl+C) waits until the save is
// done: the program then ends with the file whole and nothing left beside
// it. (SIGKILL waits for nobody; the rename keeps the file whole even so.)
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~TerminationHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t saved_{};
};

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int err) {
  throw FileError(std::string(what) + " " + Quoted(path) + ". " + std::strerror(err ? err : EIO));
}

// A new file beside path, opened for writing; never one that exists or a
// link. The names are tried from 1 on: a name still there (another save
// under way, or a link someone planted) is passed over.
int CreateBeside(const std::string& path, mode_t mode, std::string& temp) {
  const std::string stem = path + ".tmp-" + std::to_string(getpid()) + "-";
  for (int attempt = 1; attempt <= 100; ++attempt) {
    temp = stem + std::to_string(attempt);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class Filled { kDone, kFailed, kOwnerNotKept };

// The old mode and (once the saver gives the file away it may no longer set
// the mode) the old owner and group, set while the new file is empty, so
// that a saver who may not give them (another user's file, a group the
// saver is not in: kOwnerNotKept) knows before writing anything; then the
// content, all on the disk before the file takes the old one's name.
Filled FillNewFile(FileHandle& file, const std::string& text, const struct stat* old) {
  if (old && ::fchmod(file.Get(), old->st_mode & 07777) != 0) return Filled::kFailed;
  if (old && ::fchown(file.Get(), old->st_uid, old->st_gid) != 0)
    return errno == EPERM ? Filled::kOwnerNotKept : Filled::kFailed;
  if (!WriteAll(file.Get(), text)) return Filled::kFailed;
  return ::fsync(file.Get()) == 0 && file.Close() ? Filled::kDone : Filled::kFailed;
}

std::string FolderOf(const std::string& path) {
  const size_t sep = path.rfind(kPathSep);
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

// The rename reaches the disk only with its folder. A folder that cannot be
// opened or a file system that syncs no folders leaves it to the system.
bool SyncFolderOf(const std::string& path) {
  const FileHandle folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.Get() < 0 || ::fsync(folder.Get()) == 0 || errno == EINVAL;
}

bool WriteFromStart(int fd, const std::string& text) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, text) &&
         ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
}

// In a folder that takes no new file: the file itself, never a link, a FIFO
// or a device swapped in. The old content is read first and written back
// should the new one not fit, so that a failure leaves it as it was.
void WriteInPlace(const std::string& path, const std::string& text) {
  FileHandle file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) ThrowFileError("Cannot write file", path, errno);
  if (!S_ISREG(info.st_mode)) ThrowFileError("Cannot write file", path, EINVAL);
  std::string old;
  if (!ReadToEnd(file.Get(), old)) ThrowFileError("Cannot read file", path, errno);
  if (WriteFromStart(file.Get(), text) && file.Close()) return;
  const int err = errno;
  if (file.Get() >= 0) WriteFromStart(file.Get(), old);
  ThrowFileError("Cannot write file", path, err);
}

// The copy, made whole beside the file under a name of its own and renamed
// to CopyBeforeSave, so that the copy there is always whole. It may be read
// by those who could read the old file: its mode, and its group where the
// saver may set it (else no group bits).
void MakeCopyBeforeSave(const std::string& path, const std::string& content, const struct stat& old) {
  std::string temp;
  FileHandle copy(CreateBeside(path, 0600, temp));
  if (copy.Get() < 0) ThrowFileError("Cannot create file", path, errno);
  const bool sameGroup = ::fchown(copy.Get(), static_cast<uid_t>(-1), old.st_gid) == 0;
  const mode_t mode = old.st_mode & (sameGroup ? 0666 : 0606);
  if (!WriteAll(copy.Get(), content) || ::fchmod(copy.Get(), mode) != 0 || ::fsync(copy.Get()) != 0 ||
      !copy.Close() || std::rename(temp.c_str(), CopyBeforeSave(path).c_str()) != 0 || !SyncFolderOf(path)) {
    const int err = errno;
    ::unlink(temp.c_str());
    ThrowFileError("Cannot write file", path, err);
  }
}

// A copy that the file no longer fits (edited since the save that left it)
// goes aside, never over the file: what it held stays at hand.
bool SetStaleCopyAside(const std::string& path) {
  return std::rename(CopyBeforeSave(path).c_str(), StaleCopyBeforeSave(path).c_str()) == 0 &&
         SyncFolderOf(path);
}

// Another user's file in a folder the saver may write (the folder of a group
// that keeps shared settings): a new file would be the saver's, so the file
// itself is written, keeping its owner, group and mode. Unlike a folder that
// takes no new file, this one takes a copy beside the file first
// (MakeCopyBeforeSave, synced), which goes only once the new content is on
// disk: the content before the save, the new one, and the bytes the write
// goes over. A save cut off in between leaves the copy, and the reads take
// the content before the save while the file is a mix of those bytes and the
// new ones (CopyBeforeSave.h). The save starts from what a copy left by one
// cut off before stands for, and a write that fails puts the bytes it went
// over back, so a kill at any point leaves the old content or the new one.
void WriteInPlaceKeepingACopy(const std::string& path, const std::string& text, const struct stat& old) {
  FileHandle file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) ThrowFileError("Cannot write file", path, errno);
  if (!S_ISREG(info.st_mode)) ThrowFileError("Cannot write file", path, EINVAL);
  std::string under;
  if (!ReadToEnd(file.Get(), under)) ThrowFileError("Cannot read file", path, errno);
  const SavedContent before = ReadThroughCopyBeforeSave(path, under);
  if (before.copy == CopyFound::kStale && !SetStaleCopyAside(path))
    ThrowFileError("Cannot write file", path, errno);
  MakeCopyBeforeSave(path, CopyBeforeSaveText(before.content, text, under), old);
  const std::string copy = CopyBeforeSave(path);
  if (WriteFromStart(file.Get(), text) && file.Close()) {
    if (::unlink(copy.c_str()) != 0 || !SyncFolderOf(path)) ThrowFileError("Cannot write file", path, errno);
    return;
  }
  const int err = errno;
  // The copy stays while the file is not yet the content it stands for.
  if (file.Get() >= 0 && WriteFromStart(file.Get(), under) && under == before.content) ::unlink(copy.c_str());
  ThrowFileError("Cannot write file", path, err);
}

// A save that takes the file's name with a whole new file ends a copy left
// by a save in place cut off: it goes, or, when stale, aside.
bool SettleCopyBeforeSave(const std::string& path, bool stale) {
  if (stale) return SetStaleCopyAside(path) || errno == ENOENT;
  if (::unlink(CopyBeforeSave(path).c_str()) != 0) return errno == ENOENT;
  return SyncFolderOf(path);
}

// Whether a copy beside the regular file at path is stale; false when
// there is none (or it cannot be told: the copy then goes).
bool CopyBeforeSaveIsStale(const std::string& path) {
  if (::access(CopyBeforeSave(path).c_str(), F_OK) != 0) return false;
  try {
    return ReadThroughCopyBeforeSave(path, ReadFileText(path)).copy == CopyFound::kStale;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& text) {
  const TerminationHeld held;
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  const bool replacesFile = exists && S_ISREG(old.st_mode);
  const bool staleCopy = replacesFile && CopyBeforeSaveIsStale(path);
  std::string temp;
  // Private until it has the old file's owner and mode.
  FileHandle file(CreateBeside(path, replacesFile ? 0600 : 0666, temp));
  if (file.Get() < 0) {
    const int err = errno;
    if (err == EACCES && exists) return WriteInPlace(path, text);
    ThrowFileError("Cannot create file", path, err);
  }
  const Filled filled = FillNewFile(file, text, replacesFile ? &old : nullptr);
  if (filled == Filled::kOwnerNotKept) {
    ::unlink(temp.c_str());
    return WriteInPlaceKeepingACopy(path, text, old);
  }
  if (filled != Filled::kDone || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    ThrowFileError("Cannot write file", path, err);
  }
  if (!SyncFolderOf(path) || !SettleCopyBeforeSave(path, staleCopy))
    ThrowFileError("Cannot write file", path, errno);
}

void CopyFile(const std::string& from, const std::string& to) {
  std::string text;
  for (const std::string& line : TextLines(ReadSavedFileText(from))) text += line + '\n';
  ReplaceFile(to, text);
}
