#include "platform/os/CopyBeforeSave.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/Files.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "[SYSTEM]\nexclude=See Also\n[CORP]\nAttribute=L\n[TREES]\nCORP=o=corp\n";
const std::string kNew = "[SYSTEM]\nexclude=See Also\n[CORP]\nAttribute=Description\n[TREES]\nCORP=o=corp\n";
const std::string kShort = "[CORP]\nAttribute=Title\n";
// kNew written over kOld up to byte k, or over a file another cut-off save left.
std::string Over(const std::string& next, const std::string& under, size_t k) {
  return next.substr(0, k) + (k < under.size() ? under.substr(k) : "");
}
const std::string kMix = Over(kNew, kOld, 46);
const std::string kEdited = "[SYSTEM]\nexclude=See Also\n[CORP]\nAttribute=Title\n; by hand\n[X]\ny=z\n";

struct CopyCase {
  const char* name;
  std::string file;
  std::string copy;  // the copy's bytes
  std::string reads;
  CopyFound found;
};

class CopyBeforeSaveTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-copy-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/Tarnel.ini";
    Write(path_, GetParam().file);
    Write(CopyBeforeSave(path_), GetParam().copy);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The next save: the content read with one line added, as a settings save writes it.
  void ExpectTheNextSaveKeepsWhatWasRead() {
    const std::string saved = ReadSavedFileText(path_) + "added=1\n";
    ReplaceFile(path_, saved);
    EXPECT_EQ(Bytes(path_), saved);
    std::vector<std::string> names = {"Tarnel.ini"};
    if (GetParam().found == CopyFound::kStale) {
      names.push_back("Tarnel.ini.before-save.stale");
      EXPECT_EQ(Bytes(StaleCopyBeforeSave(path_)), GetParam().copy);
    }
    EXPECT_EQ(Names(), names);
  }
  std::string dir_, path_;
};

TEST_P(CopyBeforeSaveTest, TheCopyIsReadOnlyWhileTheFileIsWhatItsSaveLeft) {
  const SavedContent read = ReadThroughCopyBeforeSave(path_, GetParam().file);
  EXPECT_EQ(read.content, GetParam().reads);
  EXPECT_EQ(read.copy, GetParam().found);
  EXPECT_EQ(ReadSavedFileText(path_), GetParam().reads);
  // Files read as text (a group file, mappings.dat) never look beside them.
  EXPECT_EQ(ReadFileText(path_), GetParam().file);
  EXPECT_EQ(Bytes(CopyBeforeSave(path_)), GetParam().copy);  // a read changes nothing
}

TEST_P(CopyBeforeSaveTest, TheNextSaveByANewFileKeepsWhatWasReadAndEndsTheCopy) {
  ExpectTheNextSaveKeepsWhatWasRead();
}

