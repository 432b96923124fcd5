#include "platform/base/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/Files.h"
#include "tests/support/Watchdog.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("inifile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    path_ = (dir_ / "Tarnel.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", "See Also"), "See Also");
  EXPECT_FALSE(ini.SectionExists("SYSTEM"));
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndBlanks) {
  Write("; comment\n[System]\n exclude = See Also \ninclude=\n[CORP]\nAttribute=L\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("SYSTEM", "EXCLUDE", ""), "See Also");
  EXPECT_TRUE(ini.ValueExists("system", "include"));
  EXPECT_EQ(ini.ReadString("system", "include", "x"), "");
  EXPECT_EQ(ini.ReadString("corp", "attribute", ""), "L");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"System", "CORP"}));
  EXPECT_EQ(ini.ReadSection("SYSTEM"), (std::vector<std::string>{"exclude", "include"}));
}

TEST_F(IniFileTest, ASectionReadGivesEveryLineInFileOrder) {
  // Repeated keys are the caller's to judge: each line comes as written.
  Write("[SYSTEM]\nq=L\nexclude=See Also\nQ=Title\n[Other]\nq=x\n[system]\nexclude=Manager\n");
  IniFile ini(path_);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ini.ReadSectionValues("SYSTEM"),
            (Pairs{{"q", "L"}, {"exclude", "See Also"}, {"Q", "Title"}, {"exclude", "Manager"}}));
  EXPECT_EQ(ini.ReadSection("system"), (std::vector<std::string>{"q", "exclude", "Q", "exclude"}));
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", ""), "See Also");  // the first line
}

TEST_F(IniFileTest, WritesKeepFileOrderAndOtherLines) {
  Write("[A]\nx=1\n; keep me\n\n[B]\ny=2\n");
  IniFile ini(path_);
  ini.WriteString("a", "X", "one");   // changed in place
  ini.WriteString("A", "z", "3");     // appended to section A
  ini.WriteString("C", "w", "4");     // new section at the end
  EXPECT_EQ(Read(), "[A]\nX=one\nz=3\n; keep me\n\n[B]\ny=2\n[C]\nw=4\n");
  IniFile again(path_);
  EXPECT_EQ(again.ReadString("A", "x", ""), "one");
}

TEST_F(IniFileTest, CrLfFilesStayCrLf) {
  Write("[A]\r\nx=1\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  ini.WriteString("A", "y", "2");
  EXPECT_EQ(Read(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(IniFileTest, DamagedContentNeverCrashes) {
  std::string junk = "[SYSTEM]\nexclude=Se";
  junk += '\0';
  junk += "e Also\n";
  junk += std::string(100000, 'x') + "\n";
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  junk += "\n[\n]\n=novalue\n[TREES]\nCORP=[ROOT]\n";
  Write(junk);
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", ""), "Se");
  EXPECT_EQ(ini.ReadString("TREES", "CORP", ""), "[ROOT]");
}

// The file is written beside itself and renamed into place: a link of the
// old temporary name, to a file or dangling, is never written through.
TEST_F(IniFileTest, AWriteLeavesALinkBesideTheFileAndItsTargetAlone) {
  const std::string target = (dir_ / "elsewhere.txt").string();
  const std::string link = path_ + ".tmp";
  for (bool dangling : {false, true}) {
    fs::remove(target);
    fs::remove(link);
    if (!dangling) std::ofstream(target) << "keep me\n";
    fs::create_symlink(target, link);
    Write("[A]\nx=1\n");
    IniFile(path_).WriteString("A", "y", "2");
    EXPECT_EQ(Read(), "[A]\nx=1\ny=2\n") << dangling;
    EXPECT_FALSE(fs::is_symlink(path_)) << dangling;
    EXPECT_TRUE(fs::is_symlink(link)) << dangling;
    EXPECT_EQ(fs::exists(target), !dangling);
    if (!dangling) {
      std::ifstream in(target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
    }
  }
  for (const auto& entry : fs::directory_iterator(dir_))  // no temporary file left behind
    EXPECT_TRUE(entry.path() == path_ || entry.path() == link || entry.path() == target) << entry.path();
}

// A FIFO would block the read for good, a device never end it: refused
// unread, and never taken for a missing (empty) file.
TEST_F(IniFileTest, AFifoADeviceOrAFolderIsRefusedUnread) {
  const Watchdog watchdog(60);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_THROW(IniFile{path_}, NotAFileError);
  fs::remove(path_);
  fs::create_symlink("/dev/zero", path_);
  EXPECT_THROW(IniFile{path_}, NotAFileError);
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_THROW(IniFile{path_}, NotAFileError);
}

TEST_F(IniFileTest, UnwritableFileRaises) {
  IniFile ini((dir_ / "no-such-folder" / "Tarnel.ini").string());
  EXPECT_THROW(ini.WriteString("A", "x", "1"), IniWriteError);
}

}  // namespace
