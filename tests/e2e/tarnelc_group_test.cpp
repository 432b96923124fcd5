// One group per run: the stored queries in Sync and Add mode, the lists, the
// test run, the show-query output and the "/f" options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/TarnelcFixture.h"

namespace {

using Lines = std::vector<std::string>;
using ::testing::Contains;
using ::testing::Not;

const std::string kAnna = "anna.Sales.CORP", kBob = "bob.Sales.CORP", kCarl = "carl.Sales.CORP",
                  kDora = "dora.Sales.CORP", kErik = "erik.Eng.CORP", kFay = "fay.Eng.CORP";

class TarnelcGroupTest : public TarnelcTest {
 protected:
  /// Every object a run may touch, as the admin API shows it.
  Lines Everything() {
    Lines all;
    for (const char* name :
         {"SalesManagers.CORP", "AllManagers.CORP", "Listed.CORP", "TwoQueries.CORP", "NoQuery.CORP",
          "BadQuery.CORP", "LostContext.CORP", "ExGroup.CORP", "InGroup.CORP"}) {
      Lines s = Snapshot(name);
      all.insert(all.end(), s.begin(), s.end());
    }
    for (const std::string& user : {kAnna, kBob, kCarl, kDora, kErik, kFay}) {
      Lines s = Snapshot(user);
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  }
};

TEST_F(TarnelcGroupTest, SyncModeAddsFoundAndRemovesUnfoundMembersOnAllThreeSides) {
  ChildResult r = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Ok   " + kAnna, "   Add   " + kBob, "   Rem   " + kCarl}));
  EXPECT_TRUE(r.err.empty());

  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{kAnna, kBob}));
  // Their other groups' back links come from the import and stay.
  EXPECT_THAT(Values(kBob, "Group Membership"), Contains("SalesManagers.CORP"));
  EXPECT_THAT(Values(kBob, "Security Equals"), Contains("SalesManagers.CORP"));
  EXPECT_THAT(Values(kCarl, "Group Membership"), Not(Contains("SalesManagers.CORP")));
  EXPECT_THAT(Values(kCarl, "Security Equals"), Not(Contains("SalesManagers.CORP")));
}

TEST_F(TarnelcGroupTest, AddModeKeepsPresentMembersTheQueriesDoNotFind) {
  ChildResult r = Run({"/V", "AllManagers.CORP"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            WithBanner({"   Ok   " + kAnna, "   Add   " + kBob, "   Ok   " + kCarl, "   Add   " + kErik}));
  EXPECT_EQ(Values("AllManagers.CORP", "Member"), (Lines{kAnna, kBob, kCarl, kErik}));
  EXPECT_EQ(Values(kErik, "Group Membership"), (Lines{"AllManagers.CORP"}));
}

TEST_F(TarnelcGroupTest, WithoutVerboseNothingIsWrittenPerEntry) {
  ChildResult r = Run({"SalesManagers.CORP"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({}));
  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{kAnna, kBob}));
}

TEST_F(TarnelcGroupTest, StoredIncludeAndExcludeListsAreApplied) {
  // s:6 is Sync with both lists: bob is found but excluded, carl is not found
  // but always included, dora is always included but neither found nor a
  // member, so she is listed and not added.
  ChildResult r = Run({"Listed.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Add   " + kAnna, "   Excl  " + kBob, "   Incl  " + kCarl, "   Ok   " + kDora,
                               "   Add   " + kErik, "   Rem   " + kFay}));
  EXPECT_EQ(Values("Listed.CORP", "Member"), (Lines{kAnna, kCarl, kErik}));
  EXPECT_THAT(Values(kBob, "Group Membership"), Not(Contains("Listed.CORP")));
  EXPECT_THAT(Values(kDora, "Group Membership"), Not(Contains("Listed.CORP")));
  EXPECT_THAT(Values(kFay, "Security Equals"), Not(Contains("Listed.CORP")));
}

TEST_F(TarnelcGroupTest, TwoQueriesAreMergedWithoutDuplicates) {
  // carl is found by both queries and listed once.
  ChildResult r = Run({"TwoQueries.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Add   " + kCarl, "   Add   " + kDora, "   Add   " + kFay}));
}

TEST_F(TarnelcGroupTest, SecondRunChangesNothing) {
  ASSERT_EQ(Run({"Listed.CORP"}).exitCode, 0);
  const Lines after = Everything();
  ChildResult r = Run({"Listed.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  // Included and excluded entries are applied again; everything else is Ok.
  EXPECT_EQ(r.out, WithBanner({"   Ok   " + kAnna, "   Excl  " + kBob, "   Incl  " + kCarl, "   Ok   " + kDora,
                               "   Ok   " + kErik}));
  EXPECT_EQ(Everything(), after);
}

TEST_F(TarnelcGroupTest, TestRunListsEveryEntryAndChangesNothing) {
  const Lines before = Everything();
  ChildResult r = Run({"/t", "SalesManagers.CORP"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Ok   " + kAnna, "   Add   " + kBob, "   Rem   " + kCarl, "",
                               "Test run, no updates done!"}));
  EXPECT_EQ(Everything(), before);
}

TEST_F(TarnelcGroupTest, ShowQueryPrintsEachQueryAndAnEmptyLine) {
  ChildResult r = Run({"TwoQueries.CORP", "/sq"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"ldap:///ou=sales.o=corp??one?(title=Clerk)",
                               "ldap:///ou=eng.o=corp??sub?(|(title=Engineer)(title=Clerk))", ""}));
}

