#include "engine/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/IniFile.h"
#include "platform/os/Files.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A program folder and a separate data folder, both empty, per test.
class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/data");
    state_.ProgramDir = root_ + "/bin/";
    state_.DataDir = root_ + "/data/";
    state_.TreeName = "CORP";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Ini() const { return state_.ProgramDir + "Tarnel.ini"; }
  std::string New() const { return state_.ProgramDir + "Tarnel.new"; }
  std::string DataIni() const { return state_.DataDir + "Tarnel.ini"; }

  std::string root_;
  EngineState state_;
};

// ---- merge of Tarnel.new ------------------------------------------------------------

using MergeNewIniTest = SettingsFilesTest;

TEST_F(MergeNewIniTest, WithoutTarnelNewNothingChanges) {
  WriteAll(Ini(), "[SYSTEM]\ninclude=\n");
  MergeNewIni(Ini());
  EXPECT_EQ(ReadAll(Ini()), "[SYSTEM]\ninclude=\n");
}

TEST_F(MergeNewIniTest, WithoutTarnelIniTarnelNewBecomesItUnchanged) {
  const std::string content = "; made by hand\r\n[SYSTEM]\r\ninclude=Owner\r\n";
  WriteAll(New(), content);
  MergeNewIni(Ini());
  EXPECT_EQ(ReadAll(Ini()), content);
  EXPECT_FALSE(FileExists(New()));
}

TEST_F(MergeNewIniTest, AnEmptyValueIsFilledAndASetOneStays) {
  WriteAll(Ini(), "[SYSTEM]\ninclude=\nexclude=Manager\n");
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\nexclude=See Also\n");
  MergeNewIni(Ini());
  const IniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("SYSTEM", "include", "?"), "Owner");
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", "?"), "Manager");
  EXPECT_FALSE(FileExists(New()));
}

TEST_F(MergeNewIniTest, MissingKeysAndSectionsAreAddedInTarnelNewsOrder) {
  WriteAll(Ini(), "; keep me\n[TREES]\nCORP=o=corp\n[SYSTEM]\nexclude=See Also\n");
  WriteAll(New(), "[NETWORK]\npath=%homedir%tarnel\nspare=\n[system]\nattr2=Description\nEXCLUDE=Owner\n");
  MergeNewIni(Ini());
  const IniFile ini(Ini());
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"TREES", "SYSTEM", "NETWORK"}));
  EXPECT_EQ(ini.ReadSection("NETWORK"), (std::vector<std::string>{"path", "spare"}));
  EXPECT_TRUE(ini.ValueExists("NETWORK", "spare"));  // an empty value is written too
  EXPECT_EQ(ini.ReadSection("SYSTEM"), (std::vector<std::string>{"exclude", "attr2"}));
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", ""), "See Also");
  EXPECT_EQ(ini.ReadString("TREES", "CORP", ""), "o=corp");
  EXPECT_EQ(ReadAll(Ini()).rfind("; keep me", 0), 0u);
}

TEST_F(MergeNewIniTest, AFailedRenameKeepsTarnelNewForTheNextStart) {
  fs::create_directories(Ini() + "/occupied");  // a folder where Tarnel.ini would go
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\n");
  EXPECT_NO_THROW(MergeNewIni(Ini()));
  EXPECT_TRUE(FileExists(New()));
}

TEST_F(MergeNewIniTest, AFailedWriteRaisesAndKeepsTarnelNew) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  WriteAll(Ini(), "[SYSTEM]\n");
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\n");
  fs::permissions(state_.ProgramDir, fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(Ini(), fs::perms::owner_read);
  EXPECT_THROW(MergeNewIni(Ini()), IniWriteError);
  fs::permissions(state_.ProgramDir, fs::perms::owner_all);
  EXPECT_TRUE(FileExists(New()));
}

