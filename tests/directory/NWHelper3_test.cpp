/*
 * Tests the directory helpers in two layers: pure name and version mapping on picker trees built
 * from TestNode chains with no window, and then calls against an imported test tree through a
 * logged-in context. The NWHelper3Tree fixture imports the tree, logs in as admin and opens a
 * context before each test. It clears injected faults last, so each test's DirClientCallCount
 * values cover only its own calls. Membership tests inject faults to check that the three
 * membership sides change together or not at all. FindObjects tests hook the busy cursor to check
 * that it is set and restored around each search.
 */
#include "directory/NWHelper3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "directory/Corv.h"
#include "directory/NWObjects.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirClientTest.h"
#include "tests/directory/IconLibraryFiles.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ClientHome.h"

namespace {

// ---- a picker tree without a window ----------------------------------------------------

class TestNode : public TreeNode {
 public:
  // The node does not own its parent pointer, so the parent must outlive the child; Path and the
  // test vectors keep this by holding the whole chain in one vector from the top down.
  TestNode(std::string text, const TestNode* parent) : text_(std::move(text)), parent_(parent) {}
  std::string NodeText() const override { return text_; }
  // The level is counted recursively up the parent chain: a node with no parent is level 0, so
  // "sales" under "corp" under "[ROOT]" is level 2.
  int NodeLevel() const override { return parent_ == nullptr ? 0 : parent_->NodeLevel() + 1; }
  const TreeNode* NodeParent() const override { return parent_; }

 private:
  std::string text_;
  const TestNode* parent_;
};

// A chain of nodes from the top: Path({"[ROOT]", "corp", "sales"}).Leaf().
class Path {
 public:
  // Each new node takes the node added just before it as parent, so the list reads from the top of
  // the tree down to the leaf; an empty list leaves nodes_ empty, and Leaf must then not be
  // called.
  Path(std::initializer_list<const char*> texts) {
    for (const char* t : texts)
      nodes_.push_back(std::make_unique<TestNode>(t, nodes_.empty() ? nullptr : nodes_.back().get()));
  }
  // Returns the last, deepest node; the pointer stays valid only while this Path lives, because
  // nodes_ owns every node through unique_ptr.
  const TreeNode* Leaf() const { return nodes_.back().get(); }

 private:
  std::vector<std::unique_ptr<TestNode>> nodes_;
};

// One NodeToName case: the node texts from the top down, and the dotted name expected for the last
// node.
struct NodeNameCase {
  std::vector<const char*> path;
  const char* name;
};

class NodeToNameTest : public ::testing::TestWithParam<NodeNameCase> {};

// Builds the chain the same way Path does, then checks the name of its leaf.
TEST_P(NodeToNameTest, EscapesDotsBelowTheTopAndDropsTheRootPseudoObjects) {
  std::vector<std::unique_ptr<TestNode>> nodes;
  for (const char* t : GetParam().path)
    nodes.push_back(std::make_unique<TestNode>(t, nodes.empty() ? nullptr : nodes.back().get()));
  EXPECT_EQ(NodeToName(nodes.back().get()), GetParam().name);
}

// Parts are joined leaf first with dots, and a dot inside a part below the top is escaped with a
// backslash: {"[ROOT]","corp","a.b"} gives "a\.b.corp". A top of "[ROOT]" or "[PUBLIC]", in any
// case, is dropped, and a lone pseudo object names itself. Any other top is kept as it stands with
// its dots unescaped, so {"a.b","c.d"} gives "c\.d.a.b" and "[ROOT].x" is kept.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeToNameTest,
    ::testing::Values(NodeNameCase{{"[ROOT]"}, "[ROOT]"}, NodeNameCase{{"[ROOT]", "corp"}, "corp"},
                      NodeNameCase{{"[ROOT]", "corp", "sales"}, "sales.corp"},
                      NodeNameCase{{"[ROOT]", "corp", "a.b"}, "a\\.b.corp"},
                      NodeNameCase{{"[root]", "x.y"}, "x\\.y"}, NodeNameCase{{"[PUBLIC]", "x"}, "x"},
                      NodeNameCase{{"[Public]", "x"}, "x"}, NodeNameCase{{"CORP", "sales"}, "sales.CORP"},
                      NodeNameCase{{"a.b", "c.d"}, "c\\.d.a.b"}, NodeNameCase{{"[ROOT].x", "y"}, "y.[ROOT].x"},
                      NodeNameCase{{"[ROOT]", "CORP", "sales", "a.b"}, "a\\.b.sales.CORP"},
                      NodeNameCase{{"top", "m.n", "o.p"}, "o\\.p.m\\.n.top"}),
    CaseNamedBy(&NodeNameCase::name));

