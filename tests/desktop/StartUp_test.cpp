// The start-up, its stops, the caption and the shut-down of the main window.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QString>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "desktop/AboutBox.h"
#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirClientTest.h"
#include "platform/os/LocaleFormats.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/PermissionBits.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// kNotice ends every caption. The caption tests count the blanks between the left text and it.
const QString kNotice = "(c) the Tarnel developers";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Returns the file's bytes unchanged. A file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

class StartUpTest : public DesktopTest {
 protected:
  TForm1& Form() { return *program->Form1; }
  /// The window shown, then the start-up its timer runs.
  void ShowAndStart() {
    // The start-up's results are checked as soon as this returns, so startTimer must have run the
    // start-up steps by then.
    ASSERT_TRUE(MakeProgram()) << messages.Dump();
    Form().show();
    Form().startTimer();
  }
  /// What the start-up had done when it stopped.
  void ExpectStoppedBeforeTheTree() {
    // These are the values before the tree step: no tree name, the picker's tree name still
    // "*****", no icons and no attribute map.
    EXPECT_EQ(program->state.TreeName, "");
    EXPECT_EQ(program->cForm->FTreeName, "*****");
    EXPECT_FALSE(program->cForm->FIconsLoaded);
    EXPECT_EQ(program->state.AttrMap, nullptr);
  }
};

TEST_F(StartUpTest, DemoTreeStartsWithEveryStepDone) {
  UseDemoTree();
  ShowAndStart();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_TRUE(Form().windowTitle().startsWith("Tarnel v1.03 - CORP "));
  EXPECT_TRUE(Form().windowTitle().endsWith(kNotice));
  EXPECT_EQ(program->cForm->FTreeName, "CORP");
  EXPECT_TRUE(program->cForm->FIconsLoaded);
  ASSERT_NE(program->state.AttrMap, nullptr);
  EXPECT_FALSE(program->state.AttrMap->Empty());
  EXPECT_THAT(program->state.QueryAttrList.Texts(), ElementsAre("L", "Description"));
  EXPECT_EQ(program->About->ForumURL, kForumURL);
}

TEST_F(StartUpTest, InitializationSetsTheHyphenAsDateSeparator) {
  // The separator is set to '.' first, so the check shows that MakeProgram itself sets '-'.
  SetDateSeparator('.');  // a locale with dots, as the system may give it
  UseDemoTree();
  ASSERT_TRUE(MakeProgram()) << messages.Dump();
  EXPECT_EQ(DateSeparator(), '-');
}

TEST_F(StartUpTest, MissingIconLibraryEndsBeforeAnyWindow) {
  // The test's program folder holds no Corvane.dll here, so MakeProgram fails before Form1 is
  // made.
  EXPECT_FALSE(MakeProgram(ProgramDir()));
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Error: can't find Corvane.dll"));
  EXPECT_EQ(program->Form1, nullptr);
}

// The system's loader crashes on a damaged library (SIGBUS, SIGSEGV): the
// file is refused before it is loaded, as a missing one.
TEST_F(StartUpTest, DamagedIconLibraryEndsAsAMissingOne) {
  std::ifstream in(TARNEL_BIN_DIR "/Corvane.dll", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must be larger than 8192 bytes, so that the half cut stays longer than the 4096-byte
  // cut and the three copies differ. For example, a 20000-byte file gives 10000 bytes, 4096 bytes,
  // and a full copy with its first 4096 bytes bit-flipped.
  ASSERT_GT(whole.size(), 8192u);
  std::string inverted = whole;
  for (size_t i = 0; i < 4096; ++i) inverted[i] = static_cast<char>(~inverted[i]);
  const std::pair<const char*, std::string> damaged[] = {
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"cut after its headers", whole.substr(0, 4096)},
      {"first page inverted", inverted},
  };
  for (const auto& [why, bytes] : damaged) {
    // Each damaged copy replaces the library, and the events are cleared so each case must give
    // exactly one message.
    std::ofstream(ProgramDir() + "Corvane.dll", std::ios::binary | std::ios::trunc) << bytes;
    messages.events.clear();
    EXPECT_FALSE(MakeProgram(ProgramDir())) << why;
    EXPECT_THAT(messages.Texts("message"), ElementsAre("Error: can't find Corvane.dll")) << why;
    EXPECT_EQ(program->Form1, nullptr) << why;
  }
}