// A member of the folder's group saves root's file in place.
TEST_P(CopyBeforeSaveTest, TheNextSaveInPlaceKeepsWhatWasReadAndEndsTheCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user and a saver of a group need root";
  const gid_t group = 4243;
  ASSERT_EQ(chown(dir_.c_str(), 0, group), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 02775), 0);
  ASSERT_EQ(chown(path_.c_str(), 0, group), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0664), 0);
  const pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(4245) != 0) _exit(3);
    ExpectTheNextSaveKeepsWhatWasRead();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(saver, &status, 0), saver);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save as a member failed (above)";
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyBeforeSaveTest,
    ::testing::Values(
        // What a save of kNew over kOld, cut off, leaves.
        CopyCase{"beforeTheWrite", kOld, CopyBeforeSaveText(kOld, kNew, kOld), kOld, CopyFound::kStands},
        CopyCase{"partWritten", kMix, CopyBeforeSaveText(kOld, kNew, kOld), kOld, CopyFound::kStands},
        CopyCase{"writtenPastTheOldEnd", kNew.substr(0, kOld.size() + 5),
                 CopyBeforeSaveText(kOld, kNew, kOld), kOld, CopyFound::kStands},
        CopyCase{"shorterNotYetCut", Over(kShort, kOld, kShort.size()),
                 CopyBeforeSaveText(kOld, kShort, kOld), kOld, CopyFound::kStands},
        CopyCase{"writtenWhole", kNew, CopyBeforeSaveText(kOld, kNew, kOld), kNew, CopyFound::kStands},
        // A second save cut off over what the first left: the first one's old content.
        CopyCase{"cutOffOverACutOff", Over(kShort, kMix, 10), CopyBeforeSaveText(kOld, kShort, kMix), kOld,
                 CopyFound::kStands},
        // Edited by hand since: the edit is read, and the next save keeps it.
        CopyCase{"editedAfterTheCut", kEdited, CopyBeforeSaveText(kOld, kNew, kOld), kEdited,
                 CopyFound::kStale},
        CopyCase{"oneLetterEdited", "[SYSTEM]\nexclude=See Also\n[CORP]\nAttribute=N\n",
                 CopyBeforeSaveText(kOld, kNew, kOld), "[SYSTEM]\nexclude=See Also\n[CORP]\nAttribute=N\n",
                 CopyFound::kStale},
        CopyCase{"editedToTheOldLength", kNew.substr(0, kOld.size() - 1) + "X",
                 CopyBeforeSaveText(kOld, kNew, kOld), kNew.substr(0, kOld.size() - 1) + "X",
                 CopyFound::kStale},
        // An earlier build's copy holds the old content alone.
        CopyCase{"earlierCopyOfAnEmptiedFile", "", kOld, kOld, CopyFound::kStands},
        CopyCase{"earlierCopyOfTheSameFile", kOld, kOld, kOld, CopyFound::kStands},
        CopyCase{"earlierCopyOfAnEditedFile", kEdited, kOld, kEdited, CopyFound::kStale},
        CopyCase{"earlierCopyOfAHalfWrittenFile", kMix, kOld, kMix, CopyFound::kStale},
        // A header that does not add up is no header: the copy is an earlier build's.
        CopyCase{"headerOfOtherSizes", kOld, "tarnel-before-save old=1 new=1 under=1\nab", kOld,
                 CopyFound::kStale}),
    [](const auto& info) { return info.param.name; });

TEST(CutOffWrite, EveryByteIsTheOldOrTheNewOneAtItsPlace) {
  const std::string under = "abcdef", next = "ABC";
  for (size_t k = 0; k <= next.size(); ++k)
    EXPECT_TRUE(IsCutOffWrite(Over(next, under, k), under, next)) << k;
  EXPECT_TRUE(IsCutOffWrite("ABCdef", under, next));
  EXPECT_TRUE(IsCutOffWrite("ABCd", under, next));    // cut while cutting
  EXPECT_TRUE(IsCutOffWrite("aBcdef", under, next));  // pages reached the disk out of order
  EXPECT_FALSE(IsCutOffWrite("AB", under, next));     // shorter than either
  EXPECT_FALSE(IsCutOffWrite("ABCdefg", under, next));
  EXPECT_FALSE(IsCutOffWrite("ABCdeX", under, next));
  EXPECT_FALSE(IsCutOffWrite("bcdef", under, next));  // a line taken out
}

// A link at the copy's name is no copy, and a read follows none.
TEST(CopyBeforeSaveLink, IsNeverFollowed) {
  std::string dir = (fs::temp_directory_path() / "tarnel-copy-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/Tarnel.ini", elsewhere = dir + "/elsewhere";
  std::ofstream(path, std::ios::binary) << kOld;
  std::ofstream(elsewhere, std::ios::binary) << CopyBeforeSaveText(kNew, kOld, kOld);
  fs::create_symlink(elsewhere, CopyBeforeSave(path));
  EXPECT_EQ(ReadSavedFileText(path), kOld);
  fs::remove_all(dir);
}

}  // namespace
