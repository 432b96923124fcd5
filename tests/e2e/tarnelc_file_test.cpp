// Group files: "@" and a file of group names, one per line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/os/CopyBeforeSave.h"
#include "tests/e2e/TarnelcFixture.h"

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TarnelcFileTest : public TarnelcTest {};

constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";

TEST_F(TarnelcFileTest, ProcessesEachLineInFileOrderAndGoesOnAfterAMissingGroup) {
  WriteWorkFile("groups.txt", "TwoQueries.CORP\n\nMissing.CORP\nSalesManagers.CORP\n");
  ChildResult r = Run({"@groups.txt", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Process: TwoQueries.CORP", "   Add   carl.Sales.CORP", "   Add   dora.Sales.CORP",
                               "   Add   fay.Eng.CORP", "Process: ", "Object not found!", "Process: Missing.CORP",
                               "Object not found!", "Process: SalesManagers.CORP", "   Ok   anna.Sales.CORP",
                               "   Add   bob.Sales.CORP", "   Rem   carl.Sales.CORP"}));
  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{"anna.Sales.CORP", "bob.Sales.CORP"}));
  EXPECT_EQ(Values("TwoQueries.CORP", "Member").size(), 3u);
}

TEST_F(TarnelcFileTest, AFailedSearchSkipsItsGroupAndTheNextGroupFollows) {
  WriteWorkFile("groups.txt", "LostContext.CORP\nSalesManagers.CORP\n");
  ChildResult r = Run({"@groups.txt", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Process: LostContext.CORP", "Netware error -601 (0xFFFFFDA7)",
                               "Process: SalesManagers.CORP", "   Ok   anna.Sales.CORP",
                               "   Add   bob.Sales.CORP", "   Rem   carl.Sales.CORP"}));
  EXPECT_EQ(Values("LostContext.CORP", "Member"), Lines{"anna.Sales.CORP"});
}

TEST_F(TarnelcFileTest, AcceptsEveryLineEndAndTakesLinesUnchanged) {
  // CR LF, CR and LF; the blank after the last name is part of its line.
  WriteWorkFile("mixed.txt", "SalesManagers.CORP\r\nNoQuery.CORP\rMissing.CORP \n");
  ChildResult r = Run({"@mixed.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Process: SalesManagers.CORP", "Process: NoQuery.CORP", "Query 1 not valid",
                               "Process: Missing.CORP ", "Object not found!"}));
}

TEST_F(TarnelcFileTest, OptionsHoldForEveryGroupOfTheFile) {
  WriteWorkFile("two.txt", "SalesManagers.CORP\nAllManagers.CORP");
  ChildResult r = Run({"/T", "@two.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Process: SalesManagers.CORP", "   Ok   anna.Sales.CORP", "   Add   bob.Sales.CORP",
                               "   Rem   carl.Sales.CORP", "Process: AllManagers.CORP", "   Ok   anna.Sales.CORP",
                               "   Add   bob.Sales.CORP", "   Ok   carl.Sales.CORP", "   Add   erik.Eng.CORP", "",
                               "Test run, no updates done!"}));
  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{"anna.Sales.CORP", "carl.Sales.CORP"}));
}

TEST_F(TarnelcFileTest, GroupWithoutStoredOptionsTakesTheOptionsOfTheGroupBefore) {
  // Inherits stores a query but no "s:" value; carl is its member and owner.
  struct Case {
    std::string before;  // the group ahead of it in the file, "" for none
    Lines lines;         // its lines in a test run
  };
  const Case cases[] = {
      {"", {"   Add   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Rem   carl.Sales.CORP"}},  // 0 at start: Sync
      {"AllManagers.CORP", {"   Add   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Ok   carl.Sales.CORP"}},
      {"Listed.CORP", {"   Add   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Incl  carl.Sales.CORP"}},
      // A missing group in between loads nothing and changes nothing.
      {"Listed.CORP\nMissing.CORP",
       {"   Add   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Incl  carl.Sales.CORP"}},
  };
  for (const Case& c : cases) {
    WriteWorkFile("groups.txt", c.before.empty() ? "Inherits.CORP\n" : c.before + "\nInherits.CORP\n");
    ChildResult r = Run({"@groups.txt", "/t"});
    EXPECT_EQ(r.exitCode, 0) << c.before;
    auto at = std::find(r.out.begin(), r.out.end(), "Process: Inherits.CORP");
    ASSERT_NE(at, r.out.end()) << c.before;
    Lines expected = c.lines;
    expected.insert(expected.end(), {"", "Test run, no updates done!"});
    EXPECT_EQ(Lines(at + 1, r.out.end()), expected) << c.before;
  }
}

