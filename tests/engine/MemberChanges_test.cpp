/*
 * Tests the member-change engine end to end against the group tree. RunQueries finds objects, and
 * ReconcileMembers marks them against the group's Member values in the group's mode, using
 * whichever include and exclude lists are switched on. ApplyMemberChanges then writes those marks
 * to the group and to each user's Group Membership and Security Equals. The fixture's Reconciled
 * keeps that order, reading through the administrator's context, and Apply collects the per-entry
 * callback as name:marker texts. The last tests save and load a list attribute through
 * SaveListToAttribute and LoadListFromAttribute, including a refused write, an empty list and a
 * missing group.
 */
#include "engine/MemberChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "platform/client/DirClientTest.h"
#include "engine/QueryRun.h"
#include "engine/StoredQueries.h"
#include "tests/engine/GroupTree.h"
#include "tests/engine/MarkedEntries.h"
#include "tests/engine/RecordingFrontEnd.h"

namespace {

using Names = std::vector<std::string>;

// Sorts with CompareText rather than operator<, so comparisons follow the engine's own text order
// and do not depend on the order the directory returns values in.
Names Sorted(Names names) {
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return CompareText(a, b) < 0; });
  return names;
}

// A group's stored queries run and reconciled as both programs do it: the
// option bits decide the mode and which of the group's lists apply.
class GroupMembersTest : public GroupTreeTest {
 protected:
  // Returns every value of attr on object, passing ';' as the separator ReadAttrValues takes.
  StringList Read(const std::string& object, const std::string& attr) {
    return ReadAttrValues(state_.DSContext, object, attr, ';');
  }
  Names Values(const std::string& object, const std::string& attr) { return Sorted(Read(object, attr).Texts()); }

  // AddMode, UseIncludes, UseExcludes and the list attribute names are read from state_ after the
  // group's queries load and run, so they follow the group just loaded. A run that gives no list
  // fails the test and yields an empty list. A list that is not switched on goes to
  // ReconcileMembers as a null pointer.
  StringList Reconciled(const std::string& group) {
    LoadQueries(state_, fe_, group, "L", kConsoleQueries);
    std::optional<StringList> found = RunQueries(state_, fe_);
    EXPECT_TRUE(found.has_value());
    if (!found) return {};
    std::optional<StringList> includes, excludes;
    if (state_.UseIncludes) includes = Read(group, state_.IncludeAttr);
    if (state_.UseExcludes) excludes = Read(group, state_.ExcludeAttr);
    return ReconcileMembers(*found, Read(group, "Member"), state_.AddMode, includes ? &*includes : nullptr,
                            excludes ? &*excludes : nullptr);
  }

  /// Applies list to group and returns the per-entry steps as name:marker.
  Names Apply(const StringList& list, const std::string& group, bool testRun) {
    // testRun is passed straight through. The callback records each step as it is reported, so the
    // steps also show how far a walk got before an error.
    Names steps;
    ApplyMemberChanges(state_, list, group, testRun, [&steps](const std::string& entry, MemberMarker marker) {
      steps.push_back(entry + ":" + MarkerName(marker));
    });
    return steps;
  }

  RecordingFrontEnd fe_;
};

// Sales Team's queries find jdoe, kbos, mvries and pjans, and its members are jdoe, asmit, kbos
// and tvisser. It includes asmit and admin and excludes kbos and admin. Exclusion wins over
// inclusion (admin) and over being both found and a member (kbos).
const Names kSalesTeamMarks = {
    "admin.CORP:excluded",          // always-included and excluded, neither found nor a member
    "asmit.Engineering.CORP:included",  // a member the queries miss, always included
    "jdoe.Sales.CORP:keep",         // found by both queries, a member
    "kbos.Inside.Sales.CORP:excluded",  // found and a member, excluded
    "mvries.Sales.CORP:add",
    "pjans.Engineering.CORP:add",
    "tvisser.Engineering.CORP:remove",  // Sync: a member the queries miss
};

// Sales Team's option bits give Sync with both lists switched on, and a clean run reports no
// message.
TEST_F(GroupMembersTest, SyncModeWithIncludesAndExcludes) {
  EXPECT_EQ(Marks(Reconciled("Sales Team.Sales.CORP")), kSalesTeamMarks);
  EXPECT_TRUE(fe_.messages.empty());
}

