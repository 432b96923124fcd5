/*
 * Tests the settings engine against real files in a fresh temporary tree. MergeNewIni folds a
 * Tarnel.new lying beside Tarnel.ini into it. LoadSettings reads the current tree's search root
 * and attribute settings into EngineState: the console mode reads the data folder's file and the
 * editor mode reads the program folder's file. The home-directory helpers split a directory value
 * and expand a %homedir% mark, and LocateSettingsFolder picks the data folder. When the program
 * runs from a mapped volume, it also copies the program folder's Tarnel.ini there.
 */
#include "engine/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "platform/base/IniFile.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/os/CopyBeforeSave.h"
#include "platform/os/Files.h"
#include "tests/engine/CorpHomeTree.h"
#include "tests/engine/RecordingFrontEnd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PermissionBits.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs, byte-order marks and NUL bytes as they are, so the tests compare
// files byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary ofstream is flushed and closed at the end of the statement, so the file is
// complete before the code under test opens it.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A program folder and a separate data folder, both empty, per test.
class SettingsFilesTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place and creates the folder, giving each test its own tree. A
  // null return stops the test before any path is built from the pattern.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/data");
    // Both folders end in a separator because the code under test appends file names directly, as
    // APathWithoutItsFinalSeparatorGetsNoneAppended shows.
    state_.ProgramDir = root_ + "/bin/";
    state_.DataDir = root_ + "/data/";
    // TreeName picks the tree's key under [TREES] and its own section. Tests change it to read
    // another tree, and the match ignores case.
    state_.TreeName = "CORP";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing during teardown.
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

// Tarnel.new is taken over as it stands: its comment line and CR LF endings survive byte for byte.
TEST_F(MergeNewIniTest, WithoutTarnelIniTarnelNewBecomesItUnchanged) {
  const std::string content = "; made by hand\r\n[SYSTEM]\r\ninclude=Owner\r\n";
  WriteAll(New(), content);
  MergeNewIni(Ini());
  EXPECT_EQ(ReadAll(Ini()), content);
  EXPECT_FALSE(FileExists(New()));
}

// Merge rule: an empty value in Tarnel.ini takes the value from Tarnel.new, while a value already
// set is kept.
TEST_F(MergeNewIniTest, AnEmptyValueIsFilledAndASetOneStays) {
  WriteAll(Ini(), "[SYSTEM]\ninclude=\nexclude=Manager\n");
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\nexclude=See Also\n");
  MergeNewIni(Ini());
  const IniFile ini(Ini());
  EXPECT_EQ(ini.ReadString("SYSTEM", "include", "?"), "Owner");
  EXPECT_EQ(ini.ReadString("SYSTEM", "exclude", "?"), "Manager");
  EXPECT_FALSE(FileExists(New()));
}

// Section and key names match without regard to case ([system], EXCLUDE). Missing sections go
// after the existing ones and missing keys after their section's existing keys, and the leading
// comment stays first.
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
  // rfind with position 0 only matches at the very start, so this checks that the comment is still
  // the file's first text.
  EXPECT_EQ(ReadAll(Ini()).rfind("; keep me", 0), 0u);
}

TEST_F(MergeNewIniTest, AFailedRenameKeepsTarnelNewForTheNextStart) {
  // The folder sitting at Tarnel.ini's path makes the final rename impossible. The merge must not
  // throw and must leave Tarnel.new in place.
  fs::create_directories(Ini() + "/occupied");  // a folder where Tarnel.ini would go
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\n");
  EXPECT_NO_THROW(MergeNewIni(Ini()));
  EXPECT_TRUE(FileExists(New()));
}

TEST_F(MergeNewIniTest, AFailedWriteRaisesAndKeepsTarnelNew) {
  WriteAll(Ini(), "[SYSTEM]\n");
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\n");
  {
    // While limit is in scope the merged write is expected to fail with IniWriteError. The braces
    // end the limit before the retry.
    const FileSizeLimit limit(4);
    EXPECT_THROW(MergeNewIni(Ini()), IniWriteError);
  }
  EXPECT_EQ(ReadAll(Ini()), "[SYSTEM]\n");  // the old settings are whole
  EXPECT_TRUE(FileExists(New()));
  MergeNewIni(Ini());  // the next start completes the merge
  EXPECT_EQ(IniFile(Ini()).ReadString("SYSTEM", "include", ""), "Owner");
  EXPECT_FALSE(FileExists(New()));
}

