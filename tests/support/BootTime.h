// A file as a power loss or a crash of the system leaves it: last changed
// before the system started, as the store's log check tells it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>

/// When the system started, in seconds since the epoch (0: unknown).
inline int64_t BootTime() {
  std::ifstream stat("/proc/stat");
  std::string word;
  int64_t boot = 0;
  while (stat >> word)
    if (word == "btime" && stat >> boot) break;
  return boot;
}

/// Sets the file's times to an hour before the system started.
inline void ChangedBeforeBoot(const std::string& path) {
  const timespec times[2] = {{BootTime() - 3600, 0}, {BootTime() - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