// Amsterdam's query on the whole tree finds jdoe, kbos and pjans. In Add mode its member mvries,
// whom the query misses, is kept. Its See Also list holds jdoe but is not applied, so jdoe stays
// keep rather than excluded.
TEST_F(GroupMembersTest, AddModeKeepsMembersAndLeavesListsThatAreNotSwitchedOn) {
  EXPECT_EQ(Marks(Reconciled("Amsterdam.CORP")),
            (Names{"jdoe.Sales.CORP:keep", "kbos.Inside.Sales.CORP:add", "mvries.Sales.CORP:keep",
                   "pjans.Engineering.CORP:add"}));
}

// With no stored queries the run reports the missing query as Query 1 not valid and returns no
// list, so nothing can be reconciled.
TEST_F(GroupMembersTest, AGroupWithoutQueriesChangesNothing) {
  LoadQueries(state_, fe_, "Empty.CORP", "L", kConsoleQueries);
  EXPECT_FALSE(RunQueries(state_, fe_).has_value());
  EXPECT_EQ(fe_.messages, Names{"Query 1 not valid"});
}

// Applying the marks removes the excluded and removed entries from the group and takes away both
// of their back-links. Added and included entries gain both links, and a kept entry's links to
// other groups are left alone.
TEST_F(GroupMembersTest, ApplyingChangesAllThreeSides) {
  const std::string group = "Sales Team.Sales.CORP";
  const StringList marked = Reconciled(group);
  EXPECT_EQ(Apply(marked, group, false), kSalesTeamMarks);  // one step per entry, in list order

  EXPECT_EQ(Values(group, "Member"),
            (Names{"asmit.Engineering.CORP", "jdoe.Sales.CORP", "mvries.Sales.CORP", "pjans.Engineering.CORP"}));
  for (const char* added : {"mvries.Sales.CORP", "pjans.Engineering.CORP", "asmit.Engineering.CORP"}) {
    // Each user must hold the group in Group Membership and in Security Equals after the apply.
    EXPECT_EQ(Read(added, "Group Membership").IndexOf(group) >= 0, true) << added;
    EXPECT_EQ(Read(added, "Security Equals").IndexOf(group) >= 0, true) << added;
  }
  for (const char* removed : {"kbos.Inside.Sales.CORP", "tvisser.Engineering.CORP", "admin.CORP"}) {
    EXPECT_EQ(Read(removed, "Group Membership").IndexOf(group), -1) << removed;
    EXPECT_EQ(Read(removed, "Security Equals").IndexOf(group), -1) << removed;
  }
  // The always-included member was added again without doubling a value.
  EXPECT_EQ(Values("asmit.Engineering.CORP", "Security Equals"), Names{group});
  // jdoe's other group is untouched.
  EXPECT_EQ(Values("jdoe.Sales.CORP", "Group Membership"), (Names{"Amsterdam.CORP", group}));

  // A second run finds the group as the first one left it.
  EXPECT_EQ(Marks(Reconciled(group)),
            (Names{"admin.CORP:excluded", "asmit.Engineering.CORP:included", "jdoe.Sales.CORP:keep",
                   "kbos.Inside.Sales.CORP:excluded", "mvries.Sales.CORP:keep", "pjans.Engineering.CORP:keep"}));
}

// Counts are cleared after the setup reads, so only calls made by the test-run apply are counted.
// The callback must still see every entry in list order.
TEST_F(GroupMembersTest, ATestRunStepsThroughEveryEntryAndChangesNothing) {
  const std::string group = "Sales Team.Sales.CORP";
  const StringList marked = Reconciled(group);
  const Names membersBefore = Values(group, "Member");
  DirClientClearFaults();
  EXPECT_EQ(Apply(marked, group, true), kSalesTeamMarks);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
  EXPECT_EQ(DirClientCallCount("DirAddSecurityEquals"), 0);
  EXPECT_EQ(DirClientCallCount("DirRemoveSecurityEquals"), 0);
  EXPECT_EQ(Values(group, "Member"), membersBefore);
}