// A null node gives an empty name rather than raising.
TEST(NodeToName, NoNodeGivesEmptyName) { EXPECT_EQ(NodeToName(nullptr), ""); }

// One NameComponent case: a dotted name, an index, and the part expected at that index.
struct ComponentCase {
  const char* name;
  int index;
  const char* part;
};

class NameComponentTest : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(NameComponentTest, TakesOnePartAndUndoesItsEscapedDots) {
  EXPECT_EQ(NameComponent(GetParam().name, GetParam().index), GetParam().part);
}

// Parts are split at unescaped dots and returned with "\." turned back into "."; an index past the
// end gives the last part and a negative one the first. Index 9 of "a\.b.c.d" gives "d", and -1 of
// "a.b" gives "a". Two dots in a row give an empty part between them, and an empty name gives "".
INSTANTIATE_TEST_SUITE_P(Names, NameComponentTest,
                         ::testing::Values(ComponentCase{"a\\.b.c.d", 0, "a.b"}, ComponentCase{"a\\.b.c.d", 1, "c"},
                                           ComponentCase{"a\\.b.c.d", 2, "d"}, ComponentCase{"a\\.b.c.d", 9, "d"},
                                           ComponentCase{"single", 0, "single"},
                                           ComponentCase{"single", 3, "single"}, ComponentCase{"x\\.y", 0, "x.y"},
                                           ComponentCase{"", 0, ""}, ComponentCase{"a.b", -1, "a"},
                                           ComponentCase{"a..b", 1, ""}, ComponentCase{"srv1.sales.CORP", 0, "srv1"},
                                           ComponentCase{"a\\.b\\.c", 1, "a.b.c"}),
                         CaseNamedBy(&ComponentCase::name));

// One case: the platform and version fed in, and the code WindowsVersionCodeFor must return.
struct VersionCase {
  OsPlatform platform;
  int major, minor;
  int code;
};

class WindowsVersionCodeTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersionCodeTest, MapsPlatformAndVersion) {
  OsVersionInfo v;
  v.platform = GetParam().platform;
  v.major = GetParam().major;
  v.minor = GetParam().minor;
  EXPECT_EQ(WindowsVersionCodeFor(v), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WindowsVersionCodeTest,
    ::testing::Values(VersionCase{OsPlatform::Other, 6, 1, 1}, VersionCase{OsPlatform::NtFamily, 4, 0, 2},
                      VersionCase{OsPlatform::NtFamily, 3, 51, 2}, VersionCase{OsPlatform::NtFamily, 5, 0, 200},
                      VersionCase{OsPlatform::NtFamily, 5, 1, 201}, VersionCase{OsPlatform::NtFamily, 5, 2, 202},
                      VersionCase{OsPlatform::NtFamily, 6, 0, 200}, VersionCase{OsPlatform::NtFamily, 6, 1, 201},
                      VersionCase{OsPlatform::NtFamily, 6, 3, 299}, VersionCase{OsPlatform::NtFamily, 5, 15, 299}),
    CaseNamedBy(&VersionCase::code));

// The call without an argument reads the running system, so only the set of possible codes can be
// checked.
TEST(WindowsVersionCode, RunningSystemGivesOneOfTheKnownCodes) {
  const int code = WindowsVersionCode();
  EXPECT_TRUE(code == 1 || code == 2 || code == 200 || code == 201 || code == 202 || code == 299) << code;
}

// ---- on a real tree ---------------------------------------------------------------------

const char* const kTreeLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: ou=sales,o=CORP
objectClass: organizationalUnit
ou: sales

dn: dc=web,o=CORP
objectClass: domain
dc: web

dn: c=NL
objectClass: country
c: NL

dn: l=Delft,c=NL
objectClass: locality
l: Delft

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: cn=alice,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: alice
sn: Alice

dn: cn=bob,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: bob
sn: Bob

dn: cn=carol,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: carol
sn: Carol

dn: cn=a.b,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: a.b
sn: Dotted

dn: cn=x\,y,ou=sales,o=CORP
objectClass: inetOrgPerson
cn: x,y
sn: Comma

dn: cn=staff,o=CORP
objectClass: groupOfNames
cn: staff

dn: cn=alicealias,o=CORP
objectClass: alias
cn: alicealias
aliasedObjectName: cn=alice,ou=sales,o=CORP

dn: cn=salesalias,o=CORP
objectClass: alias
cn: salesalias
aliasedObjectName: ou=sales,o=CORP

dn: cn=ws1,o=CORP
objectClass: workstation
cn: ws1
)";

