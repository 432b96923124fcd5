/*
 * Tests the updater's command-line handling. BuildParamList turns the arguments into a StringList;
 * FindSwitch, FindValuedOption and TakeOptions then look up options in any case, remove what they
 * match and leave the rest as arguments. Parameterised cases are named after their argument lists
 * through CaseNamedBy. TakeOptions fills an UpdaterOptions and an add-mode flag passed by
 * reference, and its cases show which options are taken only together with others. UsageLines is
 * pinned to its exact text.
 */
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CaseNames.h"

namespace {

using Args = std::vector<std::string>;

// The texts left in the list after matched options were removed, compared with the expected
// remainder.
Args Remaining(const StringList& params) { return params.Texts(); }

struct SwitchCase {
  Args args;
  std::string sw;
  bool found;
  Args remaining;
};

class FindSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(FindSwitchTest, TakesTheFirstWholeMatchInAnyCase) {
  const SwitchCase& c = GetParam();
  StringList params = BuildParamList(c.args);
  // FindSwitch both reports the match and removes the matched argument from params.
  EXPECT_EQ(FindSwitch(params, c.sw), c.found);
  EXPECT_EQ(Remaining(params), c.remaining);
}

// "/V" matches "/v", and only the first of two "/v" is removed. A longer argument, one with "=1"
// after it, or a switch longer than the argument does not match, and an empty list finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSwitchTest,
    ::testing::Values(SwitchCase{{"grp", "/v"}, "/v", true, {"grp"}},
                      SwitchCase{{"/V", "grp"}, "/v", true, {"grp"}},
                      SwitchCase{{"/v", "grp", "/v"}, "/v", true, {"grp", "/v"}},
                      SwitchCase{{"/verbose", "grp"}, "/v", false, {"/verbose", "grp"}},
                      SwitchCase{{"/v=1"}, "/v", false, {"/v=1"}},
                      SwitchCase{{"/s"}, "/sq", false, {"/s"}},
                      SwitchCase{{}, "/t", false, {}}),
    CaseNamedBy(&SwitchCase::args));

struct ValuedCase {
  Args args;
  std::string name;
  bool found;
  std::string value;
  Args remaining;
};

class FindValuedOptionTest : public ::testing::TestWithParam<ValuedCase> {};

TEST_P(FindValuedOptionTest, MatchesThePartBeforeTheFirstEqualsSign) {
  const ValuedCase& c = GetParam();
  StringList params = BuildParamList(c.args);
  // Preset so the test can see that a failed lookup leaves the output value unchanged.
  std::string value = "untouched";
  EXPECT_EQ(FindValuedOption(params, c.name, value), c.found);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(Remaining(params), c.remaining);
}

// The name matches in any case, and everything after the first "=" is the value, further "=" and
// ";" included. A bare "/tree" is not found, while "/tree=" is found with an empty value. Only the
// first of two "/e" is taken, and an empty name matches an argument that starts with "=".
INSTANTIATE_TEST_SUITE_P(
    Cases, FindValuedOptionTest,
    ::testing::Values(ValuedCase{{"grp", "/tree=CORP"}, "/tree", true, "CORP", {"grp"}},
                      ValuedCase{{"/TREE=corp"}, "/tree", true, "corp", {}},
                      ValuedCase{{"/tree"}, "/tree", false, "untouched", {"/tree"}},
                      ValuedCase{{"/tree="}, "/tree", true, "", {}},
                      ValuedCase{{"/f=a=b;c"}, "/f", true, "a=b;c", {}},
                      ValuedCase{{"/treex=1"}, "/tree", false, "untouched", {"/treex=1"}},
                      ValuedCase{{"/e=one", "/e=two"}, "/e", true, "one", {"/e=two"}},
                      ValuedCase{{"=x"}, "", true, "x", {}}),
    CaseNamedBy(&ValuedCase::args));

struct TakeCase {
  Args args;
  Args remaining;
  // Expected flags after TakeOptions; addMode is the flag passed by reference, not a member of
  // UpdaterOptions.
  bool verbose, showQuery, testRun, filterMode, addMode;
  std::string filter, exclude, include;
};

class TakeOptionsTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeOptionsTest, TakesTheOptionsOfTheRun) {
  const TakeCase& c = GetParam();
  UpdaterOptions opts;
  opts.Params = BuildParamList(c.args);
  // Starts false, so a case expecting true proves that TakeOptions set it.
  bool addMode = false;
  TakeOptions(opts, addMode);
  EXPECT_EQ(Remaining(opts.Params), c.remaining);
  EXPECT_EQ(opts.OptVerbose, c.verbose);
  EXPECT_EQ(opts.OptShowQuery, c.showQuery);
  EXPECT_EQ(opts.OptTestRun, c.testRun);
  EXPECT_EQ(opts.FilterMode, c.filterMode);
  EXPECT_EQ(addMode, c.addMode);
  EXPECT_EQ(opts.FilterOption, c.filter);
  EXPECT_EQ(opts.ExcludeGroup, c.exclude);
  EXPECT_EQ(opts.IncludeGroup, c.include);
}

// Case by case: switches are taken in any case, and only one of two "/v" is consumed. "/f" sets
// filter mode and lets "/a", "/e" and "/i" be taken in any case. An empty "/f" value still sets
// filter mode but leaves add mode off. An unknown "/x" stays an argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeOptionsTest,
    ::testing::Values(
        TakeCase{{"grp"}, {"grp"}, false, false, false, false, false, "", "", ""},
        TakeCase{{"/V", "grp", "/SQ"}, {"grp"}, true, true, false, false, false, "", "", ""},
        // "/t" implies "/v".
        TakeCase{{"/t", "grp"}, {"grp"}, true, false, true, false, false, "", "", ""},
        TakeCase{{"/v", "/v", "grp"}, {"/v", "grp"}, true, false, false, false, false, "", "", ""},
        // Without "/f" the filter-mode options stay arguments.
        TakeCase{{"grp", "/a", "/e=x", "/i=y"}, {"grp", "/a", "/e=x", "/i=y"}, false, false, false, false, false,
                 "", "", ""},
        TakeCase{{"/f=ldap:///o=corp??sub?(cn=*)", "/A", "/E=ex.corp", "/i=in.corp", "grp"}, {"grp"}, false, false,
                 false, true, true, "ldap:///o=corp??sub?(cn=*)", "ex.corp", "in.corp"},
        TakeCase{{"/f=", "grp"}, {"grp"}, false, false, false, true, false, "", "", ""},
        // "/pt" is looked for only together with "/tree", which has been taken before.
        TakeCase{{"/pt", "grp"}, {"/pt", "grp"}, false, false, false, false, false, "", "", ""},
        TakeCase{{"/x", "grp"}, {"/x", "grp"}, false, false, false, false, false, "", "", ""},
        TakeCase{{}, {}, false, false, false, false, false, "", "", ""}),
    CaseNamedBy(&TakeCase::args));

// Without "/f", TakeOptions leaves the incoming add-mode flag as it was instead of resetting it.
TEST(TakeOptions, AddModeIsLeftAloneWithoutFilterOption) {
  UpdaterOptions opts;
  opts.Params = BuildParamList(Args{"grp"});
  bool addMode = true;
  TakeOptions(opts, addMode);
  EXPECT_TRUE(addMode);
}

TEST(BuildParamList, KeepsTheArgumentsAfterTheProgramName) {
  // The first element is dropped as the program name. An argument containing a space and an empty
  // argument are both kept as given; 4 is the element count.
  const char* argv[] = {"tarnelc", "sales group.corp", "/v", ""};
  StringList params = BuildParamList(4, argv);
  EXPECT_EQ(Remaining(params), (Args{"sales group.corp", "/v", ""}));
}

TEST(UsageLines, AreTheTwelveLinesOfTheUsageText) {
  const Args expected = {
      "Use one of following commandlines:",
      "tarnelc groupname [options]",
      "tarnelc @filename [options]",
      "",
      "Options:",
      "/v     verbose",
      "/sq    show query",
      "/t     test (also set verbose)",
      "/tree=<treename> [/pt]",
      "/pt can only be used in combination with /tree",
      "",
      "if file or groupname contains a space please enclose it with \" \"",
  };
  // Compared line by line, blank lines and the escaped quotes included.
  EXPECT_EQ(UsageLines(), expected);
}

}  // namespace
