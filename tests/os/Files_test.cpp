#include "platform/os/Files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/os/CopyBeforeSave.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PermissionBits.h"
#include "tests/support/Watchdog.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarnel-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string PathOf(const std::string& name) const { return JoinPath(dir_, name); }
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir_;
};

struct LinesCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

class ReadTextLinesTest : public FilesTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(ReadTextLinesTest, SplitsAtEveryLineEnd) {
  const std::string path = Write("t.txt", GetParam().content);
  EXPECT_EQ(ReadTextLines(path), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextLinesTest,
    ::testing::Values(LinesCase{"empty", "", {}}, LinesCase{"crlf", "a=b\r\nc=d\r\n", {"a=b", "c=d"}},
                      LinesCase{"lf", "a\nb\n", {"a", "b"}}, LinesCase{"cr", "a\rb\r", {"a", "b"}},
                      LinesCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      LinesCase{"noFinalEnd", "a\nb", {"a", "b"}},
                      LinesCase{"emptyLinesKept", "\n\na\n\n", {"", "", "a", ""}},
                      LinesCase{"crcrIsTwoLines", "a\r\rb", {"a", "", "b"}},
                      LinesCase{"nulEndsText", std::string("a\nb\0c\nd\n", 8), {"a", "b"}},
                      LinesCase{"blanksKept", " cn = CN \n", {" cn = CN "}},
                      // A Windows editor's UTF-8 mark is no part of the first line; elsewhere it is text.
                      LinesCase{"byteOrderMark",
                                "\xEF\xBB\xBF"
                                "a\r\nb\r\n",
                                {"a", "b"}},
                      LinesCase{"byteOrderMarkAlone", "\xEF\xBB\xBF", {}},
                      LinesCase{"byteOrderMarkOnALaterLine",
                                "a\n\xEF\xBB\xBF"
                                "b\n",
                                {"a",
                                 "\xEF\xBB\xBF"
                                 "b"}},
                      LinesCase{"byteOrderMarkTwice",
                                "\xEF\xBB\xBF\xEF\xBB\xBF"
                                "a",
                                {"\xEF\xBB\xBF"
                                 "a"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FilesTest, ReadTextLinesOfAMissingFileNamesIt) {
  const std::string path = PathOf("mappings.dat");
  try {
    ReadTextLines(path);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// A file that opens but cannot be read, and a folder, are no empty files:
// each one's error names the file and says what is wrong.
TEST_F(FilesTest, ReadTextLinesOfAnUnreadableFileOrAFolderSaysWhy) {
  struct Case {
    std::string path;
    const char* why;
  };
  std::vector<Case> cases = {{dir_, "It is a folder, not a file"}};
  // Our own memory from address 0: the open succeeds, the read fails.
  if (FileExists("/proc/self/mem")) cases.push_back({"/proc/self/mem", std::strerror(EIO)});
  for (const Case& c : cases) {
    try {
      ReadTextLines(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const FileError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("\"" + c.path + "\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
  }
}

// A FIFO would block the read for good, a device never end it: neither is
// opened, and a link is judged by what it points to.
TEST_F(FilesTest, OnlyARegularFileIsRead) {
  const Watchdog watchdog(60);
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, PathOf("link-to-fifo"));
  fs::create_symlink("/dev/zero", PathOf("link-to-zero"));
  const std::string file = Write("file.txt", "a\n");
  fs::create_symlink(file, PathOf("link-to-file"));
  for (const std::string& path : {fifo, PathOf("link-to-fifo"), PathOf("link-to-zero"),
                                  std::string("/dev/zero"), std::string("/dev/null"), dir_}) {
    EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_THROW(RefuseNonRegularFile(path), NotAFileError) << path;
    try {
      ReadTextLines(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const NotAFileError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
    }
  }
  for (const std::string& path : {file, PathOf("link-to-file"), PathOf("missing")})
    EXPECT_NO_THROW(RefuseNonRegularFile(path)) << path;
  EXPECT_EQ(ReadTextLines(PathOf("link-to-file")), std::vector<std::string>{"a"});
}

struct NulCase {
  const char* name;
  std::string content;
  std::string line;  // "" when the file is plain text
};

class ReadPlainTextLinesTest : public FilesTest, public ::testing::WithParamInterface<NulCase> {};

// A NUL byte is bad input in a plain text file, not its end: a UTF-16 file
// would otherwise pass for one short line.
TEST_P(ReadPlainTextLinesTest, ANulByteIsReportedWithItsLine) {
  const std::string path = Write("groups.txt", GetParam().content);
  if (GetParam().line.empty()) {
    EXPECT_EQ(ReadPlainTextLines(path), ReadTextLines(path));
    return;
  }
  try {
    ReadPlainTextLines(path);
    FAIL() << "no error";
  } catch (const FileError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Line " + GetParam().line + " holds a NUL byte"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadPlainTextLinesTest,
                         ::testing::Values(NulCase{"plain", "a\r\nb\rc\n", ""},
                                           NulCase{"first", std::string("\0a\n", 3), "1"},
                                           NulCase{"utf16", std::string("a\0b\0\n\0", 6), "1"},
                                           NulCase{"utf8WithMark",
                                                   "\xEF\xBB\xBF"
                                                   "a\nb\n",
                                                   ""},
                                           NulCase{"utf16WithMark",
                                                   std::string("\xFF\xFE"
                                                               "a\0\n\0",
                                                               6),
                                                   "1"},
                                           NulCase{"third", std::string("a\r\n\rb\0", 6), "3"},
                                           NulCase{"afterLastEnd", std::string("a\nb\n\0", 5), "3"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FilesTest, ReadTextLinesKeepsAVeryLongLineWhole) {
  const std::string longLine(1 << 20, 'x');
  const std::string path = Write("long.txt", longLine + "\nend");
  const auto lines = ReadTextLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longLine);
}

TEST_F(FilesTest, CopyFileCopiesLineByLine) {
  const std::string from = Write("Tarnel.ini", "[TREES]\r\nCORP=o=corp\r\n[SYSTEM]\rexclude=See Also");
  const std::string to = PathOf("copy.ini");
  CopyFile(from, to);
  EXPECT_EQ(ReadTextLines(to), ReadTextLines(from));
}

TEST_F(FilesTest, CopyFileFailuresNameTheFile) {
  EXPECT_THROW(CopyFile(PathOf("missing.ini"), PathOf("to.ini")), FileError);
  EXPECT_FALSE(FileExists(PathOf("to.ini")));
  const std::string from = Write("Tarnel.ini", "a\n");
  const std::string to = PathOf("no/such/folder/Tarnel.ini");
  try {
    CopyFile(from, to);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(to), std::string::npos) << e.what();
  }
}

TEST_F(FilesTest, CopyFileReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  const std::string from = Write("Tarnel.ini", "[SYSTEM]\nexclude=See Also\n");
  const std::string elsewhere = PathOf("elsewhere.ini");
  for (bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    if (!dangling) Write("elsewhere.ini", "kept\n");
    const std::string to = PathOf("copy.ini");
    fs::remove(to);
    fs::create_symlink(elsewhere, to);
    CopyFile(from, to);
    EXPECT_FALSE(fs::is_symlink(to));
    EXPECT_EQ(ReadTextLines(to), ReadTextLines(from));
    EXPECT_EQ(FileExists(elsewhere), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadTextLines(elsewhere), (std::vector<std::string>{"kept"}));
    }
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tarnel.ini", "copy.ini", "elsewhere.ini"}));  // no file left beside
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save that fails part-way, beside the file or (in a folder that takes no
// new file) in it, leaves the old file as it was and nothing beside it.
TEST_F(FilesTest, AFailedSaveLeavesTheOldFileWholeAndNothingBesideIt) {
  const std::string old = "[SYSTEM]\n";
  for (const bool closedFolder : {false, true}) {
    SCOPED_TRACE(closedFolder ? "in place" : "beside");
    const std::string path = Write("Tarnel.ini", old);
    ASSERT_EQ(chmod(dir_.c_str(), closedFolder ? 0555 : 0755), 0);
    {
      const PermissionBits bits;
      const FileSizeLimit limit(old.size() + 2);
      EXPECT_THROW(ReplaceFile(path, old + "include=Owner\n"), FileError);
    }
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(ReadFileText(path), old);
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"Tarnel.ini"});
  }
}

// Ended at any point of a save, the file holds the old content or the new
// one, whole, with its mode; a termination signal waits for the save's end
// and so leaves nothing beside it, SIGKILL may leave the new file unnamed.
// In memory, where no sync waits for a disk, most of a save is its writes,
// and most signals land in them.
TEST_F(FilesTest, ASaveEndedAtAnyPointLeavesTheOldOrTheNewFileWhole) {
  const Watchdog watchdog(120);
  if (DirectoryExists("/dev/shm")) {
    std::string inMemory = "/dev/shm/tarnel-kill-XXXXXX";
    ASSERT_NE(mkdtemp(inMemory.data()), nullptr);
    fs::remove_all(dir_);
    dir_ = inMemory;  // removed at the end as any test's folder is
  }
  const std::string path = PathOf("Tarnel.ini");
  const std::string texts[] = {std::string(3000000, 'a') + "\n",
                               "[SYSTEM]\n" + std::string(2000000, 'b') + "\n"};
  std::ofstream(path, std::ios::binary) << texts[0];
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", round " + std::to_string(round));
      const pid_t saver = fork();
      ASSERT_GE(saver, 0);
      if (saver == 0) {
        for (unsigned i = 1;; ++i) try {
            ReplaceFile(path, texts[i % 2]);
          } catch (...) {
            _exit(2);
          }
      }
      usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
      kill(saver, signal);
      int status = 0;
      ASSERT_EQ(waitpid(saver, &status, 0), saver);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed";
      const std::string now = ReadFileText(path);
      EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.size() << " bytes";
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0640u);
      if (signal != SIGKILL) {
        EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"Tarnel.ini"});
      }
    }
  }
}

// The shared settings of a group: root's file (mode 0664) in root's folder
// (2775), both of the group, saved by a member who may not give a new file
// to root. The file is written in place, keeping owner, group and mode, and
// a save ended at any point leaves the old content or the new one for the
// next read; SIGKILL may leave the copy of the old content beside it, which
// the next save starts from and removes.
TEST_F(FilesTest, AGroupMembersSaveEndedAtAnyPointKeepsTheOwnerAndTheOldOrTheNewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user and a saver of a group need root";
  const Watchdog watchdog(120);
  if (DirectoryExists("/dev/shm")) {
    std::string inMemory = "/dev/shm/tarnel-group-XXXXXX";
    ASSERT_NE(mkdtemp(inMemory.data()), nullptr);
    fs::remove_all(dir_);
    dir_ = inMemory;
  }
  const uid_t owner = 4242, member = 4245;
  const gid_t group = 4243;
  ASSERT_EQ(chown(dir_.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 02775), 0);
  const std::string path = PathOf("Tarnel.ini");
  const std::string texts[] = {std::string(300000, 'a') + "\n",
                               "[SYSTEM]\n" + std::string(200000, 'b') + "\n"};
  std::ofstream(path, std::ios::binary) << texts[0];
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  // Saves as the member, from the first text on, until killed (forever) or `saves` are done; tells
  // `started` when the first save is done, so that the kills land in saves under way.
  int started[2] = {-1, -1};
  ASSERT_EQ(pipe(started), 0);
  const auto startSaver = [&](unsigned saves) {
    const pid_t saver = fork();
    if (saver != 0) return saver;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(member) != 0) _exit(3);
    for (unsigned i = 0; saves == 0 || i < saves; ++i) {
      try {
        ReplaceFile(path, texts[i % 2]);
      } catch (...) {
        _exit(2);
      }
      if (i == 0 && write(started[1], "s", 1) != 1) _exit(4);
    }
    _exit(0);
  };
  const auto expectKept = [&](const std::string& now) {
    EXPECT_TRUE(now == texts[0] || now == texts[1]) << now.size() << " bytes";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
  };
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", round " + std::to_string(round));
      const pid_t saver = startSaver(0);
      ASSERT_GE(saver, 0);
      char done = 0;
      ASSERT_EQ(read(started[0], &done, 1), 1);
      usleep(std::uniform_int_distribution<useconds_t>(0, 5000)(random));
      kill(saver, signal);
      int status = 0;
      ASSERT_EQ(waitpid(saver, &status, 0), saver);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed: exit code " << WEXITSTATUS(status);
      expectKept(ReadSavedFileText(path));
      if (signal != SIGKILL) {
        EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"Tarnel.ini"});
      }
    }
  }
  // Whatever the last kill left, one whole save leaves the new content and no copy of the old.
  const pid_t saver = startSaver(2);
  int status = 0;
  ASSERT_EQ(waitpid(saver, &status, 0), saver);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last save failed";
  const std::string now = ReadSavedFileText(path);
  EXPECT_EQ(now, texts[1]);
  expectKept(now);
  EXPECT_FALSE(fs::exists(path + ".before-save"));
  close(started[0]);
  close(started[1]);
}

