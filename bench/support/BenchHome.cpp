/*
 * Gives each benchmark a throw-away client home: the constructor creates a unique temporary
 * folder, points DIRCLIENT_HOME at it and prepares it, and the destructor deletes it. Two helpers
 * read benchmark sizes from the environment.
 */
#include "bench/support/BenchHome.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/client/DirClientAdmin.h"

namespace tarnel::bench {

BenchHome::BenchHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern string also holds the created path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary client home");
  path_ = pattern;
  setenv("DIRCLIENT_HOME", path_.c_str(), 1);
  dirclient::InitHome(path_);
  dirclient::SetHashIterations(1);
}

BenchHome::~BenchHome() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

size_t SizeFromEnv(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  // Trailing text, as in "12k", or a zero gives the fallback.
  if (*end != '\0' || n == 0) return fallback;
  return static_cast<size_t>(n);
}

std::vector<int64_t> SizesFromEnv(const char* name, const std::vector<int64_t>& fallback) {
  std::vector<int64_t> sizes;
  if (const char* text = std::getenv(name)) {
    std::stringstream in(text);
    // Items that do not parse to a positive number, such as "0" or "abc", are skipped.
    for (std::string item; std::getline(in, item, ',');)
      if (long long n = std::atoll(item.c_str()); n > 0) sizes.push_back(n);
  }
  return sizes.empty() ? fallback : sizes;
}

}  // namespace tarnel::bench
