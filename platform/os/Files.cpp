/*
 * Reads whole files and splits text into lines, and builds and converts paths. Every read goes
 * through OpenRegularFile: it refuses anything but a regular file with RefuseNonRegularFile, opens
 * the file, checks the open descriptor again with fstat, and hands it to a FileHandle for
 * ReadToEnd to fill a string with read(2). TextLines and ReadPlainTextLines strip a UTF-8 mark
 * with WithoutByteOrderMark and cut lines with SplitLines. Failures are FileError or its
 * subclasses, so a missing file (MissingFileError) stays apart from one that is there but is not a
 * regular file (NotAFileError).
 */
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os/CopyBeforeSave.h"
#include "platform/os/FileHandle.h"

namespace fs = std::filesystem;

namespace {

// Only called for modes that are not regular, so any mode other than a folder gets the second
// text.
std::string NotAFileReason(mode_t mode) {
  return S_ISDIR(mode) ? "It is a folder, not a file"
                       : "It is not a regular file (a FIFO, a device or a socket)";
}

// Opens a regular file for reading and nothing else. The kind is looked at
// before the open, so a FIFO or a device is never opened; the open does not
// wait for a FIFO's writer, and the open file is looked at again, in case
// the name was swapped in between.
int OpenRegularFile(const std::string& path) {
  RefuseNonRegularFile(path);
  // (O_NONBLOCK changes nothing for the reads of a regular file.)
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
    // errno is saved before the message is built, since the string work and Quoted may change it;
    // a failed open and a failed fstat both end here.
    const int err = errno;
    const std::string text = "Cannot open file " + Quoted(path) + ". " + std::strerror(err);
    // A dangling link or a file removed after the stat gives ENOENT, because RefuseNonRegularFile
    // lets a path pass when its stat fails.
    if (err == ENOENT) throw MissingFileError(text);
    throw FileError(text);
  }
  if (!S_ISREG(info.st_mode))
    throw NotAFileError("Cannot open file " + Quoted(path) + ". " + NotAFileReason(info.st_mode));
  // Release hands the open descriptor to the caller, and ReadFileText wraps it in a FileHandle
  // again.
  return file.Release();
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Read with the system's calls: a stream takes a read error for the end of
// the file, and the file would pass for a shorter (or empty) one.
bool ReadToEnd(int fd, std::string& out) {
  char chunk[65536];
  for (;;) {
    // A read cut by a signal (EINTR) is retried; any other error returns false with errno left for
    // the caller's message.
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0)
      out.append(chunk, static_cast<size_t>(n));
    else if (n == 0)
      return true;
    else if (errno != EINTR)
      return false;
  }
}

std::string ReadFileText(const std::string& path) {
  const FileHandle file(OpenRegularFile(path));
  std::string content;
  if (!ReadToEnd(file.Get(), content))
    throw FileError("Cannot read file " + Quoted(path) + ". " + std::strerror(errno));
  return content;
}

std::string ReadSavedFileText(const std::string& path) {
  // The file is always read first, and that content goes with the path to
  // ReadThroughCopyBeforeSave.
  return ReadThroughCopyBeforeSave(path, ReadFileText(path)).content;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined counts as no file.
  return !path.empty() && fs::is_regular_file(path, ec);
}

void RefuseNonRegularFile(const std::string& path) {
  struct stat info {};
  // The check passes when the path is empty, when stat fails (missing, dangling link) or when it
  // is a regular file; stat follows links, so a link to /dev/zero is refused.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  throw NotAFileError("Cannot open file " + Quoted(path) + ". " + NotAFileReason(info.st_mode));
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // Success is judged by the folder existing afterwards, not by ec, so a folder that was already
  // there counts.
  return DirectoryExists(path);
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

bool DeleteFile(const std::string& path) {
  std::error_code ec;
  // remove returns false when nothing was there.
  return fs::remove(path, ec) && !ec;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // JoinPath("a/", "/b") gives "a/b" and JoinPath("", "/b") gives "b"; only '/' is trimmed, so a
  // backslash stays.
  if (!out.empty() && out.back() != kPathSep) out += kPathSep;
  while (!name.empty() && name.front() == kPathSep) name.remove_prefix(1);
  out += name;
  return out;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t lastSep = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot counts only after the last separator: "dir.v/file" with ".ini" gives "dir.v/file.ini",
  // "a.txt" gives "a.ini", and ".rc" gives ".ini".
  const bool hasExt = dot != std::string_view::npos && (lastSep == std::string_view::npos || dot > lastSep);
  std::string out(hasExt ? path.substr(0, dot) : path);
  out += ext;
  return out;
}

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"} and "\r\r" gives {"",""}; a final
    // terminator ends the loop with start at the size, so it adds no empty line.
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view text) {
  // substr clamps, so a text shorter than the mark compares unequal and stays as it is.
  if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
    text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

std::vector<std::string> TextLines(std::string_view content) {
  const std::string_view text = WithoutByteOrderMark(content);
  // With no NUL, find gives npos and substr keeps the whole text.
  return SplitLines(text.substr(0, text.find('\0')));
}

std::vector<std::string> ReadTextLines(const std::string& path) { return TextLines(ReadFileText(path)); }

std::vector<std::string> ReadPlainTextLines(const std::string& path) {
  const std::string content = ReadFileText(path);
  const std::string_view text = WithoutByteOrderMark(content);
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return SplitLines(text);
  // The NUL's line is one more than the lines ended before it.
  const size_t line = SplitLines(std::string(text.substr(0, nul)) + "x").size();
  throw FileError("Cannot read file " + Quoted(path) + ". Line " + std::to_string(line) +
                  " holds a NUL byte: it is no plain text file");
}

bool IsUncPath(std::string_view path) { return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]); }

std::string NativePath(const std::string& path, const UncResolver& resolve) {
  if (IsUncPath(path)) {
    // A resolver that holds no target is treated like one that maps nothing.
    std::string local = resolve ? resolve(path) : std::string();
    if (local.empty()) throw FileError("No local folder for the network path " + Quoted(path));
    return local;
  }
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = kPathSep;
  return out;
}
