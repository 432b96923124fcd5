// A throw-away client home for a benchmark run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::bench {

/// Makes a fresh temporary client home, points DIRCLIENT_HOME at it and makes
/// logins fast (the password hash's slowness is not what is measured);
/// removes the folder again when destroyed. Throws std::runtime_error when
/// the folder cannot be made.
class BenchHome {
 public:
  BenchHome();
  ~BenchHome();
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

  /// The home folder (no final separator).
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

/// The number from the environment variable name, or fallback when it is
/// unset or not a positive number: lets a quick run use a smaller tree.
size_t SizeFromEnv(const char* name, size_t fallback);

/// The positive numbers of the comma-separated list in the environment
/// variable name ("10000,100000"), or fallback when it holds none.
std::vector<int64_t> SizesFromEnv(const char* name, const std::vector<int64_t>& fallback);

}  // namespace tarnel::bench
