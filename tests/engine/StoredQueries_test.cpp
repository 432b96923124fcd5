#include "engine/StoredQueries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "platform/client/DirClientTest.h"
#include "tests/engine/CorpHomeTree.h"
#include "tests/engine/RecordingFrontEnd.h"

namespace {

// Builds a StringList in the vector's order, so each table can give stored values as plain
// literals.
StringList ListOf(const std::vector<std::string>& texts) {
  StringList list;
  for (const auto& t : texts) list.Add(t);
  return list;
}

// ---- splitting a query ----------------------------------------------------------

struct SplitCase {
  // Also the gtest parameter name, so each must stay unique and made only of letters and digits.
  const char* name;
  std::string url;
  std::string context;
  // 0 for base, 1 for one, and 2 for sub or for any other or missing word, in any case, as the
  // table shows.
  int scope;
  std::string filter;
};

class SplitQueryUrlTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitQueryUrlTest, GivesContextScopeAndFilter) {
  const QueryParts parts = SplitQueryUrl(GetParam().url);
  EXPECT_EQ(parts.Context, GetParam().context);
  EXPECT_EQ(parts.Scope, GetParam().scope);
  EXPECT_EQ(parts.Filter, GetParam().filter);
}

// A '?' ends a field, so "(cn=a?b)" yields "(cn=a" unless the filter is in double quotes. Inside
// quotes "" stands for one quote, and a missing closing quote takes the rest. Leading control
// characters are skipped, a tab also ends a field, the filter is trimmed and blanks inside fields
// stay. A NUL ends the text; the explicit length 32 keeps "\0?junk" inside the std::string.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitQueryUrlTest,
    ::testing::Values(
        SplitCase{"blankInFilterStays", "ldap:///ou=sales.o=corp??one?(description=first floor)", "ou=sales.o=corp",
                  1, "(description=first floor)"},
        SplitCase{"scopeAnyCaseEmptyFilter", "ldap:///o=corp??SUB?", "o=corp", 2, ""},
        SplitCase{"questionMarkEndsFilter", "ldap:///o=corp??sub?(cn=a?b)", "o=corp", 2, "(cn=a"},
        SplitCase{"base", "ldap:///o=corp??base?(cn=x)", "o=corp", 0, "(cn=x)"},
        SplitCase{"otherScopeWordIsSub", "ldap:///o=corp??onelevel?(cn=x)", "o=corp", 2, "(cn=x)"},
        SplitCase{"noScope", "ldap:///o=corp", "o=corp", 2, ""},
        SplitCase{"empty", "", "", 2, ""},
        SplitCase{"shortFirstField", "ldap:", "", 2, ""},
        SplitCase{"treeContext", "ldap:///t=CORP??sub?(cn=*)", "t=CORP", 2, "(cn=*)"},
        SplitCase{"blankInContext", "ldap:///ou=first floor.o=corp??one?(cn=x)", "ou=first floor.o=corp", 1,
                  "(cn=x)"},
        SplitCase{"filterTrimmed", "ldap:///o=corp??sub?  (cn=x)  ", "o=corp", 2, "(cn=x)"},
        SplitCase{"tabEndsField", "ldap:///o=corp??sub\t(cn=x)", "o=corp", 2, "(cn=x)"},
        SplitCase{"leadingControlsSkipped", "\r\n\tldap:///o=corp??one?(cn=x)", "o=corp", 1, "(cn=x)"},
        SplitCase{"quotedFilterKeepsQuestionMark", "ldap:///o=corp??sub?\"(cn=a?b)\"", "o=corp", 2, "(cn=a?b)"},
        SplitCase{"doubledQuoteIsOne", "ldap:///o=corp??sub?\"(cn=say \"\"hi\"\")\"", "o=corp", 2,
                  "(cn=say \"hi\")"},
        SplitCase{"unclosedQuoteTakesRest", "ldap:///o=corp??sub?\"(cn=x)", "o=corp", 2, "(cn=x)"},
        SplitCase{"legacyDigitStaysInFilter", "ldap:///o=corp??sub?(cn=a*)5", "o=corp", 2, "(cn=a*)5"},
        SplitCase{"nulEndsText", std::string("ldap:///o=corp??one?(cn=x)\0?junk", 32), "o=corp", 1, "(cn=x)"}),
    [](const auto& info) { return info.param.name; });