// Either file there but unreadable (here by its mode, as for any user who
// may write it but not read it) is read as empty; the merge then writes
// nothing, keeps Tarnel.new for the next start and says which file failed.
TEST_F(MergeNewIniTest, AnUnreadableFileEndsTheMergeAndBothFilesStay) {
  const std::string ini = "; by hand\n[SYSTEM]\nexclude=Manager\n";
  const std::string update = "[SYSTEM]\nq3=Title\n";
  // Runs once with each file unreadable, rewriting both files at the start of every pass.
  for (const bool unreadableIni : {true, false}) {
    SCOPED_TRACE(unreadableIni ? "Tarnel.ini unreadable" : "Tarnel.new unreadable");
    WriteAll(Ini(), ini);
    WriteAll(New(), update);
    const std::string unreadable = unreadableIni ? Ini() : New();
    // Leaves only the owner's write bit, so the file exists but cannot be read.
    fs::permissions(unreadable, fs::perms::owner_write);
    try {
      // When Bind returns false the mode change cannot be relied on to block the read, so the test
      // is skipped rather than failed.
      const PermissionBits bits;
      if (!bits.Bind()) GTEST_SKIP() << "the permission bits cannot be made to bind this test";
      MergeNewIni(Ini());
      ADD_FAILURE() << "the merge went through";
    } catch (const std::runtime_error& e) {
      // The error text must name the unreadable path and carry the system's "Permission denied"
      // wording.
      EXPECT_NE(std::string(e.what()).find(unreadable), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
    }
    // Read permission is restored first so that ReadAll can show both files unchanged.
    fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(Ini()), ini);
    EXPECT_EQ(ReadAll(New()), update);
  }
}

// A Windows editor's UTF-8 mark starts the first line of Tarnel.new, whose
// section is then found; Tarnel.ini keeps its own mark where it was.
TEST_F(MergeNewIniTest, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string mark = "\xEF\xBB\xBF";
  WriteAll(Ini(), mark + "[SYSTEM]\r\ninclude=\r\n");
  WriteAll(New(), mark + "[SYSTEM]\r\ninclude=Owner\r\nq3=Title\r\n");
  MergeNewIni(Ini());
  // The result keeps Tarnel.ini's own mark and CR LF endings and adds q3 after the filled include.
  EXPECT_EQ(ReadAll(Ini()), mark + "[SYSTEM]\r\ninclude=Owner\r\nq3=Title\r\n");
  EXPECT_FALSE(FileExists(New()));
}

TEST_F(MergeNewIniTest, ADamagedTarnelNewDoesNotDamageTarnelIni) {
  WriteAll(Ini(), "[SYSTEM]\ninclude=Owner\n");
  // The explicit length keeps the embedded NUL byte and the text after it, which a plain C string
  // would cut off.
  std::string junk(std::string("[SYSTEM]\ninclude=x\0y\nexclude\n", 28));
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 131) % 256);
  // A 100000-character section name and value check that overlong lines do not break the merge.
  junk += "\n[" + std::string(100000, 'S') + "]\nk=" + std::string(100000, 'v') + "\n";
  WriteAll(New(), junk);
  MergeNewIni(Ini());
  const IniFile ini(Ini());
  // The value already set in Tarnel.ini survives whatever the damaged file holds for include.
  EXPECT_EQ(ini.ReadString("SYSTEM", "include", ""), "Owner");
  EXPECT_FALSE(FileExists(New()));
}

