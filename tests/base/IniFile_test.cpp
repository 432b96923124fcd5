#include "platform/base/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST_F(IniFileTest, UnwritableFileRaises) {
  IniFile ini((dir_ / "no-such-folder" / "Tarnel.ini").string());
  EXPECT_THROW(ini.WriteString("A", "x", "1"), IniWriteError);
}

}  // namespace