TEST_F(StartUpTest, NoClientEndsTheProgramAfterTheWindowWasShown) {
  UseDemoTree();
  // DIRCLIENT_HOME is pointed at a folder that does not exist, overwriting any value already set.
  setenv("DIRCLIENT_HOME", (ClientHome() + "/missing").c_str(), 1);
  ShowAndStart();
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Novell Client not installed?"));
  EXPECT_TRUE(program->Ended());
  EXPECT_FALSE(Form().isVisible());
  // Injected faults are cleared so the shut-down's own calls run as normal before DirContextFree
  // is counted.
  DirClientClearFaults();
  EndProgram();
  EXPECT_EQ(DirClientCallCount("DirContextFree"), 0);  // no context was made
}

TEST_F(StartUpTest, NoAuthenticatedTreeClosesTheWindow) {
  ImportTree("CORP", kPickerLdif);  // a tree, but no login
  ShowAndStart();
  EXPECT_THAT(messages.Texts("message"), ElementsAre("No authenticated trees found, please login"));
  EXPECT_FALSE(Form().isVisible());
  ExpectStoppedBeforeTheTree();
  DirClientClearFaults();
  EndProgram();
  EXPECT_EQ(DirClientCallCount("DirContextFree"), 1);  // the context was made, so it is freed
}

TEST_F(StartUpTest, ContextThatCannotBeMadeClosesTheWindowSilently) {
  UseDemoTree();
  // The first DirContextCreate call is made to fail with -1. The window then closes with no
  // message at all.
  DirClientInjectFault("DirContextCreate", 1, -1);
  ShowAndStart();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_FALSE(Form().isVisible());
}

TEST_F(StartUpTest, DataFolderThatCannotBeSetStopsWithTheWindowOpen) {
  UseDemoTree();
  // The program folder lies on the mapped volume, and Tarnel.ini names no data folder.
  dirclient::MapVolume(ClientHome(), "FS1", "DATA", "CORP");
  ShowAndStart();
  EXPECT_THAT(messages.Texts("message"),
              ElementsAre("Program is installed on a Netware volume, set [netware] section!"));
  EXPECT_TRUE(Form().isVisible());
  ExpectStoppedBeforeTheTree();
  EXPECT_TRUE(Form().windowTitle().startsWith("Tarnel v1.03 - "));
  // The caption carries no tree name, since the start-up stopped before the tree was chosen.
  EXPECT_FALSE(Form().windowTitle().contains("CORP"));
}

TEST_F(StartUpTest, MissingMappingsIsShownAndStopsWithTheWindowOpen) {
  UseDemoTree();
  // Without mappings.dat the start-up has already chosen the tree and loaded the icons, but it
  // stops before the settings.
  fs::remove(ProgramDir() + "mappings.dat");
  ShowAndStart();
  ASSERT_EQ(messages.Texts("error").size(), 1u) << messages.Dump();
  EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("mappings.dat"));
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_TRUE(program->cForm->FIconsLoaded);
  EXPECT_EQ(program->state.QueryAttrIndex, -1);  // the settings were not read
}

// A FIFO would block the start-up's read for good, a device never end it:
// either is refused unread, reported as a file that cannot be read is.
TEST_F(StartUpTest, SettingsOrMappingsThatAreNoFileAreShownAndStopWithTheWindowOpen) {
  UseDemoTree();
  // Three cases: a FIFO as Tarnel.ini, a FIFO as mappings.dat, and a link to /dev/zero as
  // mappings.dat.
  const std::pair<const char*, std::string> specials[] = {
      {"Tarnel.ini", "fifo"}, {"mappings.dat", "fifo"}, {"mappings.dat", "/dev/zero"}};
  for (const auto& [name, kind] : specials) {
    const std::string path = ProgramDir() + name;
    // The real file is kept aside and put back after each case, so every case starts from the demo
    // folder with only one file changed.
    fs::copy_file(path, path + ".keep", fs::copy_options::overwrite_existing);
    fs::remove(path);
    if (kind == "fifo")
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_symlink(kind, path);
    messages.events.clear();
    ShowAndStart();
    ASSERT_EQ(messages.Texts("error").size(), 1u) << name << " " << kind << ": " << messages.Dump();
    EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr(path)) << kind;
    EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("not a regular file")) << kind;
    EXPECT_TRUE(Form().isVisible()) << name;
    // The program is ended before the file is restored, so the next case's ShowAndStart makes a
    // fresh program.
    EndProgram();
    fs::remove(path);
    fs::rename(path + ".keep", path);
  }
}