class NWHelper3Tree : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    // The import must come before the login, because admin.CORP is an entry of the imported tree;
    // ASSERT_NO_FATAL_FAILURE ends SetUp at the first failed step, so the test body never runs on
    // a half-built tree.
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kTreeLdif));
    ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "admin.CORP", "secret"));
    ASSERT_NO_FATAL_FAILURE(OpenContext());
  }
  void TearDown() override {
    // The context is freed before the class cache and before the base fixture tears down the
    // client home.
    DirContextFree(ctx_);
    FreeClassCache();
    ClientHomeTest::TearDown();
  }
  // Can be called again, as after LoginAs with another user; any open context is freed first, so
  // the fixture holds only one. Faults are cleared at the end, so counts in the test start after
  // the setup calls.
  void OpenContext() {
    if (ctx_ != 0) DirContextFree(ctx_);
    bool ok = false;
    ctx_ = CreateContext(false, false, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(SetContextTree(ctx_, "CORP", false), 0);
    DirClientClearFaults();
  }
  // Reads every value of attr on object as a list split at ';', through the test's own context and
  // so with the logged-in user's view, and checks whether value is among them.
  bool Holds(const std::string& object, const std::string& attr, const std::string& value) {
    StringList values = ReadAttrValues(ctx_, object, attr, ';');
    return values.Contains(value);
  }

  // 0 means no context is open yet; OpenContext and TearDown free whatever value is held here.
  TDirContext ctx_ = 0;
};

// The names come back as the directory's base classes, not the LDIF objectClass values: the
// inetOrgPerson entry alice reads as "User".
TEST_F(NWHelper3Tree, ObjectClassOfGivesTheBaseClass) {
  EXPECT_EQ(ObjectClassOf(ctx_, "alice.sales.CORP"), "User");
  EXPECT_EQ(ObjectClassOf(ctx_, "sales.CORP"), "Organizational Unit");
  EXPECT_EQ(ObjectClassOf(ctx_, "CORP"), "Organization");
  EXPECT_EQ(ObjectClassOf(ctx_, "alicealias.CORP"), "Alias");
  EXPECT_EQ(ObjectClassOf(ctx_, "ws1.CORP"), "Workstation");
}

// For ObjectClassOf the error code DERR_NO_SUCH_ENTRY is checked; for IsContainer and ResolveAlias
// only that a DirError is raised.
TEST_F(NWHelper3Tree, EntryReadersRaiseForAMissingObject) {
  try {
    ObjectClassOf(ctx_, "nobody.sales.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_SUCH_ENTRY);
  }
  EXPECT_THROW(IsContainer(ctx_, "nobody.CORP"), DirError);
  EXPECT_THROW(ResolveAlias(ctx_, "nobody.CORP"), DirError);
}

// A 256-character name is refused with kErrNameTooLong, and the zero counts show the check runs
// before any DirReadEntryInfo or DirGetAttrSyntax call.
TEST_F(NWHelper3Tree, OverlongNameIsRefusedBeforeTheLibrarySeesIt) {
  const std::string longName(256, 'n');
  try {
    IsContainer(ctx_, longName);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), kErrNameTooLong);
  }
  EXPECT_THROW(ObjectClassOf(ctx_, longName), DirError);
  EXPECT_EQ(DirClientCallCount("DirReadEntryInfo"), 0);
  EXPECT_THROW(AttrSyntaxId(ctx_, longName), DirError);
  EXPECT_EQ(DirClientCallCount("DirGetAttrSyntax"), 0);
}

// Organization, organizational unit and domain count as containers. An alias counts only when its
// target does, so salesalias passes and alicealias does not, and a group is no container.
TEST_F(NWHelper3Tree, IsContainerHoldsForContainersAndTheirAliases) {
  EXPECT_TRUE(IsContainer(ctx_, "CORP"));
  EXPECT_TRUE(IsContainer(ctx_, "sales.CORP"));
  EXPECT_TRUE(IsContainer(ctx_, "web.CORP"));
  EXPECT_TRUE(IsContainer(ctx_, "salesalias.CORP"));
  EXPECT_FALSE(IsContainer(ctx_, "alice.sales.CORP"));
  EXPECT_FALSE(IsContainer(ctx_, "alicealias.CORP"));
  EXPECT_FALSE(IsContainer(ctx_, "staff.CORP"));
}

// Alias targets are compared with SameText, but a name that is no alias must come back exactly as
// given; only one alias step is taken.
TEST_F(NWHelper3Tree, ResolveAliasFollowsOneAliasOnly) {
  EXPECT_TRUE(SameText(ResolveAlias(ctx_, "alicealias.CORP"), "alice.sales.CORP"));
  EXPECT_TRUE(SameText(ResolveAlias(ctx_, "salesalias.CORP"), "sales.CORP"));
  EXPECT_EQ(ResolveAlias(ctx_, "bob.sales.CORP"), "bob.sales.CORP");
  EXPECT_EQ(ResolveAlias(ctx_, "sales.CORP"), "sales.CORP");
}