TEST_F(MergeNewIniTest, JunkInTarnelIniStaysAsItWasAroundTheMergedKey) {
  // The explicit length keeps the NUL inside the bracketed text.
  std::string junk(std::string("\x01\xff\x7f[half\0line]\n=no key\n", 22));
  // 1 + (i * 53) % 255 gives bytes from 1 to 255, never NUL.
  for (int i = 0; i < 2000; ++i) junk += static_cast<char>(1 + (i * 53) % 255);
  junk += "\n";
  WriteAll(Ini(), junk + "[SYSTEM]\ninclude=\n");
  WriteAll(New(), "[SYSTEM]\ninclude=Owner\n");
  MergeNewIni(Ini());
  const std::string merged = ReadAll(Ini());
  // Every byte before [SYSTEM] must come back unchanged, so the merge only rewrites the key it
  // fills.
  EXPECT_EQ(merged.substr(0, junk.size()), junk);
  EXPECT_EQ(IniFile(Ini()).ReadString("SYSTEM", "include", ""), "Owner");
  EXPECT_FALSE(FileExists(New()));
}

// ---- settings of the current tree -------------------------------------------------------

using LoadSettingsTest = SettingsFilesTest;

// Console mode gives the four defaults. Editor mode leaves the list empty with QueryAttrIndex -1,
// for which SelectedQueryAttr returns an empty string.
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

// Worked example: ".sales.corp" loses its dot and 300 x's are cut to 255. TreeName "other" finds
// OTHER, so tree keys match regardless of case.
TEST_F(LoadSettingsTest, TheSearchRootLosesALeadingDotAndIsCut) {
  WriteAll(DataIni(), "[TREES]\nCORP=.sales.corp\nOTHER=" + std::string(300, 'x') + "\nEMPTY=\n");
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, "sales.corp");
  state_.TreeName = "other";
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.SearchRoot, std::string(255, 'x'));
  // An empty value and an absent key both fall back to [ROOT].
  for (const char* tree : {"EMPTY", "MISSING"}) {
    state_.TreeName = tree;
    LoadSettings(state_, kConsoleSettings);
    EXPECT_EQ(state_.SearchRoot, "[ROOT]") << tree;
  }
}

TEST_F(LoadSettingsTest, ConsoleReadsTheTwoSystemKeysAndTheWrittenAttribute) {
  // INCLUDE with no value sets IncludeAttr to empty, while the absent exclude key keeps Manager.
  // attr1 is not offered in console mode, so QueryAttr is taken as written, lower case included.
  WriteAll(DataIni(), "[SYSTEM]\nINCLUDE=\nattr1=Description\n[corp]\nattribute=l\n");
  state_.ExcludeAttr = "Manager";  // a missing key keeps what was there
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  EXPECT_EQ(state_.IncludeAttr, "");  // present but empty
  EXPECT_EQ(state_.QueryAttr, "l");   // unchanged, no list to match
  EXPECT_TRUE(state_.QueryAttrList.Empty());
}

TEST_F(LoadSettingsTest, EditorOffersTheOtherSystemValuesInFileOrder) {
  // The expected order L, Description, Title follows the file, not the key names a9, a1 and z. The
  // exclude and Include lines set their fields and stay out of the list. "left over" shows the
  // list is cleared first, and Attribute=l selecting "L" at index 0 shows the match ignores case.
  WriteAll(Ini(), "[SYSTEM]\nexclude=Manager\na9=L\nInclude=Owner2\na1=Description\nz=Title\n[CORP]\nAttribute=l\n");
  state_.QueryAttrList.Add("left over");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(state_.QueryAttrList.Texts(), (std::vector<std::string>{"L", "Description", "Title"}));
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  EXPECT_EQ(state_.IncludeAttr, "Owner2");
  EXPECT_EQ(state_.QueryAttrIndex, 0);
  EXPECT_EQ(SelectedQueryAttr(state_), "L");
}

// Every line of [SYSTEM] counts: a key's name carries no meaning for the
// offered attributes, and a later "exclude" or "include" line sets the value
// again, in both programs alike.
TEST_F(LoadSettingsTest, RepeatedSystemKeysAreReadLineByLine) {
  const char* ini =
      "[SYSTEM]\nattr=L\nexclude=See Also\nattr=Title\nEXCLUDE=Manager\n[CORP]\nAttribute=Title\n";
  WriteAll(Ini(), ini);
  WriteAll(DataIni(), ini);
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(state_.QueryAttrList.Texts(), (std::vector<std::string>{"L", "Title"}));
  EXPECT_EQ(SelectedQueryAttr(state_), "Title");
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  // Reset so that the console's read has to set Manager again from the data folder's copy.
  state_.ExcludeAttr = "See Also";
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.ExcludeAttr, "Manager");
  EXPECT_EQ(state_.IncludeAttr, "Owner");  // no include line: as it was
}