// Fields split at every '?' and are padded with empty strings to six. More separators add fields,
// and a trailing '?' adds an empty last one.
TEST(SplitQueryFields, AlwaysGivesAtLeastSixFields) {
  EXPECT_EQ(SplitQueryFields("ldap:///o=corp??sub?(cn=x)"),
            (std::vector<std::string>{"ldap:///o=corp", "", "sub", "(cn=x)", "", ""}));
  EXPECT_EQ(SplitQueryFields("").size(), 6u);
  EXPECT_EQ(SplitQueryFields("a?b?c?d?e?f?g").size(), 7u);
  EXPECT_EQ(SplitQueryFields("a?b?c?d?e?f?"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", ""}));
}

// Only the first 1000 characters of the context survive, so 5000 'o's come back as 1000.
TEST(SplitQueryUrl, CutsTheContextAtAThousandCharacters) {
  const std::string context(5000, 'o');
  EXPECT_EQ(SplitQueryUrl("ldap:///" + context + "??sub?(cn=x)").Context, context.substr(0, 1000));
}

// Byte i is i*37 mod 256, and since 37 is odd the first 256 bytes take every value. Only the
// context bound and the 0..2 scope range are checked, not the parsed content.
TEST(SplitQueryUrl, SurvivesBinaryJunk) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) % 256);
  const QueryParts parts = SplitQueryUrl(junk);
  EXPECT_LE(parts.Context.size(), 1000u);
  EXPECT_GE(parts.Scope, 0);
  EXPECT_LE(parts.Scope, 2);
}

// Indexes 1, 7 and -1 all miss a one-entry list. Each must overwrite the "old" outputs with an
// empty query (no context, scope 2, no filter) rather than leave them.
TEST(ParseQuery, AnIndexOutsideTheListIsAnEmptyQuery) {
  EngineState state;
  state.Queries.Add("ldap:///o=corp??one?(cn=x)");
  for (long index : {1L, 7L, -1L}) {
    std::string context = "old", filter = "old";
    int scope = 0;
    ParseQuery(state, index, context, filter, scope, kConsoleQueries);
    EXPECT_EQ(context, "") << index;
    EXPECT_EQ(scope, 2) << index;
    EXPECT_EQ(filter, "") << index;
  }
}

// With kEditorQueries an empty filter becomes "(&(objectclass=" + MemberClass + "))", and an index
// past the list (5) gets the same default. kConsoleQueries leaves the filter empty; a fresh
// EngineState's MemberClass gives "user".
TEST(ParseQuery, OnlyTheEditorGivesAnEmptyFilterTheMemberClassDefault) {
  EngineState state;
  state.Queries.Add("ldap:///o=corp??SUB?");
  state.Queries.Add("ldap:///o=corp??sub?(cn=x)");
  std::string context, filter;
  int scope = 0;
  ParseQuery(state, 0, context, filter, scope, kConsoleQueries);
  EXPECT_EQ(filter, "");
  ParseQuery(state, 0, context, filter, scope, kEditorQueries);
  EXPECT_EQ(context, "o=corp");
  EXPECT_EQ(scope, 2);
  EXPECT_EQ(filter, "(&(objectclass=user))");
  state.MemberClass = "workstation";
  ParseQuery(state, 5, context, filter, scope, kEditorQueries);
  EXPECT_EQ(filter, "(&(objectclass=workstation))");
  ParseQuery(state, 1, context, filter, scope, kEditorQueries);
  EXPECT_EQ(filter, "(cn=x)");
}

// ---- composing a query --------------------------------------------------------------