TEST_F(TarnelcFileTest, MissingFileProcessesNothing) {
  for (const char* arg : {"@nothere.txt", "@", "@."}) {
    ChildResult r = Run({arg, "/v"});
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_EQ(r.out, WithBanner({"File not found"})) << arg;
  }
}

// A FIFO would block the read for good, /dev/zero never end it: anything
// that is not a regular file is no group file, and it is never opened.
TEST_F(TarnelcFileTest, AFifoOrADeviceIsNoGroupFile) {
  const std::string fifo = WorkDir() + "/fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, WorkDir() + "/link.txt");
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const std::string arg : {"@fifo.txt", "@link.txt", "@fif*", "@/dev/zero", "@/dev/null"}) {
    ChildOptions bounded;
    bounded.timeout = 60s;  // a read that blocks fails the test instead of hanging it
    ChildResult r = Run({arg, "/v"}, bounded);
    EXPECT_FALSE(r.killed) << arg << " did not end";
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_EQ(r.out, WithBanner({"File not found"})) << arg;
  }
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// A NUL byte is no part of a group name: a UTF-16 or binary file ends the run
// with the line that holds it, before any group is processed.
TEST_F(TarnelcFileTest, ANulByteEndsTheRunWithItsLine) {
  struct Case {
    const char* name;
    std::string content;
    const char* line;
  };
  const Case cases[] = {
      {"secondLine", std::string("SalesManagers.CORP\nTwo\0Queries.CORP\n", 36), "Line 2 "},
      {"utf16", std::string("S\0a\0l\0e\0s\0\n\0", 12), "Line 1 "},
      {"utf16WithMark", std::string("\xFF\xFES\0a\0l\0e\0s\0\n\0", 14), "Line 1 "},
      {"afterCrLf", std::string("SalesManagers.CORP\r\n\r\n\0", 23), "Line 3 "},
  };
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const Case& c : cases) {
    const std::string path = WriteWorkFile("groups.txt", c.content);
    ChildResult r = Run({"@groups.txt", "/v"});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.out, WithBanner({})) << c.name;
    ASSERT_EQ(r.err.size(), 1u) << c.name;
    EXPECT_NE(r.err[0].find("\"groups.txt\""), std::string::npos) << c.name << ": " << r.err[0];
    EXPECT_NE(r.err[0].find(c.line), std::string::npos) << c.name << ": " << r.err[0];
    EXPECT_NE(r.err[0].find("NUL"), std::string::npos) << c.name << ": " << r.err[0];
  }
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// One file of each kind tarnelc reads, and what a run reads in it.
struct ReadFileCase {
  const char* file;  // in the work folder for the group file, else in the program folder
  std::string content;
  std::vector<std::string> args;
  Lines out;
  std::string other;  // other content of that file, for a copy beside it
};