struct PrefixCase {
  std::vector<const char*> path;
  const char* prefix;
};

class NamingPrefixTest : public NWHelper3Tree, public ::testing::WithParamInterface<PrefixCase> {};

// NamingPrefix reads the object behind the node and gives the naming attribute of its class.
TEST_P(NamingPrefixTest, FollowsTheBaseClass) {
  std::vector<std::unique_ptr<TestNode>> nodes;
  for (const char* t : GetParam().path)
    nodes.push_back(std::make_unique<TestNode>(t, nodes.empty() ? nullptr : nodes.back().get()));
  EXPECT_EQ(NamingPrefix(ctx_, nodes.back().get()), GetParam().prefix);
}

// Organization gives "o=", unit "ou=", domain "dc=", country "c=" and locality "l=", while user,
// group and alias all give "cn=". The alias salesalias takes the prefix of its own class, not that
// of the unit it points at.
INSTANTIATE_TEST_SUITE_P(Classes, NamingPrefixTest,
                         ::testing::Values(PrefixCase{{"[ROOT]", "CORP"}, "o="},
                                           PrefixCase{{"[ROOT]", "CORP", "sales"}, "ou="},
                                           PrefixCase{{"[ROOT]", "CORP", "web"}, "dc="},
                                           PrefixCase{{"[ROOT]", "NL"}, "c="},
                                           PrefixCase{{"[ROOT]", "NL", "Delft"}, "l="},
                                           PrefixCase{{"[ROOT]", "CORP", "sales", "alice"}, "cn="},
                                           PrefixCase{{"[ROOT]", "CORP", "staff"}, "cn="},
                                           PrefixCase{{"[ROOT]", "CORP", "salesalias"}, "cn="}),
                         CaseNamedBy(&PrefixCase::prefix));

// A leaf text holding a dot, "a.b", still reaches the user entry a.b under sales, rather than
// being split into two parts at the dot.
TEST_F(NWHelper3Tree, NodeBaseClassReadsTheNodesObject) {
  Path alice{"[ROOT]", "CORP", "sales", "alice"};
  EXPECT_EQ(NodeBaseClass(ctx_, alice.Leaf()), "User");
  Path dotted{"[ROOT]", "CORP", "sales", "a.b"};
  EXPECT_EQ(NodeBaseClass(ctx_, dotted.Leaf()), "User");
}

// Every part below the top is prefixed by its own class, found with one entry read per part:
// alice, sales and CORP give three DirReadEntryInfo calls. The "[ROOT]" top adds no part, and a
// null node gives "".
TEST_F(NWHelper3Tree, NodeToTypedNameNamesEveryPartBelowTheTop) {
  Path alice{"[ROOT]", "CORP", "sales", "alice"};
  EXPECT_EQ(NodeToTypedName(ctx_, alice.Leaf()), "cn=alice.ou=sales.o=CORP");
  EXPECT_EQ(DirClientCallCount("DirReadEntryInfo"), 3);  // one read per part

  Path corp{"[ROOT]", "CORP"};
  EXPECT_EQ(NodeToTypedName(ctx_, corp.Leaf()), "o=CORP");
  Path sales{"[ROOT]", "CORP", "sales"};
  EXPECT_EQ(NodeToTypedName(ctx_, sales.Leaf()), "ou=sales.o=CORP");
  EXPECT_EQ(NodeToTypedName(ctx_, nullptr), "");
}

// Typed names escape a comma in a part with a backslash but leave dots alone, the opposite of
// NodeToName.
TEST_F(NWHelper3Tree, NodeToTypedNameEscapesCommasAndLeavesDots) {
  Path dotted{"[ROOT]", "CORP", "sales", "a.b"};
  EXPECT_EQ(NodeToTypedName(ctx_, dotted.Leaf()), "cn=a.b.ou=sales.o=CORP");
  Path comma{"[ROOT]", "CORP", "sales", "x,y"};
  EXPECT_EQ(NodeToTypedName(ctx_, comma.Leaf()), "cn=x\\,y.ou=sales.o=CORP");
}

// A level-1 node gives only its own typed part even when the top is a real object. A top node
// alone gives its prefix and text.
TEST_F(NWHelper3Tree, NodeToTypedNameOfALevelOneNodeHasNoContainerWhateverTheTop) {
  // The top node "CORP" is no pseudo object, yet a level-1 node stands alone.
  Path sales{"CORP", "sales"};
  EXPECT_EQ(NodeToTypedName(ctx_, sales.Leaf()), "ou=sales");
  Path top{"CORP"};  // a top node: its own prefix and text
  EXPECT_EQ(NodeToTypedName(ctx_, top.Leaf()), "o=CORP");
}

