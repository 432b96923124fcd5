// Group files: "@" and a file of group names, one per line.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/TarnelcFixture.h"

namespace {

using Lines = std::vector<std::string>;

class TarnelcFileTest : public TarnelcTest {};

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
