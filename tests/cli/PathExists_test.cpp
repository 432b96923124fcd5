#include "cli/PathExists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PathExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarnelc-pathexists-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder.txt");
    std::ofstream(dir_ / "groups.txt") << "sales.corp\n";
    std::ofstream(dir_ / "odd[1].txt") << "x\n";
    std::ofstream(dir_ / ".hidden.txt") << "x\n";
  }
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