TEST(ComposeQueryUrl, JoinsTheEditorFieldsUnchanged) {
  // No trimming or escaping happens: the filter's trailing blank passes through, and empty scope
  // and filter still leave three '?'.
  EXPECT_EQ(ComposeQueryUrl("ou=sales.o=corp", "one", "(cn=a*) "), "ldap:///ou=sales.o=corp??one?(cn=a*) ");
  EXPECT_EQ(ComposeQueryUrl("o=corp", "", ""), "ldap:///o=corp???");
}

TEST(ComposeQueryUrl, TheTreeRootGivesAnEmptyContext) {
  // Only the exact lowercase "cn=[root]" becomes an empty context; the uppercase form is kept as
  // written.
  EXPECT_EQ(ComposeQueryUrl("cn=[root]", "sub", "(cn=*)"), "ldap:///??sub?(cn=*)");
  EXPECT_EQ(ComposeQueryUrl("CN=[ROOT]", "sub", "(cn=*)"), "ldap:///CN=[ROOT]??sub?(cn=*)");
}

TEST(BuildQueryUrl, ShowsTheUrlInTheLabel) {
  RecordingFrontEnd fe;
  // Besides returning the URL, BuildQueryUrl hands the same text to the front end once.
  EXPECT_EQ(BuildQueryUrl(fe, "o=corp", "base", "(cn=x)"), "ldap:///o=corp??base?(cn=x)");
  EXPECT_EQ(fe.shownUrls, (std::vector<std::string>{"ldap:///o=corp??base?(cn=x)"}));
}

// ---- reading stored values -------------------------------------------------------------

struct ValuesCase {
  const char* name;
  std::vector<std::string> values;
  // Flags in force before the read; they come back unchanged when no value sets them.
  int flagsBefore;
  std::vector<std::string> queries;
  int flags;
  // Expected count of "Unknown info" messages.
  size_t messages;
};

class ReadStoredValuesTest : public ::testing::TestWithParam<ValuesCase> {};

// ReadStoredValues rewrites the list in place to the bare queries and returns the flags.
TEST_P(ReadStoredValuesTest, WalksFromTheLastValue) {
  const ValuesCase& c = GetParam();
  StringList values = ListOf(c.values);
  RecordingFrontEnd fe;
  EXPECT_EQ(ReadStoredValues(values, c.flagsBefore, fe), c.flags);
  EXPECT_EQ(values.Texts(), c.queries);
  EXPECT_EQ(fe.messages.size(), c.messages);
  for (const auto& m : fe.messages) EXPECT_EQ(m, "Unknown info in query strings, info removed");
}

// An unprefixed first value is kept whole as a query and sets flags 6, even over a later "s:5".
// When it starts with lowercase "ldap:" and ends in a digit, that digit sets the flags instead. An
// unprefixed value anywhere else is dropped with a message. Empty values stay as empty queries and
// leave the flags alone.
const std::string kLegacy = "ldap:///o=corp??sub?(cn=a*)";

