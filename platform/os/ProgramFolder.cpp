#include "platform/os/ProgramFolder.h"

#include <unistd.h>

#include <vector>

namespace {

// /proc/self/exe names the executable even when it was started through a
// link or a relative path.
std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string ProgramFolder() {
  std::string folder = FolderOf(ExecutablePath());
  return folder.empty() ? "./" : folder;
}