TEST_F(MergeNewIniTest, ADamagedTarnelNewDoesNotDamageTarnelIni) {
  WriteAll(Ini(), "[SYSTEM]\ninclude=Owner\n");
  std::string junk(std::string("[SYSTEM]\ninclude=x\0y\nexclude\n", 28));
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 131) % 256);
  junk += "\n[" + std::string(100000, 'S') + "]\nk=" + std::string(100000, 'v') + "\n";
  WriteAll(New(), junk);
  MergeNewIni(Ini());
  const IniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("SYSTEM", "include", ""), "Owner");
  EXPECT_FALSE(FileExists(New()));
}

// ---- settings of the current tree -------------------------------------------------------

using LoadSettingsTest = SettingsFilesTest;

TEST_F(LoadSettingsTest, AMissingFileGivesTheDefaults) {
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, "[ROOT]");
  EXPECT_EQ(state_.ExcludeAttr, "See Also");
  EXPECT_EQ(state_.IncludeAttr, "Owner");
  EXPECT_EQ(state_.QueryAttr, "L");
  LoadSettings(state_, kEditorSettings);
  EXPECT_TRUE(state_.QueryAttrList.Empty());
  EXPECT_EQ(state_.QueryAttrIndex, -1);
  EXPECT_EQ(SelectedQueryAttr(state_), "");
}

TEST_F(LoadSettingsTest, TheSearchRootLosesALeadingDotAndIsCut) {
  WriteAll(DataIni(), "[TREES]\nCORP=.sales.corp\nOTHER=" + std::string(300, 'x') + "\nEMPTY=\n");
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, "sales.corp");
  state_.TreeName = "other";
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, std::string(255, 'x'));
  for (const char* tree : {"EMPTY", "MISSING"}) {
    state_.TreeName = tree;
    LoadSettings(state_, kConsoleSettings);
    EXPECT_EQ(state_.SearchRoot, "[ROOT]") << tree;
  }
}

TEST_F(LoadSettingsTest, ConsoleReadsTheTwoSystemKeysAndTheWrittenAttribute) {
  WriteAll(DataIni(), "[SYSTEM]\nINCLUDE=\nattr1=Description\n[corp]\nattribute=l\n");
  state_.ExcludeAttr = "Manager";  // a missing key keeps what was there
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  EXPECT_EQ(state_.IncludeAttr, "");  // present but empty
  EXPECT_EQ(state_.QueryAttr, "l");   // unchanged, no list to match
  EXPECT_TRUE(state_.QueryAttrList.Empty());
}

TEST_F(LoadSettingsTest, EditorOffersTheOtherSystemValuesInFileOrder) {
  WriteAll(Ini(), "[SYSTEM]\nexclude=Manager\na9=L\nInclude=Owner2\na1=Description\nz=Title\n[CORP]\nAttribute=l\n");
  state_.QueryAttrList.Add("left over");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(state_.QueryAttrList.Texts(), (std::vector<std::string>{"L", "Description", "Title"}));
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  EXPECT_EQ(state_.IncludeAttr, "Owner2");
  EXPECT_EQ(state_.QueryAttrIndex, 0);
  EXPECT_EQ(SelectedQueryAttr(state_), "L");
}

TEST_F(LoadSettingsTest, EditorSelectsTheFirstEntryWhenNoneMatches) {
  WriteAll(Ini(), "[SYSTEM]\na=Description\nb=Title\n[CORP]\nAttribute=Surname\n[OTHER]\nAttribute=TITLE\n");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Description");
  state_.TreeName = "OTHER";
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Title");
}

TEST_F(LoadSettingsTest, EditorWithOnlyExcludeAndIncludeSelectsNothing) {
  WriteAll(Ini(), "[SYSTEM]\nexclude=See Also\ninclude=Owner\n[CORP]\nAttribute=L\n");
  LoadSettings(state_, kEditorSettings);
  EXPECT_TRUE(state_.QueryAttrList.Empty());
  EXPECT_EQ(state_.QueryAttrIndex, -1);
  EXPECT_EQ(SelectedQueryAttr(state_), "");
}

TEST_F(LoadSettingsTest, EachProgramReadsItsOwnCopy) {
  WriteAll(Ini(), "[CORP]\nAttribute=Description\n[SYSTEM]\na=Description\n");
  WriteAll(DataIni(), "[CORP]\nAttribute=Title\n");
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "Title");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Description");
}