TEST_F(LoadSettingsTest, EditorSelectsTheFirstEntryWhenNoneMatches) {
  // Surname matches no entry, so the first one, Description, is selected. TITLE then matches Title
  // regardless of case.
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

// The program folder's file says Description and the data folder's says Title, so each mode's
// result shows which file it read.
TEST_F(LoadSettingsTest, EachProgramReadsItsOwnCopy) {
  WriteAll(Ini(), "[CORP]\nAttribute=Description\n[SYSTEM]\na=Description\n");
  WriteAll(DataIni(), "[CORP]\nAttribute=Title\n");
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "Title");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Description");
}

// A save cut off left a copy, then the administrator edited the query
// attribute and added a line by hand: both programs read the edit, and the
// settings dialog's next save keeps it and every line it does not change,
// and sets the copy aside.
TEST_F(LoadSettingsTest, AHandEditAfterASaveCutOffIsReadAndKeptByTheNextSave) {
  const std::string before = "[SYSTEM]\nexclude=See Also\na=Description\nb=Title\n[CORP]\nAttribute=Description\n";
  const std::string edited =
      "[SYSTEM]\nexclude=See Also\na=Description\nb=Title\n; Title from now on\n[CORP]\nAttribute=Title\n";
  for (const std::string& path : {Ini(), DataIni()}) {
    WriteAll(path, edited);
    // Each folder gets a .before-save file, built by CopyBeforeSaveText, beside its hand-edited
    // Tarnel.ini.
    WriteAll(path + ".before-save", CopyBeforeSaveText(before, before + "[TREES]\nCORP=o=corp\n", before));
  }
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "Title");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Title");
  // The write appends the new section after the edited text and renames the left-over copy to
  // .before-save.stale instead of restoring it.
  IniFile(Ini()).WriteString("TREES", "CORP", "o=corp");
  EXPECT_EQ(ReadAll(Ini()), edited + "[TREES]\nCORP=o=corp\n");
  EXPECT_FALSE(fs::exists(Ini() + ".before-save"));
  EXPECT_TRUE(fs::exists(Ini() + ".before-save.stale"));
}

TEST_F(LoadSettingsTest, ADamagedFileGivesDefaultsOrWhatItClearlySays) {
  std::string junk;
  // 20000 filler bytes come before the sections. The file also holds a NUL inside a value, a
  // 200000-character key and a 100000-character attribute.
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 77 + 3) % 256);
  WriteAll(DataIni(), junk + "\n[TREES]\nCORP=o=corp" + std::string("\0junk", 5) + "\n" +
                          std::string(200000, 'k') + "=v\n[CORP]\nAttribute=" + std::string(100000, 'a') + "\n");
  LoadSettings(state_, kConsoleSettings);
  // The TREES value ends at the NUL, and the attribute keeps its full length, unlike the search
  // root's 255-character cut.
  EXPECT_EQ(state_.SearchRoot, "o=corp");
  EXPECT_EQ(state_.QueryAttr, std::string(100000, 'a'));
  WriteAll(Ini(), junk);
  // Editor mode only has to get through pure filler without throwing.
  EXPECT_NO_THROW(LoadSettings(state_, kEditorSettings));
}

TEST_F(LoadSettingsTest, AnUnmappedNetworkDataFolderReadsLikeAMissingFile) {
  // A UNC path that no mapped volume stands for. The console falls back to its defaults instead of
  // failing.
  state_.DataDir = "\\\\NOSERVER\\NOSHARE\\tarnel\\";
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "L");
  EXPECT_EQ(state_.SearchRoot, "[ROOT]");
}

// ---- the home-directory rule ---------------------------------------------------------

