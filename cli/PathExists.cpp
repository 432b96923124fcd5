#include "cli/PathExists.h"

#include <glob.h>

#include "platform/os/Files.h"

namespace {

/// Only "*" and "?" are wild; "[", "]" and "\" are taken literally.
std::string GlobPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

/// Releases what glob() allocated, however the search ends.
struct GlobGuard {
  glob_t g{};
  GlobGuard() = default;
  GlobGuard(const GlobGuard&) = delete;
  GlobGuard& operator=(const GlobGuard&) = delete;
  ~GlobGuard() { globfree(&g); }
};

}  // namespace

bool PathExists(const std::string& name) {
  if (name.empty()) return false;
  if (FileExists(name)) return true;
  if (name.find_first_of("*?") == std::string::npos) return false;
  GlobGuard found;
  // Hidden files count: on this system they are the ones whose names start with ".".
  if (glob(GlobPattern(name).c_str(), GLOB_NOSORT | GLOB_PERIOD, nullptr, &found.g) != 0) return false;
  for (size_t i = 0; i < found.g.gl_pathc; ++i) {
    if (FileExists(found.g.gl_pathv[i])) return true;
  }
  return false;
}
