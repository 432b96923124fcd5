/*
 * Reports the kernel name and release from uname, and the machine's RAM from sysinfo.
 * ParseOsRelease reads up to three dot-separated numbers and stops at the first one missing,
 * leaving the rest at zero.
 */
#include "platform/os/OsVersion.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>

namespace {

// Reads the decimal number at pos and moves pos past it; -1 when none is there.
long ReadNumber(const std::string& s, size_t& pos) {
  if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return -1;
  long value = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    // Digits are still consumed but stop adding once value reaches 1000000, so "12345678" reads as
    // 1234567 and cannot overflow.
    if (value < 1000000) value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return value;
}

}  // namespace

void ParseOsRelease(const std::string& release, OsVersionInfo& info) {
  // Reset first, so a release that does not parse leaves 0.0.0.
  info.major = info.minor = 0;
  info.build = 0;
  size_t pos = 0;
  long major = ReadNumber(release, pos);
  if (major < 0) return;
  info.major = static_cast<int>(major);
  if (pos >= release.size() || release[pos] != '.') return;
  ++pos;
  long minor = ReadNumber(release, pos);
  if (minor < 0) return;
  info.minor = static_cast<int>(minor);
  if (pos >= release.size() || release[pos] != '.') return;
  ++pos;
  long build = ReadNumber(release, pos);
  // "6.1.0-18-amd64" gives 6, 1 and 0; "5.15" leaves build 0.
  if (build >= 0) info.build = static_cast<unsigned>(build);
}

OsVersionInfo GetOsVersion() {
  OsVersionInfo info;
  utsname uts{};
  if (uname(&uts) != 0) return info;
  info.platform = OsPlatform::NtFamily;
  info.name = std::string(uts.sysname) + " " + uts.release;
  ParseOsRelease(uts.release, info);
  return info;
}

MemoryStatus GetMemoryStatus() {
  MemoryStatus status;
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return status;
  // A mem_unit of 0 counts as 1; the counts are widened to 64 bits before the multiply, so the
  // byte totals do not wrap.
  uint64_t unit = si.mem_unit == 0 ? 1 : si.mem_unit;
  status.totalPhysical = static_cast<uint64_t>(si.totalram) * unit;
  status.availablePhysical = static_cast<uint64_t>(si.freeram) * unit;
  return status;
}