TEST(HomeDirRule, SplitsVolumeAndPath) {
  std::string volume, path;
  // The volume is what comes before the first ';'. Without a ';', or with nothing before it, the
  // volume is empty, and a long path is cut to 255 characters.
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

// A plain path, a mark missing a letter and an empty string all count as having no mark.
TEST(HomeDirRule, OnlyTheWholeMarkCounts) {
  EXPECT_FALSE(HasHomeDirMark("\\\\FS1\\DATA\\tarnel\\"));
  EXPECT_FALSE(HasHomeDirMark("%homedi%"));
  EXPECT_FALSE(HasHomeDirMark(""));
}


// ---- the data folder ------------------------------------------------------------------

// The CORP tree (server FS1, volume DATA, users with and without a home),
// a program folder and the local folder that stands for \\FS1\DATA when the
// volume is mapped.
class LocateSettingsFolderTest : public CorpHomeTest {
 protected:
  void SetUp() override {
    CorpHomeTest::SetUp();
    // volume_ is the local folder that MapVolume later ties to FS1's DATA. The program folder
    // starts outside it, without a trailing separator.
    volume_ = ClientHome() + "/volumes/DATA";
    fs::create_directories(volume_);
    state_.ProgramDir = ClientHome() + "/local/tarnel";
    fs::create_directories(state_.ProgramDir);
    state_.TreeName = "CORP";
  }
  /// The program folder moves onto the mapped volume DATA of FS1.
  void InstallOnNetwork() {
    dirclient::MapVolume(volume_, "FS1", "DATA", "CORP");
    state_.ProgramDir = volume_ + "/apps/tarnel";
    fs::create_directories(state_.ProgramDir);
  }
  std::string ProgramIni() const { return state_.ProgramDir + "/Tarnel.ini"; }
  void WriteProgramIni(const std::string& networkPath) {
    // The [CORP] Attribute of Description lets later tests tell the program folder's file apart
    // from a copy edited afterwards.
    WriteAll(ProgramIni(), "[NETWORK]\npath=" + networkPath + "\n[CORP]\nAttribute=Description\n");
  }
  /// Every file below the volume, relative to it.
  std::vector<std::string> VolumeFiles() const {
    std::vector<std::string> files;
    // Only regular files are counted, and the sorted relative names give a stable list to compare.
    for (const auto& e : fs::recursive_directory_iterator(volume_))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), volume_).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string volume_;
  RecordingFrontEnd fe_;
};

TEST_F(LocateSettingsFolderTest, ALocalProgramFolderIsTheDataFolderAndNothingIsRead) {
  // The volume is mapped but unused: with the program outside it, DataDir is the program folder
  // plus "/", the network path is ignored and nothing appears on the volume.
  dirclient::MapVolume(volume_, "FS1", "DATA", "CORP");  // mapped, but the program is not on it
  WriteProgramIni("\\\\FS1\\DATA\\shared\\");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_EQ(state_.DataDir, state_.ProgramDir + "/");
  EXPECT_TRUE(fe_.messages.empty());
  EXPECT_TRUE(VolumeFiles().empty());
  EXPECT_FALSE(fs::exists(volume_ + "/shared"));
}

TEST_F(LocateSettingsFolderTest, OnTheNetworkWithoutAPathItAsksForOne) {
  InstallOnNetwork();
  // An empty path and a missing [NETWORK] section both fail with the same single message and leave
  // DataDir empty.
  for (const char* ini : {"[NETWORK]\npath=\n", "[SYSTEM]\ninclude=Owner\n"}) {
    WriteAll(ProgramIni(), ini);
    fe_.messages.clear();
    EXPECT_FALSE(LocateSettingsFolder(state_, fe_)) << ini;
    EXPECT_EQ(state_.DataDir, "");
    EXPECT_EQ(fe_.messages, std::vector<std::string>{"Program is installed on a Netware volume, set [netware] section!"});
  }
  fs::remove(ProgramIni());
  EXPECT_FALSE(LocateSettingsFolder(state_, fe_));  // a missing file reads like an empty one
}

