#include "platform/base/IniFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/os/Files.h"
#include "tests/support/PermissionBits.h"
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

// The file is written beside itself under "<name>.tmp-<pid>-<n>", n from 1
// on, and renamed into place: links planted at the first of those names, to
// a file or dangling, are passed over, never written through or renamed.
TEST_F(IniFileTest, AWriteLeavesLinksAtItsTemporaryNamesAndTheirTargetAlone) {
  const std::string target = (dir_ / "elsewhere.txt").string();
  const std::string stem = path_ + ".tmp-" + std::to_string(getpid()) + "-";
  const std::vector<std::string> links = {stem + "1", stem + "2"};
  for (bool dangling : {false, true}) {
    fs::remove(target);
    if (!dangling) std::ofstream(target) << "keep me\n";
    for (const std::string& link : links) {
      fs::remove(link);
      fs::create_symlink(target, link);
    }
    Write("[A]\nx=1\n");
    IniFile(path_).WriteString("A", "y", "2");
    EXPECT_EQ(Read(), "[A]\nx=1\ny=2\n") << dangling;
    EXPECT_FALSE(fs::is_symlink(path_)) << dangling;
    for (const std::string& link : links) EXPECT_TRUE(fs::is_symlink(link)) << dangling << " " << link;
    EXPECT_EQ(fs::exists(target), !dangling);
    if (!dangling) {
      std::ifstream in(target);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
    }
  }
  for (const auto& entry : fs::directory_iterator(dir_)) {  // no temporary file left behind
    const std::string name = entry.path().string();
    EXPECT_TRUE(name == path_ || name == target || name == links[0] || name == links[1]) << name;
  }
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

// ---- how a save treats the file it replaces ---------------------------------------------

struct SaveCase {
  const char* name;
  mode_t fileMode = 0644;
  mode_t folderMode = 0755;
  const char* linkTo = nullptr;   // Tarnel.ini is a link to this file ("elsewhere" lies beside it)
  bool fewFiles = false;          // read while no file may be opened
  bool owner = false;             // another user's file (needs root to set up)
  const char* failure = nullptr;  // the error's words when the save is refused
  bool saversGroup = false;       // file and folder in the saver's group, who may not give files away
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class IniFileSaveTest : public IniFileTest, public ::testing::WithParamInterface<SaveCase> {
 protected:
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    IniFileTest::TearDown();
  }
  struct stat Stat(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Reading sees the file as the user who saves does: under the file's own
// permission bits (also for root), or with no file left to open.
IniFile ReadAs(const SaveCase& c, const std::string& path) {
  if (!c.fewFiles) return IniFile(path);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  const int next = ::open("/dev/null", O_RDONLY);
  ::close(next);
  rlimit few = saved;
  few.rlim_cur = static_cast<rlim_t>(next);
  setrlimit(RLIMIT_NOFILE, &few);
  IniFile ini(path);
  setrlimit(RLIMIT_NOFILE, &saved);
  return ini;
}

// A save keeps the file's mode and owner; in a folder that takes no new file
// it writes the file itself, never a link; and a file that is there but
// could not be read stays byte for byte, the save saying why.
TEST_P(IniFileSaveTest, ASaveKeepsTheFileOrRefusesAndLeavesItWhole) {
  const SaveCase& c = GetParam();
  if (c.owner && geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
#if defined(__SANITIZE_ADDRESS__)
  if (c.fewFiles)
    GTEST_SKIP() << "the sanitizers' checks open files of their own, and fail with no file left to open";
#endif
  const std::string old = "; by hand\n[A]\nx=1\n";
  const std::string file = c.linkTo ? (dir_ / c.linkTo).string() : path_;
  if (c.linkTo && std::string(c.linkTo) != "/proc/self/mem") std::ofstream(file, std::ios::binary) << old;
  if (c.linkTo) fs::create_symlink(file, path_);
  if (!c.linkTo) Write(old);
  if (file != "/proc/self/mem") {
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
  }
  if (c.owner) {
    const gid_t group = c.saversGroup ? getegid() : 4243;
    ASSERT_EQ(::chown(file.c_str(), 4242, group), 0);
    if (c.saversGroup) {
      ASSERT_EQ(::chown(dir_.c_str(), 4242, group), 0);
    }
  }
  const std::vector<std::string> names = Names();
  const struct stat before = Stat(file);
  ASSERT_EQ(::chmod(dir_.c_str(), c.folderMode), 0);

  std::string error;
  {
    const PermissionBits bits(!c.saversGroup);
    if (!bits.Bind()) GTEST_SKIP() << "the permission bits cannot be made to bind this test";
    IniFile ini = ReadAs(c, path_);
    try {
      ini.WriteString("A", "y", "2");
    } catch (const IniWriteError& e) {
      error = e.what();
    }
  }
  fs::permissions(dir_, fs::perms::owner_all);
  const struct stat after = Stat(file);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Names(), names) << "a file was left beside or a link replaced";
  if (c.failure) {
    EXPECT_NE(error.find("cannot write " + path_), std::string::npos) << error;
    EXPECT_NE(error.find(c.failure), std::string::npos) << error;
    if (file == "/proc/self/mem") return;
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    return;
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(Read(), old + "y=2\n");
  EXPECT_FALSE(fs::is_symlink(path_));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileSaveTest,
    ::testing::Values(
        SaveCase{"Mode0640", 0640}, SaveCase{"Mode0600", 0600},
        SaveCase{"AnotherUsersFile", 0664, 0755, nullptr, false, true},
        // The shared settings of a group (README: root's file and folder, the group may write both):
        // a new file would be the saver's, so the file is written in place.
        SaveCase{"AnotherUsersFileInAFolderOfTheSaversGroup", 0664, 02775, nullptr, false, true, nullptr,
                 true},
        SaveCase{"AnotherUsersReadOnlyFileInAFolderOfTheSaversGroup", 0644, 02775, nullptr, false, true,
                 "cannot write", true},
        // Written in place: the same file keeps its mode by itself.
        SaveCase{"FolderNotWritable", 0640, 0555},
        SaveCase{"LinkInAFolderNotWritable", 0644, 0555, "elsewhere", false, false, "cannot write"},
        SaveCase{"UnreadableByItsMode", 0200, 0755, nullptr, false, false, "Permission denied"},
        SaveCase{"UnreadableInAFolderNotWritable", 0200, 0555, nullptr, false, false, "Permission denied"},
        SaveCase{"TooManyOpenFiles", 0644, 0755, nullptr, true, false, "Too many open files"},
        SaveCase{"ReadError", 0644, 0755, "/proc/self/mem", false, false, "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, UnwritableFileRaises) {
  IniFile ini((dir_ / "no-such-folder" / "Tarnel.ini").string());
  EXPECT_THROW(ini.WriteString("A", "x", "1"), IniWriteError);
}

}  // namespace