// A group file or mappings.dat is never saved in place: a copy beside it,
// even one that would stand for a settings file, is never read.
TEST_F(FilesTest, TextFilesAreReadAsTheyAreWhateverLiesBesideThem) {
  const std::string text = "SalesManagers.CORP\n", other = "Missing.CORP\n";
  struct Case {
    std::string file, copy;
  };
  const Case cases[] = {{text, CopyBeforeSaveText(other, "x\n", text)}, {"", other}};
  for (const std::string name : {"groups.txt", "mappings.dat"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " of " + std::to_string(c.file.size()) + " bytes");
      const std::string path = Write(name, c.file);
      Write(name + ".before-save", c.copy);
      ASSERT_EQ(ReadSavedFileText(path), other) << "the copy would not stand for a saved file";
      EXPECT_EQ(ReadFileText(path), c.file);
      EXPECT_EQ(ReadTextLines(path), TextLines(c.file));
      EXPECT_EQ(ReadPlainTextLines(path), TextLines(c.file));
    }
  }
}

TEST_F(FilesTest, CreateRenameDelete) {
  const std::string deep = PathOf("a/b/c/");
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectories(deep));  // existing is fine
  EXPECT_FALSE(FileExists(deep));

  const std::string file = Write("Tarnel.new", "x\n");
  EXPECT_FALSE(CreateDirectories(JoinPath(file, "sub")));  // below a file

  const std::string renamed = PathOf("Tarnel.ini");
  EXPECT_TRUE(RenameFile(file, renamed));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(FileExists(renamed));
  EXPECT_FALSE(RenameFile(file, renamed));  // gone already

  EXPECT_TRUE(DeleteFile(renamed));
  EXPECT_FALSE(DeleteFile(renamed));
}