// Syntax ids are read from the schema by attribute name; an unknown attribute raises DirError.
TEST_F(NWHelper3Tree, AttrSyntaxIdGivesTheSchemasSyntax) {
  EXPECT_EQ(AttrSyntaxId(ctx_, "CN"), SYN_CI_STRING);
  EXPECT_EQ(AttrSyntaxId(ctx_, "Member"), SYN_DIST_NAME);
  EXPECT_EQ(AttrSyntaxId(ctx_, "Login Grace Limit"), SYN_INTEGER);
  EXPECT_THROW(AttrSyntaxId(ctx_, "No Such Attribute"), DirError);
}

// ---- membership ----------------------------------------------------------------------------

TEST_F(NWHelper3Tree, AddMemberChangesAllThreeSides) {
  // One call writes all three sides: Member on the group, and Group Membership and Security Equals
  // on the member.
  AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  EXPECT_TRUE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
  EXPECT_TRUE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
  EXPECT_TRUE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
}

// The three sides are one change: a refused last step takes the first two with it.
TEST_F(NWHelper3Tree, RefusedSecurityEquivalenceRaisesAndNoSideIsChanged) {
  // Only the first DirAddSecurityEquals call fails; the Holds checks below show the Member and
  // Group Membership values, written before it, are gone as well.
  DirClientInjectFault("DirAddSecurityEquals", 1, DERR_NO_ACCESS);
  try {
    AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_ACCESS);
  }
  // Faults are cleared before reading back, so the Holds reads run without injected failures.
  DirClientClearFaults();
  EXPECT_FALSE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
}

TEST_F(NWHelper3Tree, AMemberChangeThatCannotBeKeptRaisesAndChangesNothing) {
  // A failure to open the change set and a failure to close it both raise, and neither leaves any
  // side changed.
  for (const char* failing : {"DirBeginChangeSet", "DirEndChangeSet"}) {
    SCOPED_TRACE(failing);
    DirClientInjectFault(failing, 1, DERR_STORE_BUSY);
    EXPECT_THROW(AddMember(ctx_, "bob.sales.CORP", "staff.CORP"), DirError);
    DirClientClearFaults();
    EXPECT_FALSE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
    EXPECT_FALSE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
    EXPECT_FALSE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
  }
  // With bob a full member, a failed close on removal raises and leaves all three sides in place.
  AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  DirClientInjectFault("DirEndChangeSet", 1, DERR_STORE_FAILED);
  EXPECT_THROW(RemoveMember(ctx_, "bob.sales.CORP", "staff.CORP"), DirError);
  DirClientClearFaults();
  EXPECT_TRUE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
  EXPECT_TRUE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
  EXPECT_TRUE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
}

// Carol is no admin, so the group side, the first DirModifyObject, is refused; no second modify
// and no equivalence call follow.
TEST_F(NWHelper3Tree, NonSupervisorIsRefusedAtTheFirstSide) {
  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "carol.sales.CORP", "pw"));
  ASSERT_NO_FATAL_FAILURE(OpenContext());
  DirClientClearFaults();
  try {
    AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_ACCESS);
  }
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
  EXPECT_EQ(DirClientCallCount("DirAddSecurityEquals"), 0);
  EXPECT_FALSE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
}

// A second AddMember makes every call again, two modifies and one equivalence, treats values
// already there as success, and still leaves one value per side.
TEST_F(NWHelper3Tree, AddMemberTwiceFindsEverySideInStep) {
  AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  DirClientClearFaults();
  // The values are there already (-614): no refusal. Our directory grants an
  // existing security equivalence again.
  EXPECT_NO_THROW(AddMember(ctx_, "bob.sales.CORP", "staff.CORP"));
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 2);
  EXPECT_EQ(DirClientCallCount("DirAddSecurityEquals"), 1);
  EXPECT_EQ(ReadAttrValues(ctx_, "staff.CORP", "Member", ';').Count(), 1u);
  EXPECT_EQ(ReadAttrValues(ctx_, "bob.sales.CORP", "Group Membership", ';').Count(), 1u);
  EXPECT_EQ(ReadAttrValues(ctx_, "bob.sales.CORP", "Security Equals", ';').Count(), 1u);
}

