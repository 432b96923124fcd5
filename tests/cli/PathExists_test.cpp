/*
 * Checks PathExists against a fresh temporary folder holding a plain file, a file with brackets in
 * its name, a hidden file and a folder named like a file. It must report true for regular files,
 * including one reached through a symlink or matched by a pattern with "*" or "?". It must report
 * false for folders, FIFOs, devices, missing paths and the empty path.
 */
#include "cli/PathExists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name includes the run's random seed and the test name, so tests do not share a
    // folder. remove_all first clears anything left from an earlier run.
    dir_ = fs::temp_directory_path() /
           ("tarnelc-pathexists-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // A folder whose name ends in .txt, to show that a matching name alone is not enough.
    fs::create_directories(dir_ / "folder.txt");
    std::ofstream(dir_ / "groups.txt") << "sales.corp\n";
    std::ofstream(dir_ / "odd[1].txt") << "x\n";
    std::ofstream(dir_ / ".hidden.txt") << "x\n";
  }
  // Removes the whole folder, including the FIFO and the links made by tests.
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(PathExistsTest, FindsFilesButNotFolders) {
  EXPECT_TRUE(PathExists(P("groups.txt")));
  EXPECT_TRUE(PathExists(P("odd[1].txt")));
  EXPECT_FALSE(PathExists(P("missing.txt")));
  EXPECT_FALSE(PathExists(P("folder.txt")));
  EXPECT_FALSE(PathExists(""));
}

// A FIFO or a device would block the read of the file or never end it.
TEST_F(PathExistsTest, FifosDevicesAndLinksToThemAreNoFiles) {
  ASSERT_EQ(mkfifo(P("fifo.txt").c_str(), 0600), 0);
  fs::create_symlink(P("fifo.txt"), P("link.txt"));
  fs::create_symlink(P("groups.txt"), P("good-link.txt"));
  EXPECT_FALSE(PathExists(P("fifo.txt")));
  EXPECT_FALSE(PathExists(P("link.txt")));
  // A pattern whose only match is a FIFO finds nothing.
  EXPECT_FALSE(PathExists(P("fif*")));
  EXPECT_FALSE(PathExists("/dev/null"));
  EXPECT_FALSE(PathExists("/dev/zero"));
  // A link to a regular file counts, so the type check looks at the link's target.
  EXPECT_TRUE(PathExists(P("good-link.txt")));
}

TEST_F(PathExistsTest, PatternsWithStarAndQuestionMarkMatchFilesOnly) {
  EXPECT_TRUE(PathExists(P("gr*.txt")));
  EXPECT_TRUE(PathExists(P("group?.txt")));
  EXPECT_FALSE(PathExists(P("fold*")));
  EXPECT_FALSE(PathExists(P("nothing*")));
  // Only "*" and "?" are wild: brackets stand for themselves.
  EXPECT_TRUE(PathExists(P("odd[1]*")));
  EXPECT_FALSE(PathExists(P("odd[0-9]*")));
  // Hidden files are found too.
  EXPECT_TRUE(PathExists(P("*hidden.txt")));
}

}  // namespace
