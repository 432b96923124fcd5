// A store of an earlier format, without checksums in its pages: the first
// program that may write it checks it whole and gives it the checksums,
// once, and every run answers as on a store of this build. A damaged one is
// refused with the damage and left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/client/DirClient.h"
#include "platform/client/Sql.h"
#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreFormats.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class StoreUpgradeTest : public BigUnitTest, public testing::WithParamInterface<int> {
 protected:
  ChildResult Export() { return Dirclient({"export", "CORP"}); }
};

TEST_P(StoreUpgradeTest, IsUpgradedOnceAndAnswersAsAStoreOfThisBuild) {
  const std::string whole = ReadBytes(tree_);
  const ChildResult run = Run({"BigManagers.CORP", "/v"});
  const ChildResult exported = Export();
  ASSERT_EQ(run.exitCode, 0);
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(tree_ + suffix);
  std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;

  MakeEarlierFormat(tree_, GetParam());
  ASSERT_EQ(ReadBytes(tree_).at(kReserveByte), 0);
  const ChildResult upgraded = Run({"BigManagers.CORP", "/v"});
  EXPECT_EQ(upgraded.exitCode, 0);
  EXPECT_EQ(upgraded.out, run.out);
  EXPECT_EQ(upgraded.err, run.err);
  EXPECT_EQ(ReadBytes(tree_).at(kReserveByte), 8);
  EXPECT_TRUE(dirclient::Db(tree_, false).PagesChecked());
  EXPECT_NO_THROW(dirclient::Db(tree_, false).CheckWhole());
  EXPECT_EQ(HalfMembers(tree_), Lines{});
  EXPECT_EQ(Export().out, exported.out);

  // Once: a later run finds the checksums there and leaves the file as it is.
  const std::string after = ReadBytes(tree_);
  EXPECT_EQ(Run({"BigManagers.CORP", "/t"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(tree_), after);
}

TEST_P(StoreUpgradeTest, IsRefusedWhenItsTablesAreDamagedAndLeftAsItWas) {
  MakeEarlierFormat(tree_, GetParam());
  // The cell offsets of a leaf page of the values: a page SQLite may read
  // as other rows, which only the full check of the upgrade finds.
  const Lines leaves =
      QueryStoreFile(tree_, "SELECT pageno FROM dbstat WHERE name='vals' AND pagetype='leaf' ORDER BY path");
  ASSERT_GE(leaves.size(), 3u);
  const int64_t page = std::stoll(leaves[leaves.size() / 2]);
  std::string bytes = ReadBytes(tree_).substr(static_cast<size_t>((page - 1) * 4096 + 8), 8);
  for (char& c : bytes) c = static_cast<char>(~c);
  WriteBytes(tree_, (page - 1) * 4096 + 8, bytes);
  const std::string before = ReadBytes(tree_);

  const ChildResult r = Run({"BigManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({}));
  EXPECT_EQ(r.err, (Lines{"Netware error -704 (0xFFFFFD40)",
                          "the store " + tree_ +
                              " is damaged: database disk image is malformed (dirclient check corp tells more)"}));
  EXPECT_EQ(ReadBytes(tree_), before);
  EXPECT_FALSE(fs::exists(tree_ + "-wal") && fs::file_size(tree_ + "-wal") > 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, StoreUpgradeTest, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return "format" + std::to_string(info.param);
                         });

}  // namespace
