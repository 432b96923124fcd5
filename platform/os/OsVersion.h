// The running operating system's version and memory, for the caption and the
// about box.
#pragma once

#include <cstdint>
#include <string>

/// Platform families as the caption's version code distinguishes them.
enum class OsPlatform {
  Other,    // a system of the old single-user family
  NtFamily  // a multi-user system with a kernel version (every Unix here)
};

struct OsVersionInfo {
  OsPlatform platform = OsPlatform::Other;
  int major = 0;
  int minor = 0;
  unsigned build = 0;  // third number of the release, 0 when absent
  std::string name;    // "Linux 6.1.0-18-amd64" and the like
};

/// The running system from uname: Unix systems count as the NT family, with
/// the kernel release's first two numbers as major and minor version (Linux
/// 6.1.0 gives 6, 1, build 0). A release that does not start with numbers
/// gives 0.0. When uname fails: platform Other, version 0.0, name "".
OsVersionInfo GetOsVersion();

/// Parses a release text "6.1.0-18-amd64" into major, minor and build.
void ParseOsRelease(const std::string& release, OsVersionInfo& info);

struct MemoryStatus {
  uint64_t totalPhysical = 0;      // bytes
  uint64_t availablePhysical = 0;  // bytes
};

/// The machine's memory from sysinfo; zeros when the system does not tell.
MemoryStatus GetMemoryStatus();