// "q:" and "s:" prefixes match in any case. An "s:" value that is empty, not a number, followed by
// junk or overflowing gives 6. Only its first ten characters are read, so "0000000012junk" gives
// 12. When several "s:" values are stored, the earliest one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStoredValuesTest,
    ::testing::Values(
        ValuesCase{"nothingKeepsFlags", {}, 3, {}, 3, 0},
        ValuesCase{"onlyOptions", {"s:6"}, 0, {}, 6, 0},
        ValuesCase{"prefixesInAnyCase", {"Q:" + kLegacy, "S:5"}, 0, {kLegacy}, 5, 0},
        ValuesCase{"queriesWithoutOptionsKeepFlags", {"q:a", "", "q:b"}, 9, {"a", "", "b"}, 9, 0},
        ValuesCase{"optionsNotANumber", {"q:a", "s:x"}, 0, {"a"}, 6, 0},
        ValuesCase{"optionsEmpty", {"q:a", "s:"}, 1, {"a"}, 6, 0},
        ValuesCase{"optionsTrailingJunk", {"q:a", "s:5x"}, 1, {"a"}, 6, 0},
        ValuesCase{"optionsTooLarge", {"q:a", "s:99999999999"}, 1, {"a"}, 6, 0},
        ValuesCase{"optionsCutAtTenCharacters", {"q:a", "s:0000000012junk"}, 1, {"a"}, 12, 0},
        ValuesCase{"firstOptionsValueWins", {"q:a", "s:1", "s:4"}, 0, {"a"}, 1, 0},
        ValuesCase{"legacyWithDigit", {kLegacy + "5"}, 0, {kLegacy + "5"}, 5, 0},
        ValuesCase{"legacyWithoutDigit", {kLegacy}, 1, {kLegacy}, 6, 0},
        ValuesCase{"legacyNeedsExactCaseLdap", {"LDAP:///o=corp??sub?(cn=a*)5"}, 0,
                   {"LDAP:///o=corp??sub?(cn=a*)5"}, 6, 0},
        ValuesCase{"twoUnknownValues", {"abc", "def"}, 0, {"abc"}, 6, 1},
        ValuesCase{"unprefixedThenOptions", {kLegacy, "s:5"}, 0, {kLegacy}, 6, 0},
        ValuesCase{"optionsThenUnprefixed", {"s:5", kLegacy}, 0, {}, 5, 1},
        ValuesCase{"unknownBesideAnEmptyValue", {"", "junk"}, 2, {""}, 2, 1},
        ValuesCase{"unknownBetweenQueries", {"q:a", "junk", "q:b", "s:3"}, 0, {"a", "b"}, 3, 1}),
    [](const auto& info) { return info.param.name; });

// The query is cut to its first 10000 characters after the "q:" prefix is removed.
TEST(ReadStoredValues, CutsAQueryAtTenThousandCharacters) {
  StringList values = ListOf({"q:" + std::string(20000, 'x')});
  RecordingFrontEnd fe;
  ReadStoredValues(values, 0, fe);
  ASSERT_EQ(values.Count(), 1u);
  EXPECT_EQ(values[0].size(), 10000u);
}

// ---- storing values ------------------------------------------------------------------------

TEST(StoredValues, DropsBlankQueriesFromTheListItself) {
  // Blank means empty or only space, tab, CR or LF. Such queries are removed from the caller's
  // list too, and the options value comes last, e.g. add mode with includes stored as "s:5".
  StringList queries = ListOf({"q1", " ", "q3", "", "\t\r\n"});
  const StringList values = StoredValues(queries, QueryFlagsFrom(true, false, true, false));
  EXPECT_EQ(values.Texts(), (std::vector<std::string>{"q:q1", "q:q3", "s:5"}));
  EXPECT_EQ(queries.Texts(), (std::vector<std::string>{"q1", "q3"}));
}

// With no query left the stored form is still one "s:" value, so the flags survive saving an empty
// list.
TEST(StoredValues, OptionsAloneWhenNoQueryIsLeft) {
  StringList queries = ListOf({"  "});
  EXPECT_EQ(StoredValues(queries, 0).Texts(), (std::vector<std::string>{"s:0"}));
  EXPECT_TRUE(queries.Empty());
}

// Flags 15 set every bit. A query ending in a digit still round-trips unchanged, because its "q:"
// prefix keeps it from the legacy reading.
TEST(StoredValues, ReadBackGivesTheSameQueriesAndFlags) {
  StringList queries = ListOf({"ldap:///o=corp??sub?(cn=a*)5", "ldap:///ou=x.o=corp??one?(sn=b)"});
  StringList values = StoredValues(queries, 15);
  RecordingFrontEnd fe;
  EXPECT_EQ(ReadStoredValues(values, 0, fe), 15);
  EXPECT_EQ(values.Texts(), queries.Texts());
  EXPECT_TRUE(fe.messages.empty());
}