TEST_F(LoadSettingsTest, ADamagedFileGivesDefaultsOrWhatItClearlySays) {
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 77 + 3) % 256);
  WriteAll(DataIni(), junk + "\n[TREES]\nCORP=o=corp" + std::string("\0junk", 5) + "\n" +
                          std::string(200000, 'k') + "=v\n[CORP]\nAttribute=" + std::string(100000, 'a') + "\n");
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, "o=corp");
  EXPECT_EQ(state_.QueryAttr, std::string(100000, 'a'));
  WriteAll(Ini(), junk);
  EXPECT_NO_THROW(LoadSettings(state_, kEditorSettings));
}

TEST_F(LoadSettingsTest, AnUnmappedNetworkDataFolderReadsLikeAMissingFile) {
  state_.DataDir = "\\\\NOSERVER\\NOSHARE\\tarnel\\";
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "L");
  EXPECT_EQ(state_.SearchRoot, "[ROOT]");
}

// ---- the home-directory rule ---------------------------------------------------------

TEST(HomeDirRule, SplitsVolumeAndPath) {
  std::string volume, path;
  SplitHomeDirectory("DATA.corp;users\\user1", volume, path);
  EXPECT_EQ(volume, "DATA.corp");
  EXPECT_EQ(path, "users\\user1");
  SplitHomeDirectory("DATA.corp users", volume, path);
  EXPECT_EQ(volume, "");
  SplitHomeDirectory(";users", volume, path);
  EXPECT_EQ(volume, "");
  SplitHomeDirectory("V.corp;" + std::string(400, 'p') + ";x", volume, path);
  EXPECT_EQ(volume, "V.corp");
  EXPECT_EQ(path, std::string(255, 'p'));
}

TEST(HomeDirRule, TailDropsDoubledSeparators) {
  EXPECT_EQ(HomeDirTail("FS1", "DATA", "users\\user1"), "FS1\\DATA\\users\\user1\\");
  EXPECT_EQ(HomeDirTail("FS1", "DATA", "\\users\\user1\\"), "FS1\\DATA\\users\\user1\\");
  EXPECT_EQ(HomeDirTail("FS1", "DATA", ""), "FS1\\DATA\\");
  // One pass over pairs that do not overlap: three become two, four become two.
  EXPECT_EQ(HomeDirTail("FS1", "DATA", "\\\\u"), "FS1\\DATA\\\\u\\");
  EXPECT_EQ(HomeDirTail("FS1", "DATA", "\\\\\\u"), "FS1\\DATA\\\\u\\");
}

struct ExpandCase {
  const char* name;
  const char* networkPath;
  const char* dataDir;
};

class ExpandHomeDirTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandHomeDirTest, ReplacesTheMarkInAnyCase) {
  const std::string tail = HomeDirTail("FS1", "DATA", "users\\user1");
  EXPECT_TRUE(HasHomeDirMark(GetParam().networkPath));
  EXPECT_EQ(ExpandHomeDir(GetParam().networkPath, tail), GetParam().dataDir);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ExpandHomeDirTest,
    ::testing::Values(ExpandCase{"folderAfterMark", "%homedir%tarnel", "\\\\FS1\\DATA\\users\\user1\\tarnel\\"},
                      ExpandCase{"markAlone", "%HOMEDIR%", "\\\\FS1\\DATA\\users\\user1\\\\"},
                      ExpandCase{"separatorAfterMark", "%HomeDir%\\data", "\\\\FS1\\DATA\\users\\user1\\\\data\\"},
                      ExpandCase{"twoMarks", "%homedir%a;%HOMEDIR%b",
                                 "\\\\FS1\\DATA\\users\\user1\\a;\\\\FS1\\DATA\\users\\user1\\b\\"}),
    [](const auto& info) { return info.param.name; });

TEST(HomeDirRule, OnlyTheWholeMarkCounts) {
  EXPECT_FALSE(HasHomeDirMark("\\\\FS1\\DATA\\tarnel\\"));
  EXPECT_FALSE(HasHomeDirMark("%homedi%"));
  EXPECT_FALSE(HasHomeDirMark(""));
}

}  // namespace
