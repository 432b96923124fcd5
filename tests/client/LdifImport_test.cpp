// A directory server's export loads as it is: the schema knows its classes
// and attributes, operational attributes are left out, salted password hashes
// become passwords, the domain components above its top are made and group
// members get their back links. What cannot be loaded is refused with its
// line, or left out and counted with skipUnknown; a refused file changes
// nothing.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/DirErrors.h"
#include "platform/client/Sql.h"
#include "tests/support/ClientHome.h"
#include "tests/support/ServerExport.h"

namespace {

using Lines = std::vector<std::string>;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A small tree to import single entries into.
constexpr const char* kSmall =
    "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\n\n"
    "dn: ou=People,dc=example,dc=com\nobjectClass: organizationalUnit\n\n"
    "dn: uid=ann,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\ncn: Ann\nsn: A\n\n"
    "dn: uid=ben,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\ncn: Ben\nsn: B\n";

// Fixture whose helpers each wrap one dirclient call, so the tests read as import, show, export
// and list steps on the client home that ClientHomeTest sets up.
class LdifImportTest : public ClientHomeTest {
 protected:
  // Wraps the LDIF text in a string stream and passes skipUnknown through ImportOptions; the
  // summary lines ImportLdif returns are what the tests compare, whole and in order.
  Lines Import(const std::string& tree, const std::string& ldif, bool skipUnknown = false) {
    std::istringstream in(ldif);
    dirclient::ImportOptions options;
    options.skipUnknown = skipUnknown;
    return dirclient::ImportLdif(tree, in, options);
  }
  // The AdminError of an import ("" when it loads).
  std::string ImportError(const std::string& tree, const std::string& ldif, bool skipUnknown = false,
                          int32_t* code = nullptr) {
    // Only AdminError is caught; any other exception escapes and fails the test. The code is
    // written only through a non-null pointer and only on error, so on success the caller's value
    // stays as it was.
    try {
      Import(tree, ldif, skipUnknown);
    } catch (const dirclient::AdminError& e) {
      if (code) *code = e.Code();
      return e.what();
    }
    // An empty result means the import returned, which is why refusals are checked with
    // EXPECT_NE(..., "").
    return "";
  }
  // Keeps the lines of ShowObject that start with the attribute name followed by ": " and returns
  // what follows it, in the order shown. For "CN", the line "CN: Ann" gives "Ann". The ": " also
  // keeps "Member" from matching a "Member UID: ..." line.
  static Lines Shown(const std::string& tree, const std::string& object, const std::string& attr) {
    Lines out;
    for (const std::string& line : dirclient::ShowObject(tree, object))
      if (line.rfind(attr + ": ", 0) == 0) out.push_back(line.substr(attr.size() + 2));
    return out;
  }
  // The whole export as one string, so comparing before and after catches any change to the tree.
  static std::string Export(const std::string& tree) {
    std::ostringstream out;
    dirclient::ExportLdif(tree, out);
    return out.str();
  }
  // Looks the tree up by name in ListTrees; a refused import into a new tree must leave no tree of
  // that name.
  static bool HasTree(const std::string& tree) {
    for (const dirclient::TreeStatus& t : dirclient::ListTrees())
      if (t.name == tree) return true;
    return false;
  }
};

// ---- the export of a server ----------------------------------------------------------

TEST_F(LdifImportTest, AServerExportLoadsWithoutEditsAndSaysWhatItLeftOutAndFilledIn) {
  // The summary is checked exactly, including the count of 57 back links, which the next test
  // derives from its groups.
  const Lines summary = Import("EXAMPLE", ServerExportLdif());
  EXPECT_EQ(summary, (Lines{
                         "Made dc=com, a domain component above the file's entries.",
                         "Left out 207 values of operational attributes (the server's own bookkeeping).",
                         "Kept 15 userPassword hashes as passwords for login.",
                         "Filled in 57 back links of group members (Group Membership, Security Equals, "
                         "Equivalent To Me).",
                     }));
  // The dc tree: dc=com made, dc=example an organization with its auxiliary class.
  EXPECT_EQ(Shown("EXAMPLE", "com", "Object Class"), (Lines{"Domain", "Top"}));
  // Objects are named by the values of their dn, innermost first: dc=example,dc=com is
  // "example.com".
  EXPECT_THAT(Shown("EXAMPLE", "example.com", "Object Class"), Contains("dcObject"));
  EXPECT_EQ(Shown("EXAMPLE", "example.com", "DC"), Lines{"example"});
  // Users named by uid, with the attributes of inetOrgPerson, posixAccount and shadowAccount.
  const std::string alice = "alice.People.example.com";
  // uid=alice,ou=People,dc=example,dc=com becomes alice.People.example.com, and its uid comes back
  // as Unique ID.
  EXPECT_EQ(Shown("EXAMPLE", alice, "Unique ID"), Lines{"alice"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "CN"), Lines{"Alice Archer"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "Display Name"), Lines{"Alice Archer"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "Department Number"), Lines{"Engineering"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "Unix Home"), Lines{"/home/alice"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "UID Number"), Lines{"10001"});
  EXPECT_EQ(Shown("EXAMPLE", alice, "Shadow Max"), Lines{"99999"});
  EXPECT_THAT(Shown("EXAMPLE", alice, "Object Class"), Contains("posixAccount"));
  EXPECT_THAT(Shown("EXAMPLE", alice, "Object Class"), Contains("shadowAccount"));
  EXPECT_EQ(Shown("EXAMPLE", "rupert.Contractors.People.example.com", "Unique ID"), Lines{"rupert"});
  // A group of unique names is a Group with Member values.
  EXPECT_EQ(Shown("EXAMPLE", "managers.Groups.example.com", "Object Class"), (Lines{"Group", "Top"}));
  // The groupOfUniqueNames members become four Member values, while staff's memberUid values stay
  // as Member UID.
  EXPECT_EQ(Shown("EXAMPLE", "managers.Groups.example.com", "Member").size(), 4u);
  EXPECT_EQ(Shown("EXAMPLE", "staff.Groups.example.com", "Member UID").size(), 5u);
  // Nothing of the server's bookkeeping, and no password, comes out again.
  const std::string ldif = Export("EXAMPLE");
  // Neither the operational attribute names nor the password attribute or its scheme name may
  // appear anywhere in the export.
  for (const char* gone : {"createTimestamp", "entryUUID", "entryCSN", "contextCSN", "structuralObjectClass",
                           "creatorsName", "pwdChangedTime", "hasSubordinates", "userPassword", "SSHA"})
    EXPECT_THAT(ldif, Not(HasSubstr(gone)));
}

TEST_F(LdifImportTest, EveryMemberOfTheExportsGroupsHasTheThreeSidesAndTheTreeExportsAndLoadsBack) {
  Import("EXAMPLE", ServerExportLdif());
  // Counts (group, member) pairs across the six groups, each of which should carry three back
  // links.
  int members = 0;
  for (const char* group : {"developers", "managers", "staff", "support", "finance", "contractors"}) {
    const std::string g = std::string(group) + ".Groups.example.com";
    const Lines equivalent = Shown("EXAMPLE", g, "Equivalent To Me");
    for (const std::string& member : Shown("EXAMPLE", g, "Member")) {
      SCOPED_TRACE(g + " " + member);
      ++members;
      // Each member must list the group in both Group Membership and Security Equals, and the
      // group must list the member in Equivalent To Me.
      EXPECT_THAT(Shown("EXAMPLE", member, "Group Membership"), Contains(g));
      EXPECT_THAT(Shown("EXAMPLE", member, "Security Equals"), Contains(g));
      EXPECT_THAT(equivalent, Contains(member));
    }
    // Equal sizes mean Equivalent To Me names no object beyond the group's members.
    EXPECT_EQ(equivalent.size(), Shown("EXAMPLE", g, "Member").size()) << g;
  }
  // Three links per pair must add up to the 57 in the first test's summary, which makes 19 pairs.
  EXPECT_EQ(members * 3, 57);
  const std::string first = Export("EXAMPLE");
  // The export already holds every back link and no passwords, so importing it again makes, leaves
  // out, keeps and fills in nothing, and the summary is empty.
  EXPECT_EQ(Import("COPY", first), Lines{});  // our own export holds all three sides already
  // Exporting the copy must give the same text, byte for byte.
  EXPECT_EQ(Export("COPY"), first);
}

// Runs once per entry of kExportedLogins, each giving a user, a password and a scheme.
class ExportedLoginTest : public LdifImportTest, public ::testing::WithParamInterface<ExportedLogin> {};

TEST_P(ExportedLoginTest, TheImportedHashIsThePasswordForLogin) {
  const ExportedLogin& login = GetParam();
  Import("EXAMPLE", ServerExportLdif());
  EXPECT_NO_THROW(dirclient::Login("EXAMPLE", login.user, login.password));
  // After the login, every tree ListTrees reports must show this user as logged in.
  for (const dirclient::TreeStatus& t : dirclient::ListTrees()) EXPECT_EQ(t.loggedInAs, login.user);
  try {
    // Appending "x" to the password must be refused with DERR_FAILED_AUTHENTICATION; an exception
    // other than AdminError is not caught and fails the test.
    dirclient::Login("EXAMPLE", login.user, std::string(login.password) + "x");
    ADD_FAILURE() << "a wrong password was taken";
  } catch (const dirclient::AdminError& e) {
    EXPECT_EQ(e.Code(), DERR_FAILED_AUTHENTICATION);
  }
}

// The test name is the index followed by the scheme's letters and digits, so scheme "{SSHA}" at
// index 2 gives "2SSHA". The index keeps names unique when two schemes reduce to the same
// characters.
INSTANTIATE_TEST_SUITE_P(EachScheme, ExportedLoginTest, ::testing::ValuesIn(kExportedLogins),
                         [](const ::testing::TestParamInfo<ExportedLogin>& info) {
                           std::string name = std::to_string(info.index);
                           for (const char* c = info.param.scheme; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// ---- back links and domain components in a tree that exists ----------------------------

TEST_F(LdifImportTest, AGroupGivesMembersAlreadyInTheTreeTheirBackLinksOnce) {
  // kSmall first, so ann and ben already exist when the second file names them.
  Import("EXAMPLE", kSmall);
  // In the summary's count of 9, ann and ben get three sides of team each (6) and cy gets three
  // sides of crew (3). Cy's own groupMembership of team adds no link, because team does not list
  // cy.
  const Lines summary = Import("EXAMPLE",
                               "dn: cn=team,dc=example,dc=com\nobjectClass: groupOfUniqueNames\n"
                               "uniqueMember: uid=ann,ou=People,dc=example,dc=com\n"
                               "uniqueMember: uid=ben,ou=People,dc=example,dc=com\n\n"
                               "dn: uid=cy,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\nsn: C\n"
                               "groupMembership: cn=team,dc=example,dc=com\n\n"
                               "dn: cn=crew,dc=example,dc=com\nobjectClass: groupOfNames\n"
                               "member: uid=cy,ou=People,dc=example,dc=com\n");
  // ann and ben: three sides each; cy wrote its Group Membership of team
  // (not a member there) and gets the three sides of crew.
  EXPECT_EQ(summary, Lines{"Filled in 9 back links of group members (Group Membership, Security Equals, "
                           "Equivalent To Me)."});
  EXPECT_EQ(Shown("EXAMPLE", "ann.People.example.com", "Group Membership"), Lines{"team.example.com"});
  EXPECT_EQ(Shown("EXAMPLE", "ben.People.example.com", "Security Equals"), Lines{"team.example.com"});
  // Cy keeps the value it brought and gains crew's, in that order.
  EXPECT_EQ(Shown("EXAMPLE", "cy.People.example.com", "Group Membership"),
            (Lines{"team.example.com", "crew.example.com"}));
  // Team's Equivalent To Me names only its two members, not cy, who merely claimed membership.
  EXPECT_EQ(Shown("EXAMPLE", "team.example.com", "Equivalent To Me"),
            (Lines{"ann.People.example.com", "ben.People.example.com"}));
}

TEST_F(LdifImportTest, OnlyDomainComponentsAboveTheTopAreMade) {
  // The three domain components are made from the top down, dc=org first, and each is reported on
  // its own line.
  EXPECT_EQ(Import("DEEP", "dn: ou=Staff,dc=corp,dc=example,dc=org\nobjectClass: organizationalUnit\n"),
            (Lines{"Made dc=org, a domain component above the file's entries.",
                   "Made dc=example,dc=org, a domain component above the file's entries.",
                   "Made dc=corp,dc=example,dc=org, a domain component above the file's entries."}));
  // A made domain component has the classes Domain and Top.
  EXPECT_EQ(Shown("DEEP", "corp.example.org", "Object Class"), (Lines{"Domain", "Top"}));
  // Into the existing tree: the dc parts that are there are used.
  EXPECT_EQ(Import("DEEP", "dn: ou=Sales,dc=shop,dc=example,dc=org\nobjectClass: organizationalUnit\n"),
            Lines{"Made dc=shop,dc=example,dc=org, a domain component above the file's entries."});
  // The missing ou=Gone is not made: only dc components above the file's top are filled in, so
  // this entry is refused with DERR_NO_SUCH_ENTRY.
  int32_t code = 0;
  EXPECT_THAT(
      ImportError("DEEP", "dn: ou=x,ou=Gone,dc=example,dc=org\nobjectClass: organizationalUnit\n", false,
                  &code),
      HasSubstr("line 1: the parent ou=Gone,dc=example,dc=org is neither in the tree nor in the input"));
  EXPECT_EQ(code, DERR_NO_SUCH_ENTRY);
}

// ---- refused, or left out with skipUnknown --------------------------------------------------

struct RefusedCase {
  // Shown by SCOPED_TRACE to tell the cases apart.
  const char* name;
  const char* entry;  // imported after kSmall's tree exists; its dn is line 1
  // The line the message must begin with, as "line N: ", counted from the dn.
  int line;
  // A part of the message that must appear in it.
  const char* reason;
  // The expected AdminError code; the line without a colon is expected to carry 0.
  int32_t code;
};

const RefusedCase kRefusedCases[] = {
    {"unknown class", "dn: cn=x,dc=example,dc=com\nobjectClass: top\nobjectClass: applicationProcess\n", 3,
     "unknown object class applicationProcess (--skip-unknown leaves it out)", DERR_NO_SUCH_CLASS},
    {"unknown attribute", "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\nsn: X\nshoeSize: 44\n", 4,
     "unknown attribute shoeSize (--skip-unknown leaves it out)", DERR_ILLEGAL_ATTRIBUTE},
    {"clear-text password",
     "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\nuserPassword: Secret-42\n", 3,
     "userPassword: a clear-text password is refused", DERR_ILLEGAL_ATTRIBUTE},
    {"clear-text password in base64",
     "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\nuserPassword:: U2VjcmV0LTQy\n", 3,
     "clear-text", DERR_ILLEGAL_ATTRIBUTE},
    {"unsalted password",
     "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\nsn: X\n"
     "userPassword: {SHA}Secret4242424242424242424=\n",
     4, "unsalted {SHA}", DERR_ILLEGAL_ATTRIBUTE},
    {"second password",
     "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\n"
     "userPassword: {SSHA}MLaEELXkaPUHHDM9qTe0B2xoF+QBAgME\nuserPassword: "
     "{SSHA}MLaEELXkaPUHHDM9qTe0B2xoF+QBAgMF\n",
     4, "a second password (line 3", DERR_SINGLE_VALUED},
    {"password line without a colon",
     "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\nuserPassword Secret-42\n", 3,
     "not a \"type: value\" line: \"userPassword...\"", 0},
    {"the hidden hash", "dn: uid=x,dc=example,dc=com\nobjectClass: inetOrgPerson\npasswordHash: Secret-42\n",
     3, "passwordHash cannot be imported", DERR_ILLEGAL_ATTRIBUTE},
};

TEST_F(LdifImportTest, WhatCannotBeLoadedIsRefusedWithItsLineAndNoPasswordIsShown) {
  Import("EXAMPLE", kSmall);
  // A snapshot taken once; after every refused case the export must still equal it.
  const std::string before = Export("EXAMPLE");
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    int32_t code = 0;
    const std::string message = ImportError("EXAMPLE", c.entry, false, &code);
    // The message must begin with the entry's line number, not merely contain it.
    EXPECT_EQ(message.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << message;
    EXPECT_THAT(message, HasSubstr(c.reason));
    EXPECT_EQ(code, c.code);
    // The message must not echo the password value: not its text, its base64 form, or the start of
    // the hash.
    for (const char* secret : {"Secret", "U2VjcmV0", "MLaEEL"}) EXPECT_THAT(message, Not(HasSubstr(secret)));
    EXPECT_EQ(Export("EXAMPLE"), before);
  }
}

// Each value or class that skipUnknown drops is counted in the summary instead of refusing the
// file.
TEST_F(LdifImportTest, SkipUnknownLeavesOutAndCountsEachUnknownNameAndRefusedPassword) {
  const std::string ldif = std::string(kSmall) +
                           "\ndn: uid=x,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\n"
                           "objectClass: extensibleObject\nsn: X\nshoeSize: 44\nShoeSize: 45\n"
                           "userPassword: Secret-42\nuserPassword: {SSHA}MLaEELXkaPUHHDM9qTe0B2xoF+QBAgME\n\n"
                           "dn: uid=y,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\n"
                           "objectClass: extensibleObject\nsn: Y\nauthorizedService: mail\n"
                           "userPassword: {CRYPT}Secret-42\n\n"
                           "dn: cn=team,dc=example,dc=com\nobjectClass: groupOfNames\n"
                           "member: uid=gone,ou=People,dc=example,dc=com\n"
                           "member: uid=y,ou=People,dc=example,dc=com\n";
  // Without skipUnknown the same file is refused, and since EXAMPLE did not exist before, no tree
  // is left behind.
  EXPECT_NE(ImportError("EXAMPLE", ldif), "");
  EXPECT_FALSE(HasTree("EXAMPLE"));
  // shoeSize and ShoeSize are counted as one attribute with 2 values. The clear-text and {CRYPT}
  // passwords are the 2 left out, and x's {SSHA} value is the 1 kept, so x ends up with a single
  // password. The member uid=gone is the 1 dangling value, and y's three sides of team are the 3
  // back links.
  const Lines summary = Import("EXAMPLE", ldif, true);
  EXPECT_EQ(summary, (Lines{
                         "Made dc=com, a domain component above the file's entries.",
                         "Left out the unknown attribute authorizedService (1 value).",
                         "Left out the unknown attribute shoeSize (2 values).",
                         "Left out the unknown object class extensibleObject (on 2 entries).",
                         "Left out 1 value naming an object that is neither in the tree nor in the file.",
                         "Left out 2 userPassword values that cannot be checked at login (clear text, "
                         "unsalted or another scheme).",
                         "Kept 1 userPassword hash as a password for login.",
                         "Filled in 3 back links of group members (Group Membership, Security Equals, "
                         "Equivalent To Me).",
                     }));
  // Only the member that exists is kept.
  EXPECT_EQ(Shown("EXAMPLE", "team.example.com", "Member"), Lines{"y.People.example.com"});
  EXPECT_EQ(Shown("EXAMPLE", "x.People.example.com", "Surname"), Lines{"X"});
  // Login with the kept {SSHA} value must accept this password.
  EXPECT_NO_THROW(dirclient::Login("EXAMPLE", "x.People.example.com", "Tr0ub4dor&3"));
  // Y's {CRYPT} value was left out, so y has no password that login accepts.
  EXPECT_THROW(dirclient::Login("EXAMPLE", "y.People.example.com", "Secret-42"), dirclient::AdminError);
  // An entry left with no class it can be made of is still refused.
  EXPECT_THAT(ImportError("EXAMPLE", "dn: cn=z,dc=example,dc=com\nobjectClass: applicationProcess\n", true),
              HasSubstr("line 1: cn=z,dc=example,dc=com has no objectClass the schema knows"));
}

// The fault is on the last line, after the whole server export, including its domain components
// and groups, has been read.
TEST_F(LdifImportTest, ARefusedFileChangesNothingAlsoAfterItsObjectsAndDomainsWereMade) {
  const std::string bad = ServerExportLdif() +
                          "\ndn: uid=late,ou=People,dc=example,dc=com\n"
                          "objectClass: inetOrgPerson\nuserPassword: Secret-42\n";
  // The file ends in a newline, so the count of newlines equals the number of the userPassword
  // line.
  const int badLine = static_cast<int>(std::count(bad.begin(), bad.end(), '\n'));
  EXPECT_THAT(ImportError("EXAMPLE", bad), HasSubstr("line " + std::to_string(badLine) + ": userPassword"));
  // Even with everything before the fault loaded, the new tree must not exist.
  EXPECT_FALSE(HasTree("EXAMPLE"));
  // Into a tree that exists: members there keep what they had.
  Import("EXAMPLE", kSmall);
  // Snapshot of the existing tree before the refused file.
  const std::string before = Export("EXAMPLE");
  // The first entry needs a new domain dc=other,dc=org, and the group would give ann back links.
  // The ghost member gets the whole file refused.
  EXPECT_NE(ImportError("EXAMPLE",
                        "dn: ou=New,dc=other,dc=org\nobjectClass: organizationalUnit\n\n"
                        "dn: cn=team,dc=example,dc=com\nobjectClass: groupOfNames\n"
                        "member: uid=ann,ou=People,dc=example,dc=com\n"
                        "member: uid=ghost,ou=People,dc=example,dc=com\n"),
            "");
  // Unchanged export: ann has no link to team, and no dc=other was added.
  EXPECT_EQ(Export("EXAMPLE"), before);
}

// ---- a big file, read in passes ----------------------------------------------------

// Many users below kSmall's People, each of whose values is stored before the
// end of the file is read again.
std::string ManyUsers(int n) {
  // Each user is 5 lines plus a blank one, so n users add 6·n lines; 3000 users add 18000.
  std::string ldif;
  for (int i = 0; i < n; ++i) {
    const std::string uid = "u" + std::to_string(i);
    ldif += "dn: uid=" + uid + ",ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\ncn: " + uid +
            "\nsn: S\ntitle: Clerk\n\n";
  }
  return ldif;
}

// One fault that ends a large file.
struct LateFault {
  const char* name;
  const char* last;  // the file's last entry
  int lineInLast;    // the line of the fault within it, from 1
  const char* reason;
};

const LateFault kLateFaults[] = {
    {"found while reading", "dn: cn=late,dc=example,dc=com\nobjectClass: groupOfNames\nnonsense\n", 3,
     "not a \"type: value\" line"},
    {"found while making objects", "dn: uid=u7,ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\n", 1,
     "exists already"},
    {"found while adding values",
     "dn: cn=late,dc=example,dc=com\nobjectClass: groupOfNames\nmember: uid=u1,ou=People,dc=example,dc=com\n"
     "member: uid=ghost,ou=People,dc=example,dc=com\n",
     4, "no object uid=ghost"},
};

class LateFaultTest : public LdifImportTest, public ::testing::WithParamInterface<LateFault> {};

TEST_P(LateFaultTest, AFaultAtTheEndOfABigFileLeavesTheDirectoryAsItWas) {
  const LateFault& fault = GetParam();
  // kSmall has 17 newlines, the "\n" adds one, and 3000 users add 18000, so head holds 18018
  // newlines.
  const std::string head = std::string(kSmall) + "\n" + ManyUsers(3000);
  const std::string ldif = head + fault.last;
  const int line = static_cast<int>(std::count(head.begin(), head.end(), '\n')) + fault.lineInLast;
  const std::string message = ImportError("BIG", ldif);
  EXPECT_THAT(message, HasSubstr("line " + std::to_string(line) + ": "));
  EXPECT_THAT(message, HasSubstr(fault.reason));
  // The new tree must not exist, even though thousands of objects came before the fault.
  EXPECT_FALSE(HasTree("BIG"));

  // Into an existing tree the users need no kSmall in front, since People is already there.
  Import("BIG", kSmall);
  const std::string before = Export("BIG");
  // Only the reason is checked here, because the line numbers differ without kSmall at the head.
  EXPECT_THAT(ImportError("BIG", ManyUsers(3000) + fault.last), HasSubstr(fault.reason));
  // None of the 3000 users, nor any other value, may be left in the tree.
  EXPECT_EQ(Export("BIG"), before);
}

// Spaces become underscores so the case names can serve as test names.
INSTANTIATE_TEST_SUITE_P(EachPass, LateFaultTest, ::testing::ValuesIn(kLateFaults), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

// Input that cannot seek, as a pipe on standard input.
class ForwardOnlyBuffer : public std::stringbuf {
 public:
  using std::stringbuf::stringbuf;

 protected:
  // Returning pos_type(-1) makes every seek and tell on the stream fail, so an import that tries
  // to rewind its input cannot.
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
    return pos_type(-1);
  }
  // The absolute-position form fails the same way.
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

TEST_F(LdifImportTest, InputThatCannotSeekLoadsWithMembersNamedBeforeTheirEntries) {
  // The group comes first and names ann before ann's entry is read, so members must resolve
  // without rereading the input.
  ForwardOnlyBuffer buffer(
      "dn: cn=team,dc=example,dc=com\nobjectClass: groupOfNames\nmember: "
      "uid=ann,ou=People,dc=example,dc=com\n\n" +
      std::string(kSmall));
  std::istream in(&buffer);
  // Called directly with default options, not through Import's string stream.
  const Lines summary = dirclient::ImportLdif("EXAMPLE", in);
  // Ann's three sides of team are filled in even though she was read after the group.
  EXPECT_THAT(summary, Contains(HasSubstr("Filled in 3 back links")));
  EXPECT_EQ(Shown("EXAMPLE", "ann.People.example.com", "Group Membership"), Lines{"team.example.com"});

  // An empty input gives an empty summary but still makes the tree, whose export is only the
  // version line.
  ForwardOnlyBuffer nothing("");
  std::istream empty(&nothing);
  EXPECT_THAT(dirclient::ImportLdif("EMPTY", empty), testing::IsEmpty());
  EXPECT_EQ(Export("EMPTY"), "version: 1\n");
}

// ---- a new tree, built beside it --------------------------------------------------

// The home's files other than the workstation's and the log files of open stores.
Lines FilesOf(const std::string& home) {
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    std::string name = entry.path().filename().string();
    // Names ending in "-wal" or "-shm", the SQLite log and shared-memory files, are ignored.
    bool log =
        name.size() > 4 && (name.substr(name.size() - 4) == "-wal" || name.substr(name.size() - 4) == "-shm");
    // Names starting with "workstation" are ignored as well; the rest are the trees' stores and
    // any leftovers.
    if (name.rfind("workstation", 0) != 0 && !log) names.push_back(name);
  }
  // Sorted so the list can be compared with an expected one.
  std::sort(names.begin(), names.end());
  return names;
}

// Objects in a tree's store, read as another program would; -1 for a store
// that is not whole.
int64_t ObjectsIn(const std::string& path) {
  dirclient::Db db(path, false);
  // quick_check gives a single "ok" row for a store that is whole; no row, or any other text,
  // gives -1.
  dirclient::Stmt check(db, "PRAGMA quick_check");
  if (!check.Step() || check.Text(0) != "ok") return -1;
  // Counting the objects shows whether a store holds a complete tree.
  dirclient::Stmt count(db, "SELECT count(*) FROM objects");
  count.Step();
  return count.Int(0);
}

TEST_F(LdifImportTest, WhileAnotherProgramImportsANewTreeOfTheNameAnImportIsRefused) {
  // The file a new tree BIG is built in before it becomes big.tree, made here as though by another
  // program.
  const std::string building = ClientHome() + "/big.tree.new";
  int other = open(building.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(write(other, "half", 4), 4);
  // An exclusive flock on this descriptor conflicts even with a lock from the same process on
  // another open of the file, so the import sees the file as busy.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  int32_t code = 0;
  EXPECT_THAT(ImportError("BIG", kSmall, false, &code),
              HasSubstr("another program is importing the tree BIG"));
  EXPECT_EQ(code, DERR_STORE_BUSY);
  EXPECT_FALSE(HasTree("BIG"));
  // Four bytes remain, so the import neither truncated nor removed the other program's file.
  EXPECT_EQ(std::filesystem::file_size(building), 4u);  // the other program's file is left alone
  // Closing releases the lock, so the next import can build the tree.
  close(other);

  Import("BIG", kSmall);
  // After the import only big.tree remains, and the ".new" file is gone.
  EXPECT_EQ(FilesOf(ClientHome()), Lines{"big.tree"});
  EXPECT_THAT(Export("BIG"), HasSubstr("dn: uid=ben,ou=People,dc=example,dc=com"));
}

// Imports of new trees killed at random moments: after each, the tree is
// missing or whole, never there but half made; an import after a kill loads
// the tree, and only the trees' own files are left in the home.
TEST_F(LdifImportTest, ANewTreeWhoseImportIsKilledIsMissingOrWholeAndLoadsNextTime) {
  // About 12000 lines, large enough that a kill can land while the tree is being built.
  const std::string ldif = std::string(kSmall) + "\n" + ManyUsers(2000);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Import("TIMED", ldif);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  // One full import gives the object count every killed-and-retried tree must match.
  const int64_t objects = ObjectsIn(ClientHome() + "/timed.tree");
  ASSERT_GT(objects, 2000);
  // A fixed seed makes the sequence of delays repeat, though the moments they hit depend on the
  // machine.
  std::mt19937 random(15);
  // Kills come at random within a window that halves after each import that
  // finished first: under a busy machine one import may take much longer than the next.
  int64_t window = full.count() * 5 / 4;
  const int kKills = 8;
  int missing = 0;
  for (int k = 0; k < kKills; ++k) {
    const std::string tree = "KILLED" + std::to_string(k);
    // Each child imports its own tree and ends with _exit, 0 on success or 1 on an exception, so
    // no test-framework teardown runs in the child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Import(tree, ldif);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, window)(random)));
    // SIGKILL cannot be caught, so the child stops wherever it is.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that finished on its own must have succeeded; a killed child passes.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << tree;
    // An import that beat the kill halves the window, but never below 1000 µs: 500000 becomes
    // 250000.
    if (WIFEXITED(status)) window = std::max<int64_t>(window / 2, 1000);
    const std::string path = ClientHome() + "/killed" + std::to_string(k) + ".tree";
    // A tree missing after the kill must load on the next import.
    if (!HasTree(tree)) {
      ++missing;
      Import(tree, ldif);
    }
    // Whether the tree survived the kill or was imported again, its store must pass quick_check
    // and hold the same number of objects.
    EXPECT_EQ(ObjectsIn(path), objects) << tree;
  }
  // At least one kill must have left a tree missing, or the test never interrupted a build.
  EXPECT_GT(missing, 0) << "no kill came while a tree was being built";
  Lines expected = {"timed.tree"};
  for (int k = 0; k < kKills; ++k) expected.push_back("killed" + std::to_string(k) + ".tree");
  std::sort(expected.begin(), expected.end());
  // No partly built files may be left: only the nine trees' own stores.
  EXPECT_EQ(FilesOf(ClientHome()), expected);
}

}  // namespace