TEST(PathText, JoinPathPutsOneSeparator) {
  EXPECT_EQ(JoinPath("/opt/tarnel", "Tarnel.ini"), "/opt/tarnel/Tarnel.ini");
  EXPECT_EQ(JoinPath("/opt/tarnel/", "Tarnel.ini"), "/opt/tarnel/Tarnel.ini");
  EXPECT_EQ(JoinPath("/opt/tarnel/", "/Tarnel.ini"), "/opt/tarnel/Tarnel.ini");
  EXPECT_EQ(JoinPath("", "Tarnel.ini"), "Tarnel.ini");
}

TEST(PathText, ChangeFileExtReplacesOnlyTheLastComponentsExtension) {
  EXPECT_EQ(ChangeFileExt("/opt/tarnel/Tarnel.ini", ".new"), "/opt/tarnel/Tarnel.new");
  EXPECT_EQ(ChangeFileExt("/opt/v1.2/Tarnel", ".new"), "/opt/v1.2/Tarnel.new");
  EXPECT_EQ(ChangeFileExt("C:\\v1.2\\Tarnel.x.ini", ".new"), "C:\\v1.2\\Tarnel.x.new");
  EXPECT_EQ(ChangeFileExt("Tarnel", ".new"), "Tarnel.new");
}

TEST(PathText, NativePathTurnsBackslashesIntoSeparators) {
  EXPECT_EQ(NativePath("\\srv\\tarnel\\", {}), "/srv/tarnel/");
  EXPECT_EQ(NativePath("/srv/tarnel/Tarnel.ini", {}), "/srv/tarnel/Tarnel.ini");
}

TEST(PathText, NativePathResolvesNetworkPathsThroughTheMapping) {
  std::string asked;
  const UncResolver resolve = [&](const std::string& p) {
    asked = p;
    return p.rfind("\\\\FS1\\DATA\\", 0) == 0 ? "/mnt/data/" + p.substr(11) : std::string();
  };
  EXPECT_EQ(NativePath("\\\\FS1\\DATA\\users\\Tarnel.ini", resolve), "/mnt/data/users\\Tarnel.ini");
  EXPECT_EQ(asked, "\\\\FS1\\DATA\\users\\Tarnel.ini");
  // Unmapped or without a mapping at all: refused, never taken as "/FS2/...".
  EXPECT_THROW(NativePath("\\\\FS2\\DATA\\x", resolve), FileError);
  EXPECT_THROW(NativePath("\\\\FS1\\DATA\\x", {}), FileError);
  EXPECT_THROW(NativePath("//FS1/DATA/x", {}), FileError);
}

}  // namespace