TEST_F(LocateSettingsFolderTest, APathWithoutTheMarkIsTakenAsWrittenAndGetsACopy) {
  InstallOnNetwork();
  // A path without the mark is used as written for DataDir. The program's Tarnel.ini is copied
  // there line for line, and DataFilePath maps that UNC folder back onto the local volume folder.
  WriteAll(ProgramIni(), "; the shop's settings\r\n[NETWORK]\r\npath=\\\\FS1\\DATA\\shared\\tarnel\\\r\n");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_EQ(state_.DataDir, "\\\\FS1\\DATA\\shared\\tarnel\\");
  EXPECT_TRUE(fe_.messages.empty());
  EXPECT_EQ(VolumeFiles(), (std::vector<std::string>{"apps/tarnel/Tarnel.ini", "shared/tarnel/Tarnel.ini"}));
  EXPECT_EQ(ReadTextLines(volume_ + "/shared/tarnel/Tarnel.ini"), ReadTextLines(ProgramIni()));
  EXPECT_EQ(DataFilePath(state_, "mappings.dat"), volume_ + "/shared/tarnel/mappings.dat");
}

TEST_F(LocateSettingsFolderTest, ADanglingLinkInTheDataFolderIsReplacedByTheCopyNotFollowed) {
  InstallOnNetwork();
  WriteProgramIni("\\\\FS1\\DATA\\shared\\");
  fs::create_directories(volume_ + "/shared");
  const std::string target = ClientHome() + "/outside.ini";
  // The link points at a file that does not exist. The copy must replace the link itself and must
  // not create the target.
  fs::create_symlink(target, volume_ + "/shared/Tarnel.ini");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::is_symlink(volume_ + "/shared/Tarnel.ini"));
  EXPECT_EQ(ReadTextLines(volume_ + "/shared/Tarnel.ini"), ReadTextLines(ProgramIni()));
}

TEST_F(LocateSettingsFolderTest, APathWithoutItsFinalSeparatorGetsNoneAppended) {
  InstallOnNetwork();
  // Without a final separator the file name is appended right after "tarnel", so the copy lands as
  // tarnelTarnel.ini beside the new folder.
  WriteProgramIni("\\\\FS1\\DATA\\shared\\tarnel");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_EQ(state_.DataDir, "\\\\FS1\\DATA\\shared\\tarnel");
  EXPECT_TRUE(fs::is_directory(volume_ + "/shared/tarnel"));
  EXPECT_TRUE(FileExists(volume_ + "/shared/tarnelTarnel.ini"));  // names are appended directly
}

struct HomeDirCase {
  const char* name;
  const char* user;
  const char* networkPath;
  const char* dataDir;
  const char* folder;  // the data folder on the volume
};

class HomeDirDataFolder : public LocateSettingsFolderTest, public ::testing::WithParamInterface<HomeDirCase> {};

TEST_P(HomeDirDataFolder, ExpandsTheMarkFromTheUsersHomeDirectory) {
  const HomeDirCase& c = GetParam();
  // LogInAs picks the directory user whose home directory fills the mark.
  ASSERT_NO_FATAL_FAILURE(LogInAs(c.user));
  InstallOnNetwork();
  WriteProgramIni(c.networkPath);
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_EQ(state_.DataDir, c.dataDir);
  EXPECT_TRUE(fe_.messages.empty());
  EXPECT_TRUE(FileExists(volume_ + "/" + c.folder + "/Tarnel.ini"));
  EXPECT_EQ(ReadTextLines(DataFilePath(state_, "Tarnel.ini")), ReadTextLines(ProgramIni()));
}