TEST_F(TarnelcGroupTest, InvalidQueryIsReportedAndTheGroupStaysUnchanged) {
  struct Case {
    std::vector<std::string> args;
    Lines out;
  };
  const Case cases[] = {
      {{"BadQuery.CORP", "/sq", "/v"}, {"ldap:///??sub?(cn=*)", "Query 1 not valid", ""}},
      {{"NoQuery.CORP", "/v"}, {"Query 1 not valid"}},
      // An empty "/f" value is no query at all.
      {{"SalesManagers.CORP", "/f=", "/v"}, {"Query 1 not valid"}},
      {{"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(title=Manager);;", "/v"}, {"Query 2 not valid"}},
      {{"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(nosuch=1)", "/v"}, {"Unknown attribute: nosuch"}},
      // Mapped, but unknown to the directory.
      {{"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(ghost=1)", "/v"}, {"No Such Attribute is unknown attribute"}},
  };
  const Lines before = Everything();
  for (const Case& c : cases) {
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0];
    EXPECT_EQ(r.out, WithBanner(c.out)) << c.args[0];
  }
  EXPECT_EQ(Everything(), before);
}

// A search that fails finds nobody only in appearance: in Sync mode the run
// would remove every member. It is reported, and the group stays as it was.
TEST_F(TarnelcGroupTest, FailedSearchIsReportedAndLeavesTheGroupUnchanged) {
  // Written short, sent long: each "(p=abc)" carries the attribute's full name.
  WriteProgramFile("mappings.dat", "ghost=No Such Attribute\np=Physical Delivery Office Name\n");
  std::string tooLarge = "/f=ldap:///o=corp??sub?(|";
  for (int i = 0; i < 1020; ++i) tooLarge += "(p=abc)";
  tooLarge += ")";
  struct Case {
    std::vector<std::string> args;
    Lines out;
  };
  const Case cases[] = {
      // The parser only warns of the presence test (in the console's own
      // words); the directory then refuses the search.
      {{"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(|(ghost=*)(cn=bob))", "/v"},
       {"UNknown attribute", "Netware error -608 (0xFFFFFDA0)"}},
      {{"LostContext.CORP", "/v"}, {"Netware error -601 (0xFFFFFDA7)"}},
      {{"SalesManagers.CORP", "/f=ldap:///ou=gone.o=corp??sub?(title=Manager)", "/v"},
       {"Netware error -601 (0xFFFFFDA7)"}},
      {{"SalesManagers.CORP", tooLarge, "/v"}, {"Netware error -649 (0xFFFFFD77)"}},
  };
  const Lines before = Everything();
  for (const Case& c : cases) {
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[1].substr(0, 60);
    EXPECT_EQ(r.out, WithBanner(c.out)) << c.args[1].substr(0, 60);
    EXPECT_TRUE(r.err.empty()) << r.err[0];
  }
  EXPECT_EQ(Everything(), before);
}

TEST_F(TarnelcGroupTest, HundredsOfOperandsInOneGroupFindTheirUsers) {
  // 300 operands, two of which name users; the rest name nobody.
  std::string filter = "/f=ldap:///o=corp??sub?(|";
  for (int i = 0; i < 298; ++i) filter += "(cn=nobody" + std::to_string(i) + ")";
  filter += "(cn=bob)(cn=fay))";
  ChildResult r = Run({"SalesManagers.CORP", filter, "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            WithBanner({"   Rem   " + kAnna, "   Add   " + kBob, "   Rem   " + kCarl, "   Add   " + kFay}));
  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{kBob, kFay}));
}

TEST_F(TarnelcGroupTest, FilterOptionTakesListsFromTheNamedGroups) {
  // The stored s:0 (Sync) of SalesManagers plays no part: "/a" gives Add mode,
  // ExGroup's member bob is excluded and InGroup's member carl included.
  ChildResult r = Run({"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(title=Manager)", "/a", "/e=ExGroup.CORP",
                       "/i=InGroup.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            WithBanner({"   Ok   " + kAnna, "   Excl  " + kBob, "   Incl  " + kCarl, "   Add   " + kErik}));
  EXPECT_EQ(Values("SalesManagers.CORP", "Member"), (Lines{kAnna, kCarl, kErik}));
}

TEST_F(TarnelcGroupTest, FilterOptionWithoutListsIgnoresTheStoredOnes) {
  ChildResult r = Run({"Listed.CORP", "/f=ldap:///ou=sales.o=corp??sub?(title=Manager)", "/t"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Add   " + kAnna, "   Add   " + kBob, "   Rem   " + kCarl, "   Rem   " + kFay,
                               "", "Test run, no updates done!"}));
}

TEST_F(TarnelcGroupTest, FilterOptionRunsEachQueryOfTheList) {
  ChildResult r = Run({"TwoQueries.CORP", "/t", "/sq",
                       "/f=ldap:///ou=eng.o=corp??one?(title=Manager);ldap:///o=corp??sub?(cn=dora)"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"ldap:///ou=eng.o=corp??one?(title=Manager)", "ldap:///o=corp??sub?(cn=dora)", "",
                               "   Add   " + kDora, "   Add   " + kErik, "", "Test run, no updates done!"}));
}

TEST_F(TarnelcGroupTest, MissingGroupIsReported) {
  ChildResult r = Run({"Nobody.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Object not found!"}));
}

}  // namespace