// The group side is tried first and refused for the missing member with DERR_NO_SUCH_ENTRY, so
// only one modify is made and Member stays empty.
TEST_F(NWHelper3Tree, AddMemberOfAMissingObjectRaisesAtTheGroupsSide) {
  try {
    AddMember(ctx_, "nobody.sales.CORP", "staff.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_SUCH_ENTRY);
  }
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
  EXPECT_TRUE(ReadAttrValues(ctx_, "staff.CORP", "Member", ';').Empty());
}

// A side that the directory refuses ends the change with its error: the sides
// after it are not tried, and the sides before it go with it (the three are
// one change set), so the member is left as before on every side.
struct RefusedSide {
  const char* name;
  bool add;
  const char* op;  // the refused call
  // Which call of op fails, counting from 1; for DirModifyObject, call 1 is the group side and
  // call 2 the member side.
  int nth;
  int sidesDone;  // of "Member", "Group Membership", "Security Equals", before the refusal
};

class RefusedMemberChange : public NWHelper3Tree, public ::testing::WithParamInterface<RefusedSide> {};

// The member starts outside the group for an add and inside for a removal, so after any refused
// side every Holds must equal !c.add.
TEST_P(RefusedMemberChange, EndsTheChangeWithTheDirectoryError) {
  const RefusedSide& c = GetParam();
  if (!c.add) AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  DirClientClearFaults();
  DirClientInjectFault(c.op, c.nth, DERR_STORE_BUSY);
  try {
    c.add ? AddMember(ctx_, "bob.sales.CORP", "staff.CORP")
          : RemoveMember(ctx_, "bob.sales.CORP", "staff.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_STORE_BUSY);
  }
  const char* equivalence = c.add ? "DirAddSecurityEquals" : "DirRemoveSecurityEquals";
  // When the group or member side is refused, the equivalence call is never reached; when the
  // equivalence itself is refused, its one call is the refused one, so its count is not checked.
  if (c.sidesDone < 2) {
    EXPECT_EQ(DirClientCallCount(equivalence), 0);  // not tried after the refusal
  }
  DirClientClearFaults();
  const bool sides[] = {Holds("staff.CORP", "Member", "bob.sales.CORP"),
                        Holds("bob.sales.CORP", "Group Membership", "staff.CORP"),
                        Holds("bob.sales.CORP", "Security Equals", "staff.CORP")};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sides[i], !c.add) << "side " << i;
}

// The nth values give the order of the sides: the group's DirModifyObject, then the member's, then
// the equivalence call.
INSTANTIATE_TEST_SUITE_P(
    Sides, RefusedMemberChange,
    ::testing::Values(RefusedSide{"addToTheGroup", true, "DirModifyObject", 1, 0},
                      RefusedSide{"addToTheMember", true, "DirModifyObject", 2, 1},
                      RefusedSide{"addTheEquivalence", true, "DirAddSecurityEquals", 1, 2},
                      RefusedSide{"removeFromTheGroup", false, "DirModifyObject", 1, 0},
                      RefusedSide{"removeFromTheMember", false, "DirModifyObject", 2, 1},
                      RefusedSide{"removeTheEquivalence", false, "DirRemoveSecurityEquals", 1, 2}),
    [](const auto& info) { return info.param.name; });

// Alice's Member value and her equivalence survive bob's removal, so the removal touches only the
// named member's values.
TEST_F(NWHelper3Tree, RemoveMemberUndoesAllThreeSides) {
  AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  AddMember(ctx_, "alice.sales.CORP", "staff.CORP");
  RemoveMember(ctx_, "bob.sales.CORP", "staff.CORP");
  EXPECT_FALSE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Group Membership", "staff.CORP"));
  EXPECT_FALSE(Holds("bob.sales.CORP", "Security Equals", "staff.CORP"));
  EXPECT_TRUE(Holds("staff.CORP", "Member", "alice.sales.CORP"));
  EXPECT_TRUE(Holds("alice.sales.CORP", "Security Equals", "staff.CORP"));
}

TEST_F(NWHelper3Tree, RemoveMemberOfANonMemberFindsEverySideInStep) {
  // Values that are not there (-602, -603) are no refusal.
  AddMember(ctx_, "bob.sales.CORP", "staff.CORP");
  // Carol never joined, and bob's second removal finds nothing left; both pass without raising.
  EXPECT_NO_THROW(RemoveMember(ctx_, "carol.sales.CORP", "staff.CORP"));
  EXPECT_NO_THROW(RemoveMember(ctx_, "bob.sales.CORP", "staff.CORP"));
  EXPECT_NO_THROW(RemoveMember(ctx_, "bob.sales.CORP", "staff.CORP"));
  EXPECT_FALSE(Holds("staff.CORP", "Member", "bob.sales.CORP"));
}

// ---- icons and the class cache ---------------------------------------------------------------

class NWHelper3Icons : public NWHelper3Tree {
 protected:
  // The icon library is loaded from the build's bin directory; on failure the message shows
  // IconLibrary().
  void SetUp() override {
    NWHelper3Tree::SetUp();
    icons_ = LoadIconLibraryFrom(BuildBinDir().string() + "/");
    ASSERT_NE(icons_, nullptr) << IconLibrary();
  }
  void TearDown() override {
    FreeIconLibrary(icons_);
    NWHelper3Tree::TearDown();
  }
  // Owned by the fixture and freed in TearDown; a test may free it early and set it to nullptr,
  // and TearDown then passes nullptr to FreeIconLibrary.
  CorvModule icons_ = nullptr;
};

// Lookup ignores case, so "tree root" finds "Tree Root"; an unknown class or a suffixed variant
// falls back to "Unknown2", which must exist for the fallback to mean anything.
TEST_F(NWHelper3Icons, IconIndexForClassFallsBackToUnknown2) {
  EXPECT_EQ(IconIndexForClass("User"), GetIconNumber("User"));
  EXPECT_EQ(IconIndexForClass("tree root"), GetIconNumber("Tree Root"));
  ASSERT_GE(GetIconNumber("Unknown2"), 0);
  EXPECT_EQ(IconIndexForClass("No Such Class"), GetIconNumber("Unknown2"));
  EXPECT_EQ(IconIndexForClass("User-noSuchVariant"), GetIconNumber("Unknown2"));
}

// Without a loaded library the index is negative rather than the Unknown2 fallback.
TEST_F(NWHelper3Icons, IconIndexForClassIsNegativeWithoutTheLibrary) {
  FreeIconLibrary(icons_);
  icons_ = nullptr;
  EXPECT_LT(IconIndexForClass("User"), 0);
}

// The cache starts empty and the first build reads the schema at least once; a second build makes
// no new DirReadClassDefs call. Each definition's IconIndex equals IconIndexForClass of its text,
// and FreeClassCache empties the cache again.
TEST_F(NWHelper3Icons, ClassCacheReadsTheSchemaOnceAndKeepsAnIconPerClass) {
  ASSERT_EQ(ClassCacheDefs(), nullptr);
  BuildClassCache(ctx_);
  const int reads = DirClientCallCount("DirReadClassDefs");
  EXPECT_GT(reads, 0);
  const StringList* defs = ClassCacheDefs();
  ASSERT_NE(defs, nullptr);
  ASSERT_GT(defs->Count(), 15u);
  for (size_t i = 0; i < defs->Count(); ++i) {
    const tClassObj* def = defs->ObjectAs<tClassObj>(i);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->IconIndex, IconIndexForClass(defs->Text(i))) << defs->Text(i);
  }
  BuildClassCache(ctx_);
  EXPECT_EQ(DirClientCallCount("DirReadClassDefs"), reads);
  FreeClassCache();
  EXPECT_EQ(ClassCacheDefs(), nullptr);
}

