// FileHandle: an open file descriptor, closed when the guard goes. Shared by
// the file reads and saves of this folder.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  /// Closes now; false (errno set) when the close reported an error, which
  /// for a written file may be the write's own.
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

/// Appends what is left of fd to out, retrying interrupted reads; false
/// (errno set) on a read error.
bool ReadToEnd(int fd, std::string& out);

/// path in double quotes, as the file errors name it.
inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