TEST_F(StartUpTest, TarnelNewIsMergedIntoTheProgramFoldersSettings) {
  UseDemoTree();
  {
    std::ofstream extra(ProgramDir() + "Tarnel.new");
    // Tarnel.new adds q3=Title under [SYSTEM]. After the merge the file is gone and Title is the
    // third query attribute.
    extra << "[SYSTEM]\nq3=Title\n";
  }
  ShowAndStart();
  EXPECT_FALSE(fs::exists(ProgramDir() + "Tarnel.new"));
  EXPECT_THAT(program->state.QueryAttrList.Texts(), ElementsAre("L", "Description", "Title"));
}

// The merge writes Tarnel.ini beside itself, under "Tarnel.ini.tmp-<pid>-<n>"
// with n from 1 on: links planted at the first of those names are never
// written through, dangling or not.
TEST_F(StartUpTest, TheMergeWritesNoFileThroughALinkBesideTarnelIni) {
  UseDemoTree();
  const std::string target = ClientHome() + "/elsewhere.txt";
  // The names are built from this process's id, matching the temporary names the merge uses beside
  // Tarnel.ini.
  const std::string stem = ProgramDir() + "Tarnel.ini.tmp-" + std::to_string(getpid()) + "-";
  for (bool dangling : {false, true}) {
    fs::remove(target);
    if (!dangling) std::ofstream(target) << "keep me\n";
    for (const std::string& link : {stem + "1", stem + "2"}) {
      fs::remove(link);
      fs::create_symlink(target, link);
    }
    std::ofstream(ProgramDir() + "Tarnel.new") << "[SYSTEM]\nq3=Title\n";
    ShowAndStart();
    EXPECT_THAT(program->state.QueryAttrList.Texts(), ElementsAre("L", "Description", "Title")) << dangling;
    EXPECT_TRUE(fs::is_symlink(stem + "1") && fs::is_symlink(stem + "2")) << dangling;
    // In the dangling round the link's target must not be created; in the other round it must
    // still hold "keep me\n".
    EXPECT_EQ(fs::exists(target), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadText(target), "keep me\n");
    }
    EXPECT_FALSE(fs::is_symlink(ProgramDir() + "Tarnel.ini"));
    EndProgram();
    // Tarnel.ini is restored from the demo copy after each round, so the second round merges
    // Tarnel.new into the original settings again.
    fs::copy_file(TARNEL_SOURCE_DIR "/demo/Tarnel.ini", ProgramDir() + "Tarnel.ini",
                  fs::copy_options::overwrite_existing);
  }
}

// A Tarnel.ini that its user may write but not read reads as empty: the
// merge of Tarnel.new must not replace it with Tarnel.new's keys alone. The
// start-up stops with the error, and both files stay as they were.
TEST_F(StartUpTest, AnUnreadableTarnelIniIsNotReplacedByTheMerge) {
  UseDemoTree();
  const std::string ini = ProgramDir() + "Tarnel.ini";
  const std::string before = ReadText(ini);
  std::ofstream(ProgramDir() + "Tarnel.new") << "[SYSTEM]\nq3=Title\n";
  fs::permissions(ini, fs::perms::owner_write);
  {
    const PermissionBits bits;
    if (!bits.Bind()) GTEST_SKIP() << "the permission bits cannot be made to bind this test";
    ShowAndStart();
  }
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(messages.Texts("error").size(), 1u) << messages.Dump();
  EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("cannot write " + ini));
  EXPECT_THAT(messages.Texts("error")[0], testing::HasSubstr("Permission denied"));
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(ReadText(ini), before);
  EXPECT_EQ(ReadText(ProgramDir() + "Tarnel.new"), "[SYSTEM]\nq3=Title\n");
  EXPECT_EQ(program->state.TreeName, "");  // stopped at the merge
}

TEST_F(StartUpTest, ShowingAgainAfterTheStartUpStartsNothing) {
  UseDemoTree();
  ShowAndStart();
  Form().hide();
  Form().show();
  // Hiding and showing the window again leaves the "start" timer inactive, so the start-up runs
  // only once.
  EXPECT_FALSE(Form().findChild<QTimer*>("start")->isActive());
}

