/*
 * Checks ReconcileMembers, which takes the names found, the current members, a mode flag and
 * optional include and exclude lists, and returns one marked entry per distinct name. Each
 * parameterized case builds StringLists from plain vectors, calls ReconcileMembers, renders the
 * result with Marks and compares it with the expected list. The cases cover sync versus add mode,
 * matching names without regard to case, how include and exclude lists override marks, and sort
 * order. A second test checks counts and strict ordering for 75000 distinct names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/MemberChanges.h"
#include "tests/engine/MarkedEntries.h"

namespace {

// Every name gets the number mmAdd, whichever input list it is built for. Vector order is kept, so
// repeated or case-variant names reach ReconcileMembers as separate entries.
StringList ListOf(const std::vector<std::string>& names) {
  StringList list;
  for (const auto& n : names) list.AddNumber(n, mmAdd);
  return list;
}

struct ReconcileCase {
  const char* name;
  std::vector<std::string> found;
  std::vector<std::string> members;
  // true is add mode, where a member that was not found stays keep. false is sync mode, where such
  // a member is marked remove, as the first two cases show.
  bool addMode;
  // std::nullopt means no list is given and reaches ReconcileMembers as nullptr. An engaged empty
  // vector passes a real, empty list instead.
  std::optional<std::vector<std::string>> includes;
  std::optional<std::vector<std::string>> excludes;
  std::vector<std::string> expected;  // sorted, name:marker
};

class Reconcile : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(Reconcile, MarksEveryEntry) {
  const ReconcileCase& c = GetParam();
  const StringList found = ListOf(c.found);
  const StringList members = ListOf(c.members);
  std::optional<StringList> includes, excludes;
  if (c.includes) includes = ListOf(*c.includes);
  if (c.excludes) excludes = ListOf(*c.excludes);
  // A present optional passes the address of its StringList and an absent one passes nullptr. The
  // locals outlive the call, so the pointers stay valid while ReconcileMembers runs.
  const StringList marked = ReconcileMembers(found, members, c.addMode, includes ? &*includes : nullptr,
                                             excludes ? &*excludes : nullptr);
  EXPECT_EQ(Marks(marked), c.expected);
}

// Worked example from the first case: found {a,b}, members {b,c}, sync gives a add (found only), b
// keep (both) and c remove (member only); add mode turns c into keep. Names differing only in case
// are one entry, and the found spelling is kept. An include name that is neither found nor a
// member is listed as keep, an exclude name is not listed, and a name on both lists ends excluded.
// The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reconcile,
    ::testing::Values(
        ReconcileCase{"SyncRemovesMembersNotFound", {"a.corp", "b.corp"}, {"b.corp", "c.corp"}, false,
                      std::nullopt, std::nullopt, {"a.corp:add", "b.corp:keep", "c.corp:remove"}},
        ReconcileCase{"AddKeepsMembersNotFound", {"a.corp", "b.corp"}, {"b.corp", "c.corp"}, true,
                      std::nullopt, std::nullopt, {"a.corp:add", "b.corp:keep", "c.corp:keep"}},
        ReconcileCase{"OnlyPresentMembersFoundMeansNothingAdded", {"b.corp"}, {"b.corp", "c.corp"}, false,
                      std::nullopt, std::nullopt, {"b.corp:keep", "c.corp:remove"}},
        ReconcileCase{"NamesDifferingInCaseAreOneEntry", {"Alice.Corp"}, {"ALICE.corp"}, false, std::nullopt,
                      std::nullopt, {"Alice.Corp:keep"}},
        ReconcileCase{"IncludeFoundOrMemberIsIncluded", {"a.corp"}, {"m.corp"}, false,
                      std::vector<std::string>{"A.corp", "m.corp"}, std::nullopt,
                      {"a.corp:included", "m.corp:included"}},
        ReconcileCase{"IncludeNeitherFoundNorMemberIsListedAndKept", {"a.corp"}, {}, false,
                      std::vector<std::string>{"x.corp"}, std::nullopt, {"a.corp:add", "x.corp:keep"}},
        ReconcileCase{"RepeatedIncludeNeverFoundStaysKept", {}, {}, false,
                      std::vector<std::string>{"x.corp", "X.CORP"}, std::nullopt, {"x.corp:keep"}},
        ReconcileCase{"RepeatedMemberNotFoundStaysRemoved", {}, {"m.corp", "M.corp"}, false, std::nullopt,
                      std::nullopt, {"m.corp:remove"}},
        ReconcileCase{"ExcludeNeitherFoundNorMemberIsNotListed", {"a.corp"}, {}, false, std::nullopt,
                      std::vector<std::string>{"x.corp"}, {"a.corp:add"}},
        ReconcileCase{"ExcludeFoundOrMemberIsExcluded", {"a.corp"}, {"m.corp"}, true, std::nullopt,
                      std::vector<std::string>{"a.corp", "M.CORP"}, {"a.corp:excluded", "m.corp:excluded"}},
        ReconcileCase{"OnBothListsEndsExcludedEvenWhenNeitherFoundNorMember", {"a.corp"}, {"m.corp"}, false,
                      std::vector<std::string>{"x.corp", "a.corp"}, std::vector<std::string>{"x.corp", "a.corp"},
                      {"a.corp:excluded", "m.corp:remove", "x.corp:excluded"}},
        ReconcileCase{"ListsNotGivenAreNotApplied", {"a.corp"}, {}, false, std::nullopt, std::nullopt,
                      {"a.corp:add"}},
        ReconcileCase{"EmptyListsGiveEmptyResult", {}, {}, true, std::vector<std::string>{},
                      std::vector<std::string>{}, {}},
        ReconcileCase{"SortedWithoutRegardToCase", {"b.corp", "C.corp"}, {"A.corp"}, true, std::nullopt,
                      std::nullopt, {"A.corp:keep", "b.corp:add", "C.corp:add"}}),
    [](const ::testing::TestParamInfo<ReconcileCase>& info) { return std::string(info.param.name); });

TEST(ReconcileLarge, FiftyThousandFoundAgainstFiftyThousandMembers) {
  // Half of the members are found; the other half are removed in Sync mode.
  StringList found, members;
  // The found names are lower case and the members upper case, so the 25000 overlapping numbers
  // from 25000 to 49999 only match if case is ignored. Members carry 0 rather than mmAdd.
  for (int i = 0; i < 50000; ++i) found.AddNumber("u" + std::to_string(i) + ".corp", mmAdd);
  for (int i = 25000; i < 75000; ++i) members.AddNumber("U" + std::to_string(i) + ".CORP", 0);
  const StringList marked = ReconcileMembers(found, members, false, nullptr, nullptr);
  // Numbers 0 to 74999 give 75000 distinct names. That splits into 25000 found only (add), 25000
  // in both (keep) and 25000 members only (remove).
  ASSERT_EQ(marked.Count(), 75000u);
  // Number(i) indexes this array directly, so the test relies on every marker being below 5.
  size_t counts[5] = {};
  for (size_t i = 0; i < marked.Count(); ++i) ++counts[marked.Number(i)];
  EXPECT_EQ(counts[mmAdd], 25000u);
  EXPECT_EQ(counts[mmKeep], 25000u);
  EXPECT_EQ(counts[mmRemove], 25000u);
  // Each neighbouring pair must compare strictly less under CompareText, so the result is ordered
  // and no two entries compare equal.
  for (size_t i = 1; i < marked.Count(); ++i) ASSERT_LT(CompareText(marked[i - 1], marked[i]), 0);
}

}  // namespace
