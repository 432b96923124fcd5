/*
 * Checks that ParseOsRelease takes up to three leading dot-separated numbers of a kernel release
 * string as major, minor and build, and that bad or missing parts come out as zero. GetOsVersion
 * is checked against what uname reports for the running kernel, and GetMemoryStatus only for
 * plausible totals.
 */
#include "platform/os/OsVersion.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include "tests/support/CaseNames.h"

namespace {

struct ReleaseCase {
  const char* release;
  int major, minor;
  unsigned build;
  // Makes gtest print a case as its release string in failure messages instead of the struct's raw
  // bytes.
  friend void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << '"' << c.release << '"'; }
};

class ParseOsReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ParseOsReleaseTest, TakesTheLeadingNumbers) {
  OsVersionInfo info;
  // The value 77 matches no expected result, so each field must be written even when the input
  // holds no number.
  info.major = info.minor = 77;  // must be overwritten even for bad input
  info.build = 77;
  ParseOsRelease(GetParam().release, info);
  EXPECT_EQ(info.major, GetParam().major);
  EXPECT_EQ(info.minor, GetParam().minor);
  EXPECT_EQ(info.build, GetParam().build);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ParseOsReleaseTest,
    ::testing::Values(ReleaseCase{"6.1.0-18-amd64", 6, 1, 0}, ReleaseCase{"5.15.153.1-microsoft", 5, 15, 153},
                      ReleaseCase{"4.19", 4, 19, 0}, ReleaseCase{"6", 6, 0, 0},
                      ReleaseCase{"6.", 6, 0, 0}, ReleaseCase{"", 0, 0, 0}, ReleaseCase{"abc", 0, 0, 0},
                      ReleaseCase{"10.0.19045", 10, 0, 19045},
                      ReleaseCase{"99999999999999999999.2", 9999999, 2, 0}),
    CaseNamedBy(&ReleaseCase::release));

TEST(GetOsVersion, ReportsTheRunningKernelAsNtFamily) {
  utsname uts{};
  ASSERT_EQ(uname(&uts), 0);
  OsVersionInfo info = GetOsVersion();
  EXPECT_EQ(info.platform, OsPlatform::NtFamily);
  EXPECT_EQ(info.name, std::string(uts.sysname) + " " + uts.release);
  // Compares "major.minor" with the release's prefix of the same length; for "6.1.0-18-amd64" that
  // is "6.1" against its first three characters.
  EXPECT_EQ(std::to_string(info.major) + "." + std::to_string(info.minor),
            std::string(uts.release).substr(0, std::to_string(info.major).size() + 1 +
                                                   std::to_string(info.minor).size()));
}

TEST(GetMemoryStatus, GivesTotalAboveAvailableAndNonZero) {
  MemoryStatus m = GetMemoryStatus();
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_LE(m.availablePhysical, m.totalPhysical);
}

}  // namespace