TEST_F(GroupMembersTest, ADirectoryErrorEndsTheWalkAtItsEntry) {
  const std::string group = "Sales Team.Sales.CORP";
  const StringList marked = Reconciled(group);
  // The second grant (mvries; asmit's was the first) is refused.
  DirClientInjectFault("DirAddSecurityEquals", 2, DERR_NO_ACCESS);
  Names steps;
  EXPECT_THROW(ApplyMemberChanges(state_, marked, group, false,
                                  [&steps](const std::string& entry, MemberMarker) { steps.push_back(entry); }),
               DirError);
  // A step is recorded only after its entry's changes succeed. admin, asmit, jdoe and kbos finish,
  // and mvries, whose grant fails, gets no step.
  EXPECT_EQ(steps, (Names{"admin.CORP", "asmit.Engineering.CORP", "jdoe.Sales.CORP", "kbos.Inside.Sales.CORP"}));
  // Done before the error stays done; after it nothing is touched.
  const Names members = Values(group, "Member");
  // kbos was removed before the error, so it is gone. tvisser comes after mvries in the list and
  // is still a member, and pjans was never added.
  EXPECT_EQ(std::count(members.begin(), members.end(), "kbos.Inside.Sales.CORP"), 0);
  EXPECT_EQ(std::count(members.begin(), members.end(), "tvisser.Engineering.CORP"), 1);
  EXPECT_EQ(std::count(members.begin(), members.end(), "pjans.Engineering.CORP"), 0);
}

TEST_F(GroupMembersTest, WithoutWriteRightsTheFirstChangeRaises) {
  const std::string group = "Sales Team.Sales.CORP";
  const StringList marked = Reconciled(group);
  // Reconciled ran as the administrator; only the apply runs as jdoe, who cannot change the group.
  ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "jdoe.Sales.CORP", "pw"));  // no supervisor
  Names steps;
  EXPECT_THROW(ApplyMemberChanges(state_, marked, group, false,
                                  [&steps](const std::string& entry, MemberMarker) { steps.push_back(entry); }),
               DirError);
  EXPECT_TRUE(steps.empty());  // the first entry's removal is refused: no step for it
  // All four original members remain because the first change was refused.
  EXPECT_EQ(Values(group, "Member").size(), 4u);
}

// ---- the exclude and always-include lists ------------------------------------------------

TEST_F(GroupMembersTest, ASavedListIsReadBackSortedAndUnticked) {
  const std::string group = "Empty.CORP";
  StringList list;
  list.AddNumber("pjans.Engineering.CORP", 1);
  list.AddNumber("admin.CORP", 1);
  list.AddNumber("jdoe.Sales.CORP", 0);
  SaveListToAttribute(state_, group, list, "See Also");
  EXPECT_EQ(Values(group, "See Also"), (Names{"admin.CORP", "jdoe.Sales.CORP", "pjans.Engineering.CORP"}));

  StringList loaded;
  loaded.AddNumber("left over", 1);
  LoadListFromAttribute(state_, group, loaded, "See Also");
  EXPECT_EQ(loaded.Texts(), (Names{"admin.CORP", "jdoe.Sales.CORP", "pjans.Engineering.CORP"}));
  for (size_t i = 0; i < loaded.Count(); ++i) EXPECT_EQ(loaded.Number(i), 0);
}

TEST_F(GroupMembersTest, ARefusedListSaveRaisesAndStoresNothing) {
  const std::string group = "Sales Team.Sales.CORP";
  const auto before = Values(group, "See Also");
  // The first modify is refused, and the attribute must keep exactly the values it had before.
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_THROW(SaveListToAttribute(state_, group, StringList{"admin.CORP"}, "See Also"), DirError);
  EXPECT_EQ(Values(group, "See Also"), before);
}

// An empty list clears Owner completely, and loading it empties the list passed in. See Also on
// the same group keeps its two values.
TEST_F(GroupMembersTest, SavingAnEmptyListRemovesEveryValue) {
  const std::string group = "Sales Team.Sales.CORP";
  SaveListToAttribute(state_, group, StringList{}, "Owner");
  EXPECT_TRUE(Read(group, "Owner").Empty());
  StringList loaded;
  loaded.Add("left over");
  LoadListFromAttribute(state_, group, loaded, "Owner");
  EXPECT_TRUE(loaded.Empty());
  EXPECT_EQ(Values(group, "See Also").size(), 2u);  // the other list stays
}

// A load from an object the tree lacks throws before touching the list, so the caller's content
// survives.
TEST_F(GroupMembersTest, ReadingTheListOfAGroupThatIsGoneKeepsTheList) {
  StringList loaded;
  loaded.Add("kept");
  EXPECT_THROW(LoadListFromAttribute(state_, "Gone.CORP", loaded, "See Also"), DirError);
  EXPECT_EQ(loaded.Texts(), Names{"kept"});
}

}  // namespace