std::vector<ReadFileCase> ReadFileCases() {
  return {
      {"groups.txt",
       "SalesManagers.CORP\n",
       {"@groups.txt", "/t"},
       {"Process: SalesManagers.CORP", "   Ok   anna.Sales.CORP", "   Add   bob.Sales.CORP",
        "   Rem   carl.Sales.CORP", "", "Test run, no updates done!"},
       "NoQuery.CORP\n"},
      {"mappings.dat",
       "job=Title\r\n",
       {"SalesManagers.CORP", "/t", "/f=ldap:///o=corp??sub?(job=Manager)"},
       {"   Ok   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Rem   carl.Sales.CORP",
        "   Add   erik.Eng.CORP", "", "Test run, no updates done!"},
       ""},
      // exclude and include swapped: bob is always in, carl and dora never.
      {"Tarnel.ini",
       "[SYSTEM]\r\nexclude=Owner\r\ninclude=See Also\r\n[CORP]\r\nAttribute=L\r\n",
       {"Listed.CORP", "/t"},
       {"   Add   anna.Sales.CORP", "   Incl  bob.Sales.CORP", "   Excl  carl.Sales.CORP",
        "   Add   erik.Eng.CORP", "   Rem   fay.Eng.CORP", "", "Test run, no updates done!"},
       "[SYSTEM]\r\nexclude=See Also\r\ninclude=Owner\r\n[CORP]\r\nAttribute=L\r\n"},
  };
}

class TarnelcReadFileTest : public TarnelcFileTest {
 protected:
  void WriteFile(const ReadFileCase& c, const std::string& name, const std::string& content) {
    if (std::string(c.file) == "groups.txt")
      WriteWorkFile(name, content);
    else
      WriteProgramFile(name, content);
  }
  void ExpectRead(const ReadFileCase& c) {
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.file;
    EXPECT_EQ(r.out, WithBanner(c.out)) << c.file;
  }
};

// A Windows editor starts a UTF-8 file with a byte-order mark: in each file
// tarnelc reads, the first line is read without it (the group found, the
// mapping and the section in force).
TEST_F(TarnelcReadFileTest, AByteOrderMarkIsNoPartOfAFilesFirstLine) {
  for (const ReadFileCase& c : ReadFileCases()) {
    WriteFile(c, c.file, std::string(kUtf8Mark) + c.content);
    ExpectRead(c);
  }
}

// A copy beside a file: beside Tarnel.ini one that a save cut off left
// before the file was edited by hand, so the edit is read; beside a group
// file and mappings.dat one that would stand for a saved file there, and is
// never read since tarnelc saves neither.
TEST_F(TarnelcReadFileTest, ACopyBesideAFileNeverHidesWhatTheFileSays) {
  for (const ReadFileCase& c : ReadFileCases()) {
    const bool settings = std::string(c.file) == "Tarnel.ini";
    WriteFile(c, c.file, c.content);
    WriteFile(c, std::string(c.file) + ".before-save",
              CopyBeforeSaveText(c.other, "x\n", settings ? c.other : c.content));
    ExpectRead(c);
  }
}

// More operands than the search filter's 4096 tokens hold: the filter is
// refused while it is built, and that ends the run before any change.
TEST_F(TarnelcFileTest, AFilterOfMoreTokensThanAFilterHoldsEndsTheRun) {
  std::string filter = "/f=ldap:///o=corp??sub?(|";
  for (int i = 0; i < 1100; ++i) filter += "(cn=nobody" + std::to_string(i) + ")";
  filter += ")";
  WriteWorkFile("groups.txt", "SalesManagers.CORP\nAllManagers.CORP\n");
  const Lines before = Snapshot("SalesManagers.CORP");
  ChildResult r = Run({"@groups.txt", filter, "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({"Process: SalesManagers.CORP"}));
  EXPECT_EQ(r.err, Lines{"Netware error -649 (0xFFFFFD77)"});
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

TEST_F(TarnelcFileTest, FileNameMayBeAPathOrAPattern) {
  const std::string path = WriteWorkFile("one group.txt", "SalesManagers.CORP\n");
  ChildResult byPath = Run({"@" + path, "/t"});
  EXPECT_EQ(byPath.exitCode, 0);
  EXPECT_EQ(byPath.out.at(3), "Process: SalesManagers.CORP");

  // A pattern passes the file test, but no file has that very name: the read
  // fails and ends the run with its message.
  ChildResult byPattern = Run({"@one*.txt", "/t"});
  EXPECT_EQ(byPattern.exitCode, 1);
  EXPECT_EQ(byPattern.out, WithBanner({}));
  ASSERT_EQ(byPattern.err.size(), 1u);
  EXPECT_NE(byPattern.err[0].find("one*.txt"), std::string::npos) << byPattern.err[0];
}

}  // namespace