TEST_F(StartUpTest, ExitClosesAndTheShutDownFreesTheContext) {
  UseDemoTree();
  ShowAndStart();
  // exitexitClick only hides the window. The context made at start-up is freed later, by
  // EndProgram, exactly once.
  Form().exitexitClick();
  EXPECT_FALSE(Form().isVisible());
  DirClientClearFaults();
  EndProgram();
  EXPECT_EQ(DirClientCallCount("DirContextFree"), 1);
}

// ---- a damaged client home ----------------------------------------------------------------

// A file of the home made unusable after the tree was made and logged in to.
enum class Damage { Zeroed, Truncated, Emptied };

// Each row names a client-home file and how it is damaged, the reason expected after "is damaged:
// ", and whether the start-up ends the whole program.
struct DamagedFile {
  const char* what;
  const char* file;  // in the client home
  Damage damage;
  const char* reason;  // SQLite's words, or the library's
  bool programEnds;    // the start-up ends the program (else it closes the window)
};

// gtest prints only the row's name when a case fails.
void PrintTo(const DamagedFile& d, std::ostream* os) { *os << d.what; }

class DamagedHomeStartUpTest : public StartUpTest, public testing::WithParamInterface<DamagedFile> {
 protected:
  void DamageFile(const std::string& path, Damage damage) {
    // The library lets go of the stores, so that all of them is in the files.
    ClientCallsTerm(nullptr);
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Zeroed keeps the size with every byte zero, Truncated keeps the first half (8192 bytes
    // become 4096), and Emptied leaves no bytes.
    if (damage == Damage::Zeroed) bytes.assign(bytes.size(), '\0');
    if (damage == Damage::Truncated) bytes.resize(bytes.size() / 2);
    if (damage == Damage::Emptied) bytes.clear();
    // Writing with trunc makes the file exactly the damaged bytes, with nothing of the old length
    // left.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_P(DamagedHomeStartUpTest, TheStartUpSaysTheStoreIsDamagedAndEndsThere) {
  const DamagedFile d = GetParam();
  UseDemoTree();
  const std::string path = ClientHome() + "/" + d.file;
  DamageFile(path, d.damage);
  ShowAndStart();
  EXPECT_THAT(messages.Texts("error"),
              ElementsAre("Netware error -704 (0xFFFFFD40)\nthe store " + path + " is damaged: " + d.reason))
      << messages.Dump();
  EXPECT_THAT(messages.Texts("message"), IsEmpty());
  EXPECT_FALSE(Form().isVisible());
  // The corp.tree rows only close the window, while the workstation.db row ends the program.
  EXPECT_EQ(program->Ended(), d.programEnds);
  ExpectStoppedBeforeTheTree();
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHomeStartUpTest,
    testing::Values(DamagedFile{"ZeroedTree", "corp.tree", Damage::Zeroed,
                                "file is not a database (dirclient check corp tells more)", false},
                    DamagedFile{"TruncatedTree", "corp.tree", Damage::Truncated,
                                "database disk image is malformed (dirclient check corp tells more)", false},
                    DamagedFile{"EmptyTree", "corp.tree", Damage::Emptied,
                                "the file is empty (dirclient check corp tells more)", false},
                    DamagedFile{"ZeroedWorkstation", "workstation.db", Damage::Zeroed,
                                "file is not a database", true}),
    [](const testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.what); });

// ---- the caption --------------------------------------------------------------------------

class CaptionTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // No tree is used. The caption tests set TreeName and call UpdateCaption themselves.
    ASSERT_TRUE(MakeProgram());
  }
  TForm1& Form() { return *program->Form1; }
  /// The count of blanks the layout must give: the smallest n whose n + 1
  /// blanks, measured in the window's font and scaled, reach the room left.
  int ExpectedBlanks(double wf, int margin, double bf, const QString& left) {
    QFontMetrics m(Form().font());
    int avail = Form().frameGeometry().width() - margin - static_cast<int>(m.horizontalAdvance(left) * wf) -
                static_cast<int>(m.horizontalAdvance(kNotice) * wf);
    int n = 0;
    while (static_cast<int>(m.horizontalAdvance(QString(n + 1, ' ')) * bf) < avail) ++n;
    // The count is capped so the caption stays within 255 characters. For example, "Tarnel v1.03 -
    // CORP" (19) plus the notice (25) allows at most 211 blanks. If one blank is 4 px wide with bf
    // 1.0 and avail is 10, the loop stops at n = 2, because 3 blanks reach 12.
    return std::min(n, 255 - static_cast<int>(left.size() + kNotice.size()));
  }
  int BlanksInCaption(const QString& left) {
    QString caption = Form().windowTitle();
    EXPECT_TRUE(caption.startsWith(left)) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(kNotice)) << caption.toStdString();
    // middle is what lies between the left text and the notice, and it must hold blanks only.
    QString middle = caption.mid(left.size(), caption.size() - left.size() - kNotice.size());
    EXPECT_EQ(middle.trimmed(), "") << caption.toStdString();
    return static_cast<int>(middle.size());
  }
};

