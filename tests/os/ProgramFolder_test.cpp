/*
 * Checks that ProgramFolder gives the absolute folder of the running test program, ending in a
 * slash, whatever the current folder is. FolderOf is checked to keep a path up to and including
 * its last slash.
 */
#include "platform/os/ProgramFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/support/CaseNames.h"

namespace {

// stat follows links, so a link to a regular file counts too.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(ProgramFolder, IsTheAbsoluteFolderOfThisTestProgramWithFinalSlash) {
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // Assumes the test binary is named os_ProgramFolder_test.
  EXPECT_TRUE(IsFile(folder + "os_ProgramFolder_test")) << folder;
}

TEST(ProgramFolder, DoesNotDependOnTheCurrentFolder) {
  std::string before = ProgramFolder();
  // getcwd with a null buffer allocates the name, freed once the old folder is restored; moving to
  // "/" would change any result built from the current folder.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir("/"), 0);
  std::string after = ProgramFolder();
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(before, after);
}

struct FolderCase {
  const char* path;
  const char* folder;
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
};

class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfTest, KeepsEverythingUpToTheLastSlash) {
  EXPECT_EQ(FolderOf(GetParam().path), GetParam().folder);
}

// A path with no slash gives an empty folder, and one ending in a slash is kept whole.
INSTANTIATE_TEST_SUITE_P(Paths, FolderOfTest,
                         ::testing::Values(FolderCase{"/apps/tool/Tarnel", "/apps/tool/"},
                                           FolderCase{"/Tarnel", "/"}, FolderCase{"Tarnel", ""},
                                           FolderCase{"", ""}, FolderCase{"/apps/tool/", "/apps/tool/"},
                                           FolderCase{"rel/prog", "rel/"}),
                         CaseNamedBy(&FolderCase::path));

}  // namespace