// Each control owns one distinct bit and the four together make 15, so any mix fits one "s:"
// value.
TEST(QueryFlagsFrom, OneBitPerControl) {
  EXPECT_EQ(QueryFlagsFrom(false, false, false, false), 0);
  EXPECT_EQ(QueryFlagsFrom(true, false, false, false), qfAddMode);
  EXPECT_EQ(QueryFlagsFrom(false, true, false, false), qfExcludes);
  EXPECT_EQ(QueryFlagsFrom(false, false, true, false), qfIncludes);
  EXPECT_EQ(QueryFlagsFrom(false, false, false, true), qfXChain);
  EXPECT_EQ(QueryFlagsFrom(true, true, true, true), 15);
}

// ---- on a group of the directory ----------------------------------------------------------

class GroupQueriesTest : public CorpHomeTest {
 protected:
  // Every group test starts logged in as admin.corp; a fatal failure there stops the test before
  // any directory call.
  void SetUp() override {
    CorpHomeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LogInAs("admin.corp"));
  }
  // Writes raw values to a group's "L" attribute, so a test can set up stored forms that
  // SaveQueries itself would not produce.
  void Store(const std::string& group, const std::vector<std::string>& values) {
    WriteAttrValues(state_.DSContext, group, "L", ListOf(values), false);
  }
  RecordingFrontEnd fe_;
};

// staff.corp loads as one query with flags 5. A console load also spreads the mask into the
// AddMode, UseExcludes and UseIncludes booleans, so 5 means add and include without exclude.
TEST_F(GroupQueriesTest, ConsoleLoadSetsTheOptionBooleans) {
  LoadQueries(state_, fe_, "staff.corp", "L", kConsoleQueries);
  EXPECT_EQ(state_.Queries.Texts(), (std::vector<std::string>{"ldap:///o=corp??sub?(sn=User)"}));
  EXPECT_EQ(state_.QueryFlags, 5);
  EXPECT_TRUE(state_.AddMode);
  EXPECT_FALSE(state_.UseExcludes);
  EXPECT_TRUE(state_.UseIncludes);
  EXPECT_TRUE(fe_.messages.empty());
}

// A group with no values leaves QueryFlags at 3, which has the excludes bit.
TEST_F(GroupQueriesTest, AGroupWithoutValuesKeepsTheFlagsInForce) {
  state_.QueryFlags = 3;
  LoadQueries(state_, fe_, "empty.corp", "L", kConsoleQueries);
  EXPECT_TRUE(state_.Queries.Empty());
  EXPECT_EQ(state_.QueryFlags, 3);
  EXPECT_TRUE(state_.UseExcludes);

  // In the editor the empty list becomes one query to edit. The front end got a load notice and
  // the flags from both loads, hence two of each.
  LoadQueries(state_, fe_, "empty.corp", "L", kEditorQueries);
  EXPECT_EQ(state_.Queries.Texts(), (std::vector<std::string>{""}));  // one empty query to edit
  EXPECT_EQ(fe_.queriesLoaded, 2);
  EXPECT_EQ(fe_.shownFlags, (std::vector<int>{3, 3}));
}

// The attribute name matches in any case ("l"). The editor load notifies the front end but leaves
// the AddMode boolean as it was.
TEST_F(GroupQueriesTest, TheEditorIsToldOfTheLoadedQueriesAndFlags) {
  state_.AddMode = false;
  LoadQueries(state_, fe_, "staff.corp", "l", kEditorQueries);
  EXPECT_EQ(state_.Queries.Count(), 1u);
  EXPECT_EQ(fe_.queriesLoaded, 1);
  EXPECT_EQ(fe_.shownFlags, (std::vector<int>{5}));
  EXPECT_FALSE(state_.AddMode);  // the editor's controls hold the options
}

// With the URL first it gets the legacy reading: it yields 6 and overrides "s:5".
TEST_F(GroupQueriesTest, StoredOrderDecidesTheLegacyReading) {
  Store("empty.corp", {"ldap:///o=corp??sub?(cn=a*)", "s:5"});
  LoadQueries(state_, fe_, "empty.corp", "L", kConsoleQueries);
  EXPECT_EQ(state_.QueryFlags, 6);
  EXPECT_EQ(state_.Queries.Count(), 1u);
  EXPECT_TRUE(fe_.messages.empty());

  // With the URL last it is unknown and dropped with a message, so "s:5" gives the flags.
  Store("empty.corp", {"s:5", "ldap:///o=corp??sub?(cn=a*)"});
  LoadQueries(state_, fe_, "empty.corp", "L", kConsoleQueries);
  EXPECT_EQ(state_.QueryFlags, 5);
  EXPECT_TRUE(state_.Queries.Empty());
  EXPECT_EQ(fe_.messages, (std::vector<std::string>{"Unknown info in query strings, info removed"}));
}