// The expected DataDir values follow the ExpandHomeDir rules above. In markAlone and
// separatorAfterMark, DataDir keeps the doubled separator while the folder on the volume is the
// plain one.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, HomeDirDataFolder,
    ::testing::Values(
        HomeDirCase{"folderAfterMark", "user1.corp", "%homedir%tarnel", "\\\\FS1\\DATA\\users\\user1\\tarnel\\",
                    "users/user1/tarnel"},
        HomeDirCase{"markAlone", "user1.corp", "%HOMEDIR%", "\\\\FS1\\DATA\\users\\user1\\\\", "users/user1"},
        HomeDirCase{"separatorAfterMark", "user1.corp", "%HomeDir%\\data", "\\\\FS1\\DATA\\users\\user1\\\\data\\",
                    "users/user1/data"},
        HomeDirCase{"homePathWithSeparators", "rooted.corp", "%homedir%tarnel",
                    "\\\\FS1\\DATA\\users\\rooted\\tarnel\\", "users/rooted/tarnel"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LocateSettingsFolderTest, AUserWithoutAHomeDirectoryIsToldSo) {
  ASSERT_NO_FATAL_FAILURE(LogInAs("nohome.corp"));
  InstallOnNetwork();
  WriteProgramIni("%homedir%tarnel");
  EXPECT_FALSE(LocateSettingsFolder(state_, fe_));
  // The message names the user, and no copy is written onto the volume.
  EXPECT_EQ(fe_.messages, std::vector<std::string>{"User nohome.corp has no homedirectory!!"});
  EXPECT_EQ(state_.DataDir, "");
  EXPECT_EQ(VolumeFiles(), std::vector<std::string>{"apps/tarnel/Tarnel.ini"});
}

TEST_F(LocateSettingsFolderTest, AVolumeThatCannotBeReadRaisesTheDirectoryError) {
  ASSERT_NO_FATAL_FAILURE(LogInAs("user1.corp"));
  InstallOnNetwork();
  WriteProgramIni("%homedir%tarnel");
  // Let the home directory be read, then fail the read of the volume.
  ReadAttrString(state_.DSContext, "user1.corp", "Home Directory");
  const int homeReads = DirClientCallCount("DirRead");
  DirClientClearFaults();
  // The failure is set on DirRead call homeReads + 1, so the earlier reads succeed and the next
  // one returns DERR_NO_SUCH_ENTRY. It surfaces as a thrown DirError, not as a message.
  DirClientInjectFault("DirRead", homeReads + 1, DERR_NO_SUCH_ENTRY);
  EXPECT_THROW(LocateSettingsFolder(state_, fe_), DirError);
  EXPECT_TRUE(fe_.messages.empty());
  EXPECT_EQ(VolumeFiles(), std::vector<std::string>{"apps/tarnel/Tarnel.ini"});
}

TEST_F(LocateSettingsFolderTest, ADataFolderThatCannotBeMadeFailsWhenTheCopyIsWritten) {
  InstallOnNetwork();
  WriteProgramIni("\\\\FS9\\OTHER\\tarnel\\");  // a volume this workstation has not mapped
  EXPECT_THROW(LocateSettingsFolder(state_, fe_), FileError);
  // A regular file sits where a folder of the path must be made, so making the data folder fails
  // with FileError.
  fs::create_directories(volume_ + "/blocked");
  WriteAll(volume_ + "/blocked/file", "");
  WriteProgramIni("\\\\FS1\\DATA\\blocked\\file\\tarnel\\");  // a file where a folder must go
  EXPECT_THROW(LocateSettingsFolder(state_, fe_), FileError);
}

TEST_F(LocateSettingsFolderTest, TheCopyIsMadeOnceAndTheConsoleKeepsReadingIt) {
  InstallOnNetwork();
  WriteProgramIni("\\\\FS1\\DATA\\shared\\");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "Description");

  // Tarnel's settings dialog writes the program folder's file later on.
  IniFile(ProgramIni()).WriteString("CORP", "Attribute", "Title");
  IniFile(ProgramIni()).WriteString("SYSTEM", "a", "Title");
  ASSERT_TRUE(LocateSettingsFolder(state_, fe_));
  LoadSettings(state_, kConsoleSettings);
  EXPECT_EQ(state_.QueryAttr, "Description");
  LoadSettings(state_, kEditorSettings);
  EXPECT_EQ(SelectedQueryAttr(state_), "Title");
}

// The client cannot name the place on its volume of a folder this long and
// answers that it is no network path: the program folder stays the data folder.
TEST_F(LocateSettingsFolderTest, AProgramFolderTooLongForTheClientCountsAsLocal) {
  InstallOnNetwork();
  // Two 200-character folder names give a program folder of over 400 characters on the mapped
  // volume.
  state_.ProgramDir = volume_ + "/" + std::string(200, 'a') + "/" + std::string(200, 'b');
  fs::create_directories(state_.ProgramDir);
  WriteProgramIni("\\\\FS1\\DATA\\shared\\");
  EXPECT_TRUE(LocateSettingsFolder(state_, fe_));
  EXPECT_EQ(state_.DataDir, state_.ProgramDir + "/");
  EXPECT_TRUE(fe_.messages.empty());
  // No copy and no shared folder are made on the volume.
  EXPECT_FALSE(fs::exists(volume_ + "/shared"));
}

}  // namespace