// When the buffer for the schema read cannot be allocated, the error propagates and no partial
// cache is kept, so a later build still fills it.
TEST_F(NWHelper3Icons, ClassCacheIsNotKeptWhenTheSchemaReadCannotStart) {
  DirClientInjectFault("DirBufAlloc", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(BuildClassCache(ctx_), DirError);
  EXPECT_EQ(ClassCacheDefs(), nullptr);
  DirClientClearFaults();
  BuildClassCache(ctx_);
  EXPECT_NE(ClassCacheDefs(), nullptr);
}

// ---- FindObjects ---------------------------------------------------------------------------------

std::vector<bool> busyCalls;
// Appends each busy-cursor change in order; the vector is global because the hook is a plain
// function pointer with no context argument.
void RecordBusy(bool busy) { busyCalls.push_back(busy); }

class FindObjectsTest : public NWHelper3Tree {
 protected:
  // The hook is set after the base SetUp and removed before the base TearDown, so only the test
  // body's cursor changes are recorded.
  void SetUp() override {
    NWHelper3Tree::SetUp();
    busyCalls.clear();
    SetBusyCursorHook(&RecordBusy);
  }
  void TearDown() override {
    SetBusyCursorHook(nullptr);
    NWHelper3Tree::TearDown();
  }
  // Lowercases and sorts the names, so neither reply order nor case affects the comparison.
  static std::vector<std::string> Sorted(const StringList& list) {
    std::vector<std::string> v;
    for (size_t i = 0; i < list.Count(); ++i) v.push_back(LowerAscii(list[i]));
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(FindObjectsTest, ClassesAreOredInBracketsBeforeTheNameMatch) {
  // (User or Alias) and name a*: without the brackets every user would match.
  const StringList found = FindObjects(ctx_, "[root]", "a", StringList{"User", "Alias"}, true);
  // Two classes give 11 filter tokens; the result holds users and aliases beginning with "a", and
  // the cursor is set busy then restored.
  EXPECT_EQ(DirClientCallCount("DirFilterAddToken"), 11);
  EXPECT_EQ(Sorted(found), (std::vector<std::string>{"a\\.b.sales.corp", "admin.corp", "alice.sales.corp",
                                                     "alicealias.corp"}));
  EXPECT_EQ(busyCalls, (std::vector<bool>{true, false}));
}

// One class gives 8 tokens, against 11 for two classes and 6 for none, so the bracket is still
// built for a single class.
TEST_F(FindObjectsTest, OneClassIsStillBracketed) {
  const StringList found = FindObjects(ctx_, "[root]", "a", StringList{"Alias"}, true);
  EXPECT_EQ(DirClientCallCount("DirFilterAddToken"), 8);
  EXPECT_EQ(Sorted(found), (std::vector<std::string>{"alicealias.corp"}));
}

// With no classes only the name match remains: every object of any class whose name starts with
// "s".
TEST_F(FindObjectsTest, NoClassesAcceptsAnyClass) {
  const StringList found = FindObjects(ctx_, "[root]", "s", StringList{}, true);
  EXPECT_EQ(DirClientCallCount("DirFilterAddToken"), 6);
  EXPECT_EQ(Sorted(found), (std::vector<std::string>{"sales.corp", "salesalias.corp", "staff.corp"}));
}

// Without the wildcard "bo" finds nothing, though bob starts with it.
TEST_F(FindObjectsTest, WithoutWildcardThePatternMustMatchWhole) {
  EXPECT_EQ(Sorted(FindObjects(ctx_, "[root]", "bob", StringList{"User"}, false)),
            (std::vector<std::string>{"bob.sales.corp"}));
  EXPECT_TRUE(FindObjects(ctx_, "[root]", "bo", StringList{"User"}, false).Empty());
}

// An empty pattern with the wildcard lists every user below sales.CORP. The dotted name comes back
// escaped and the comma name as plain "x,y".
TEST_F(FindObjectsTest, BaseLimitsTheSearchToItsSubtree) {
  EXPECT_EQ(Sorted(FindObjects(ctx_, "sales.CORP", "", StringList{"User"}, true)),
            (std::vector<std::string>{"a\\.b.sales.corp", "alice.sales.corp", "bob.sales.corp",
                                      "carol.sales.corp", "x,y.sales.corp"}));
}

// The second token fails, so the error propagates, the cursor still ends not busy, no search runs,
// and the filter is freed once.
TEST_F(FindObjectsTest, FailingTokenRaisesAndRestoresTheCursor) {
  DirClientInjectFault("DirFilterAddToken", 2, DERR_INVALID_REQUEST);
  try {
    FindObjects(ctx_, "[root]", "a", StringList{"User"}, true);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_INVALID_REQUEST);
  }
  EXPECT_EQ(busyCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(DirClientCallCount("DirSearch"), 0);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);  // the half-built filter is not leaked
}

// A failing search is swallowed: the list is empty, nothing is thrown, and the cursor ends not
// busy.
TEST_F(FindObjectsTest, FailingSearchGivesNoNamesAndNoError) {
  DirClientInjectFault("DirSearch", 1, DERR_INVALID_ITERATION);
  StringList found;
  EXPECT_NO_THROW(found = FindObjects(ctx_, "[root]", "a", StringList{"User"}, true));
  EXPECT_TRUE(found.Empty());
  EXPECT_EQ(busyCalls.back(), false);
}

// With the wildcard, 255 characters plus "*" fill 256 and pass, and 256 without it pass too; 256
// plus "*" is refused with kErrNameTooLong. A 257-character class name is refused as well. No
// DirFilterCreate call follows either refusal, and the cursor ends not busy.
TEST_F(FindObjectsTest, PatternFillsItsSlotExactlyAndNoFurther) {
  const std::string fits(255, 'q');
  EXPECT_NO_THROW(FindObjects(ctx_, "[root]", fits, StringList{}, true));  // 256 characters with "*"
  EXPECT_NO_THROW(FindObjects(ctx_, "[root]", fits + "q", StringList{}, false));
  // Counts restart here, so the DirFilterCreate check covers only the two refused calls.
  DirClientClearFaults();
  try {
    FindObjects(ctx_, "[root]", fits + "q", StringList{}, true);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), kErrNameTooLong);
  }
  EXPECT_THROW(FindObjects(ctx_, "[root]", "a", StringList{std::string(257, 'c')}, true), DirError);
  EXPECT_EQ(DirClientCallCount("DirFilterCreate"), 0);  // refused before anything was built
  EXPECT_EQ(busyCalls.back(), false);
}

}  // namespace