TEST_F(CaptionTest, BeforeTheStartUpTheTreeNameIsEmpty) {
  Form().resize(604, 634);
  Form().UpdateCaption();
  // With no tree name yet, a 604-pixel window still leaves room for some blanks.
  EXPECT_GT(BlanksInCaption("Tarnel v1.03 - "), 0);
}

struct CodeRow {
  int code;
  double wf;
  int margin;
  double bf;
};

class CaptionCodeTest : public CaptionTest, public testing::WithParamInterface<CodeRow> {};

TEST_P(CaptionCodeTest, TheVersionCodeChoosesFactorsAndMargin) {
  const CodeRow row = GetParam();
  // VersionCode is replaced by a lambda so each row forces its own code.
  Form().VersionCode = [row] { return row.code; };
  program->state.TreeName = "CORP";
  // Two widths check that the count follows the window's width, not only the code.
  for (int width : {604, 900}) {
    Form().resize(width, 634);
    Form().UpdateCaption();
    EXPECT_EQ(BlanksInCaption("Tarnel v1.03 - CORP"),
              ExpectedBlanks(row.wf, row.margin, row.bf, "Tarnel v1.03 - CORP"))
        << "code " << row.code << ", width " << width;
  }
}

// Only code 201 takes 1.4, 80 and 1.4. Its neighbours 200 and 202, and 1, 2 and 299, all take 1.1,
// 110 and 1.0.
INSTANTIATE_TEST_SUITE_P(Codes, CaptionCodeTest,
                         testing::Values(CodeRow{201, 1.4, 80, 1.4}, CodeRow{1, 1.1, 110, 1.0},
                                         CodeRow{2, 1.1, 110, 1.0}, CodeRow{200, 1.1, 110, 1.0},
                                         CodeRow{202, 1.1, 110, 1.0}, CodeRow{299, 1.1, 110, 1.0}),
                         CaseNamedBy(&CodeRow::code));

TEST_F(CaptionTest, TheTwoRowsGiveDifferentCaptions) {
  program->state.TreeName = "CORP";
  Form().resize(604, 634);
  Form().VersionCode = [] { return 201; };
  Form().UpdateCaption();
  QString with201 = Form().windowTitle();
  Form().VersionCode = [] { return 299; };
  Form().UpdateCaption();
  // At the same width, codes 201 and 299 must lay out different captions.
  EXPECT_NE(Form().windowTitle(), with201);
}

TEST_F(CaptionTest, NarrowWindowPutsTheTextsSideBySide) {
  Form().resize(150, 634);
  Form().UpdateCaption();
  // At 150 pixels there is no room, so there are no blanks and the notice follows the left text
  // directly.
  EXPECT_EQ(Form().windowTitle(), "Tarnel v1.03 - " + kNotice);
}

TEST_F(CaptionTest, TreeNameThatLeavesNoRoomGetsNoBlanksHoweverWide) {
  // The left text is 255 characters (15 + 240), which with the 25-character notice is already past
  // 255, so no blanks are added even at 4000 pixels.
  program->state.TreeName = std::string(240, 'T');
  Form().resize(4000, 634);
  Form().UpdateCaption();
  EXPECT_EQ(Form().windowTitle(), "Tarnel v1.03 - " + QString(240, 'T') + kNotice);
}

TEST_F(CaptionTest, ResizingLaysTheCaptionOutAgain) {
  program->state.TreeName = "CORP";
  // The window is shown, so each resize lays the caption out again with no call to UpdateCaption.
  Form().show();
  Form().resize(604, 634);
  int narrow = BlanksInCaption("Tarnel v1.03 - CORP");
  Form().resize(900, 634);
  int wide = BlanksInCaption("Tarnel v1.03 - CORP");
  EXPECT_GT(wide, narrow);
}
