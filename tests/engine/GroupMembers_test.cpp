/*
 * Checks MarkGroupMembers, which runs a group's stored queries and marks the objects found, the
 * members and the listed objects against the group. It reads the include and exclude lists from
 * whatever object and attribute a ListSource names. The fixture loads the Sales Team queries in
 * console form into the shared engine state. Each test then fills the GroupMarking and reads the
 * result through Mark, which turns the marked list into name:marker texts. A RecordingFrontEnd
 * keeps the events in order, so tests check the marks and when the front end hears of the run
 * compared with the directory reads.
 */
#include "engine/GroupMembers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "directory/NWBase.h"
#include "engine/StoredQueries.h"
#include "tests/engine/GroupTree.h"
#include "tests/engine/MarkedEntries.h"
#include "tests/engine/RecordingFrontEnd.h"

namespace {

using Names = std::vector<std::string>;

const char* const kSalesTeam = "Sales Team.Sales.CORP";
const char* const kAmsterdam = "Amsterdam.CORP";

// The Sales Team's two stored queries, marked against lists of its own or
// of other objects.
class MarkGroupMembersTest : public GroupTreeTest {
 protected:
  // The base fixture may fail fatally while importing the tree or logging in, and returning then
  // keeps the queries from loading into a half-built state. Faults are cleared after loading, so
  // the client call counts the tests check start from the marking itself.
  void SetUp() override {
    GroupTreeTest::SetUp();
    if (HasFatalFailure()) return;
    LoadQueries(state_, fe_, kSalesTeam, "L", kConsoleQueries);
    marking_.Group = kSalesTeam;
    DirClientClearFaults();
  }
  /// The marks, or {"<nothing>"} when the run gave no list.
  Names Mark() {
    // An empty optional means the run gave no list, as with an invalid query. It becomes the
    // single text <nothing> so EXPECT_EQ can compare both outcomes as Names.
    const std::optional<StringList> marked = MarkGroupMembers(state_, fe_, marking_);
    return marked ? Marks(*marked) : Names{"<nothing>"};
  }

  // Records each event the run reports, in order, as texts such as found or select:1.
  RecordingFrontEnd fe_;
  // SetUp fills only Group, so AddMode, Includes and Excludes keep GroupMarking's defaults unless
  // a test sets them.
  GroupMarking marking_;
};

// One parameter set. The name is also the test name, addMode and the two optional sources go into
// marking_, and marks is the expected name:marker list in the order the marked list holds it.
struct ListCase {
  const char* name;
  bool addMode;
  std::optional<ListSource> includes, excludes;
  Names marks;
};

// Lets gtest show a case by its name in test output instead of printing the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class MarkGroupMembersLists : public MarkGroupMembersTest, public ::testing::WithParamInterface<ListCase> {};

// Each case expects exactly one found event, so reading a list from this group or another object
// adds no front-end event.
TEST_P(MarkGroupMembersLists, ReadEachListFromItsSource) {
  marking_.AddMode = GetParam().addMode;
  marking_.Includes = GetParam().includes;
  marking_.Excludes = GetParam().excludes;
  EXPECT_EQ(Mark(), GetParam().marks);
  EXPECT_EQ(fe_.events, Names{"found"});
}

// The queries find jdoe, kbos, mvries and pjans; the members are jdoe, asmit,
// kbos and tvisser.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkGroupMembersLists,
    ::testing::Values(
        ListCase{"SyncWithoutLists",
                 false,
                 std::nullopt,
                 std::nullopt,
                 {"asmit.Engineering.CORP:remove", "jdoe.Sales.CORP:keep", "kbos.Inside.Sales.CORP:keep",
                  "mvries.Sales.CORP:add", "pjans.Engineering.CORP:add", "tvisser.Engineering.CORP:remove"}},
        ListCase{"AddModeKeepsEveryMember",
                 true,
                 std::nullopt,
                 std::nullopt,
                 {"asmit.Engineering.CORP:keep", "jdoe.Sales.CORP:keep", "kbos.Inside.Sales.CORP:keep",
                  "mvries.Sales.CORP:add", "pjans.Engineering.CORP:add", "tvisser.Engineering.CORP:keep"}},
        ListCase{"TheGroupsOwnAttributes",
                 false,
                 ListSource{kSalesTeam, "Owner"},
                 ListSource{kSalesTeam, "See Also"},
                 {"admin.CORP:excluded", "asmit.Engineering.CORP:included", "jdoe.Sales.CORP:keep",
                  "kbos.Inside.Sales.CORP:excluded", "mvries.Sales.CORP:add", "pjans.Engineering.CORP:add",
                  "tvisser.Engineering.CORP:remove"}},
        // As tarnelc's "/i" and "/e" give them: the members of other groups.
        ListCase{
            "MembersOfOtherGroups",
            false,
            ListSource{kAmsterdam, "Member"},
            ListSource{kSalesTeam, "Owner"},
            {"asmit.Engineering.CORP:excluded", "jdoe.Sales.CORP:included", "kbos.Inside.Sales.CORP:keep",
             "mvries.Sales.CORP:included", "pjans.Engineering.CORP:add", "tvisser.Engineering.CORP:remove"}}),
    [](const auto& info) { return info.param.name; });

// Inserting at index 1 makes the invalid query Query 2. The run stops there, selects index 1 for
// the front end and returns no list, and the include list is never read.
TEST_F(MarkGroupMembersTest, AFailedQueryGivesNothingAndReadsNoList) {
  state_.Queries.Insert(1, "ldap:///??sub?(sn=Doe)");
  marking_.Includes = ListSource{kSalesTeam, "Owner"};
  EXPECT_EQ(Mark(), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, (Names{"select:1", "message:Query 2 not valid"}));
  EXPECT_EQ(DirClientCallCount("DirRead"), 0);
}

// A front end that counts the reads made before it hears that the queries ran.
class ReadsAtFound : public RecordingFrontEnd {
 public:
  // Forwards the event first so events still records found, then snapshots how many DirRead calls
  // happened up to this moment.
  void QueriesFound() override {
    RecordingFrontEnd::QueriesFound();
    readsBefore = DirClientCallCount("DirRead");
  }
  // -1 shows that QueriesFound was never called.
  int readsBefore = -1;
};

// The tree has no Nobody.CORP, so reading its Member list throws DirError. By then the front end
// must already have heard found, and no read may come before that moment.
TEST_F(MarkGroupMembersTest, TheFrontEndHearsOfTheRunBeforeAListThatFailsToRead) {
  ReadsAtFound fe;
  marking_.Includes = ListSource{"Nobody.CORP", "Member"};
  EXPECT_THROW(MarkGroupMembers(state_, fe, marking_), DirError);
  EXPECT_EQ(fe.events, Names{"found"});
  EXPECT_EQ(fe.readsBefore, 0);
}

}  // namespace
