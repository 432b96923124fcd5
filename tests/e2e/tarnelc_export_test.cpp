// tarnelc on a directory brought in from a server's export: the export is
// imported as it is, the administrator of the export logs in with the
// password hash of the export, stores a query on one of its groups, and the
// run keeps the members in step on all three sides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/ServerExport.h"

namespace {

using Lines = std::vector<std::string>;
using ::testing::Contains;
using ::testing::Not;

const std::string kGroup = "developers.Groups.example.com";
const std::string kAlice = "alice.People.example.com", kBob = "bob.People.example.com",
                  kDave = "dave.People.example.com", kNiaj = "niaj.People.example.com",
                  kRupert = "rupert.Contractors.People.example.com",
                  kSybil = "sybil.Contractors.People.example.com";

class TarnelcExportTest : public TarnelcTest {
 protected:
  void SeedDirectory() override {
    WriteProgramFile("Tarnel.ini", "[TREES]\nEXAMPLE=[ROOT]\n[SYSTEM]\nq1=L\n[EXAMPLE]\nAttribute=L\n");
    WriteProgramFile("mappings.dat", "uid=Unique ID\n");
    ASSERT_NO_FATAL_FAILURE(ImportTree("EXAMPLE", ServerExportLdif()));
    ASSERT_NO_THROW(dirclient::Login("EXAMPLE", "admin.example.com", "admin-secret"));
    StoreQuery("q:ldap:///ou=people.dc=example.dc=com??sub?(&(objectclass=user)(title=Engineer))");
    StoreQuery("s:0");
  }

  // Writes one value of the query attribute as Tarnel's editor does.
  void StoreQuery(const std::string& value) {
    bool ok = false;
    TDirContext ctx = CreateContext(false, false, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(SetContextTree(ctx, "EXAMPLE", false), 0);
    AddAttrValue(ctx, kGroup, "L", value, true);
    DirContextFree(ctx);
  }

  static Lines ValuesOf(const std::string& object, const std::string& attr) {
    Lines values;
    for (const std::string& line : dirclient::ShowObject("EXAMPLE", object))
      if (line.rfind(attr + ": ", 0) == 0) values.push_back(line.substr(attr.size() + 2));
    std::sort(values.begin(), values.end());
    return values;
  }
};

TEST_F(TarnelcExportTest, AGroupOfTheExportIsKeptInStepOnAllThreeSides) {
  ASSERT_EQ(ValuesOf(kGroup, "L").size(), 2u) << "the query was not stored";
  ChildResult r = Run({kGroup, "/v"});
  ASSERT_EQ(r.exitCode, 0) << (r.err.empty() ? "" : r.err[0]);
  EXPECT_TRUE(r.err.empty());
  EXPECT_EQ(r.out, WithBanner({"   Rem   " + kAlice, "   Ok   " + kBob, "   Add   " + kDave,
                               "   Ok   " + kNiaj, "   Add   " + kRupert, "   Add   " + kSybil}));

  EXPECT_EQ(ValuesOf(kGroup, "Member"), (Lines{kBob, kDave, kNiaj, kRupert, kSybil}));
  EXPECT_EQ(ValuesOf(kGroup, "Equivalent To Me"), (Lines{kBob, kDave, kNiaj, kRupert, kSybil}));
  for (const std::string& member : {kBob, kDave, kNiaj, kRupert, kSybil}) {
    SCOPED_TRACE(member);
    EXPECT_THAT(ValuesOf(member, "Group Membership"), Contains(kGroup));
    EXPECT_THAT(ValuesOf(member, "Security Equals"), Contains(kGroup));
  }
  // alice loses all three sides of this group and keeps her other group.
  EXPECT_EQ(ValuesOf(kAlice, "Group Membership"), Lines{"staff.Groups.example.com"});
  EXPECT_EQ(ValuesOf(kAlice, "Security Equals"), Lines{"staff.Groups.example.com"});

  ChildResult again = Run({kGroup, "/v"});
  EXPECT_EQ(again.out, WithBanner({"   Ok   " + kBob, "   Ok   " + kDave, "   Ok   " + kNiaj,
                                   "   Ok   " + kRupert, "   Ok   " + kSybil}));
}

TEST_F(TarnelcExportTest, AQueryByAnExportedAttributeFindsItsUsers) {
  StoreQuery("q:ldap:///dc=example.dc=com??sub?(uid=carol)");
  ChildResult r = Run({kGroup, "/t"});
  ASSERT_EQ(r.exitCode, 0) << (r.err.empty() ? "" : r.err[0]);
  EXPECT_THAT(r.out, Contains("   Add   carol.People.example.com"));
}

}  // namespace