// Reading a missing group throws DirError before state or the front end changes.
TEST_F(GroupQueriesTest, AFailedReadLeavesQueriesAndFlagsAsTheyWere) {
  state_.Queries.Add("kept");
  state_.QueryFlags = 9;
  EXPECT_THROW(LoadQueries(state_, fe_, "nosuchgroup.corp", "L", kConsoleQueries), DirError);
  EXPECT_EQ(state_.Queries.Texts(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(state_.QueryFlags, 9);
  EXPECT_EQ(fe_.queriesLoaded, 0);
}

// A save also updates state: the blank query leaves state_.Queries and QueryFlags takes the saved
// mask. The editor reload, started from flags 0, shows the stored "s:5" is read back.
TEST_F(GroupQueriesTest, SaveDropsBlankQueriesAndStoresTheOptionsLast) {
  state_.Queries = ListOf({"ldap:///o=corp??sub?(cn=q1)", " ", "ldap:///o=corp??one?(cn=q3)"});
  SaveQueries(state_, "empty.corp", "L", QueryFlagsFrom(true, false, true, false));
  EXPECT_EQ(state_.Queries.Count(), 2u);
  EXPECT_EQ(state_.QueryFlags, 5);
  EXPECT_EQ(ReadAttrValues(state_.DSContext, "empty.corp", "L", ';').Texts(),
            (std::vector<std::string>{"q:ldap:///o=corp??sub?(cn=q1)", "q:ldap:///o=corp??one?(cn=q3)", "s:5"}));

  state_.QueryFlags = 0;
  LoadQueries(state_, fe_, "empty.corp", "L", kEditorQueries);
  EXPECT_EQ(state_.Queries.Texts(),
            (std::vector<std::string>{"ldap:///o=corp??sub?(cn=q1)", "ldap:///o=corp??one?(cn=q3)"}));
  EXPECT_EQ(state_.QueryFlags, 5);
}

TEST_F(GroupQueriesTest, ARefusedSaveRaisesAndLeavesQueriesAndFlagsAsTheyWere) {
  Store("staff.corp", {"q:old", "s:1"});
  state_.Queries = ListOf({"ldap:///o=corp??sub?(cn=q1)", " "});
  state_.QueryFlags = 1;
  // Injects a no-access fault into DirModifyObject, so SaveQueries sees its write refused. State
  // keeps the blank query and flag 1, and the group keeps its earlier values.
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_THROW(SaveQueries(state_, "staff.corp", "L", 8), DirError);
  EXPECT_EQ(state_.Queries.Texts(), (std::vector<std::string>{"ldap:///o=corp??sub?(cn=q1)", " "}));
  EXPECT_EQ(state_.QueryFlags, 1);
  EXPECT_EQ(ReadAttrValues(state_.DSContext, "staff.corp", "L", ';').Texts(),
            (std::vector<std::string>{"q:old", "s:1"}));
}

// Every earlier value, the unknown "junk" included, gives way to exactly the saved queries and
// options.
TEST_F(GroupQueriesTest, SaveReplacesEveryEarlierValue) {
  Store("staff.corp", {"junk", "q:old", "s:1"});
  state_.Queries = ListOf({"ldap:///o=corp??sub?(cn=new)"});
  SaveQueries(state_, "staff.corp", "L", 8);
  EXPECT_EQ(ReadAttrValues(state_.DSContext, "staff.corp", "L", ';').Texts(),
            (std::vector<std::string>{"q:ldap:///o=corp??sub?(cn=new)", "s:8"}));
}

}  // namespace
