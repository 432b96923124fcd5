/*
 * Tests RunQueries, which reads each stored query's context, scope and filter, searches the
 * directory, and merges the names found into one ordered list without duplicates, each numbered
 * mmAdd. The fixture replaces state_.Queries directly and runs them through a RecordingFrontEnd.
 * Tests check the names found, the message, caret and select events, and how many filter and
 * search calls reach the directory client. Parameterised suites cover the scope words, each value
 * syntax the filter parser converts, and failing searches. Separate tests cover invalid queries,
 * parse errors, injected client faults, large filters and the ShowQueries option.
 */
#include "engine/QueryRun.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/MemberChanges.h"
#include "tests/engine/GroupTree.h"
#include "tests/engine/RecordingFrontEnd.h"

namespace {

class QueryRunTest : public GroupTreeTest {
 protected:
  // Replaces the whole list, so only the given queries run, in the given order.
  void SetQueries(const std::vector<std::string>& queries) {
    state_.Queries.Clear();
    for (const auto& q : queries) state_.Queries.Add(q);
  }
  /// The names found, or {"<nothing>"} when the run gave no list.
  std::vector<std::string> Run(const QueryRunOptions& options = {}) {
    // Every name a run returns must carry mmAdd, the number it gets before any reconciling changes
    // it. A failure names the entry that carries the wrong number.
    const std::optional<StringList> found = RunQueries(state_, fe_, options);
    if (!found) return {"<nothing>"};
    for (size_t i = 0; i < found->Count(); ++i) EXPECT_EQ(found->Number(i), mmAdd) << (*found)[i];
    return found->Texts();
  }
  std::vector<std::string> RunOne(const std::string& query) {
    // Shorthand for a run with exactly one query.
    SetQueries({query});
    return Run();
  }

  RecordingFrontEnd fe_;
};

using Names = std::vector<std::string>;

// jdoe is found by more than one of the three queries but appears once, and the merged result
// comes back as jdoe, kbos, mvries, pjans.
TEST_F(QueryRunTest, SeveralQueriesAreMergedWithoutDuplicatesAndSorted) {
  SetQueries({"ldap:///ou=sales.o=corp??sub?(title=Sales*)",
              "ldap:///o=corp??sub?(&(l=Amsterdam)(title=*Manager))",
              "ldap:///o=corp??sub?(surname=doe)"});
  EXPECT_EQ(Run(), (Names{"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP", "mvries.Sales.CORP",
                          "pjans.Engineering.CORP"}));
  EXPECT_TRUE(fe_.messages.empty());
}

struct ScopeCase {
  const char* name;
  const char* query;
  Names found;
};

class QueryScopes : public QueryRunTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(QueryScopes, SearchFromTheContextWithTheScope) {
  EXPECT_EQ(RunOne(GetParam().query), GetParam().found);
  EXPECT_TRUE(fe_.messages.empty());
}

// base returns only the context object, so a user-class filter finds nothing while (ou=*) finds
// Sales itself. one stops below Sales and misses kbos in Inside. subtree, a word other than base
// and one, searches like sub. t=CORP searches the whole tree. A trailing digit after the filter is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryScopes,
    ::testing::Values(ScopeCase{"base", "ldap:///ou=sales.o=corp??base?(objectclass=user)", {}},
                      ScopeCase{"baseObjectItself", "ldap:///ou=sales.o=corp??base?(ou=*)", {"Sales.CORP"}},
                      ScopeCase{"one",
                                "ldap:///ou=sales.o=corp??one?(objectclass=user)",
                                {"jdoe.Sales.CORP", "mvries.Sales.CORP"}},
                      ScopeCase{"sub",
                                "ldap:///ou=sales.o=corp??sub?(objectclass=user)",
                                {"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP", "mvries.Sales.CORP"}},
                      ScopeCase{"otherScopeWordIsSub",
                                "ldap:///ou=sales.o=corp??subtree?(objectclass=user)",
                                {"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP", "mvries.Sales.CORP"}},
                      ScopeCase{"wholeTree",
                                "ldap:///t=CORP??sub?(l=amsterdam)",
                                {"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP", "pjans.Engineering.CORP"}},
                      ScopeCase{"legacyDigitAfterTheFilter",
                                "ldap:///ou=engineering.o=corp??one?(title=Engineer)5",
                                {"asmit.Engineering.CORP", "tvisser.Engineering.CORP"}}),
    [](const auto& info) { return info.param.name; });

// Each accepted syntax: the converted value finds what the directory holds.
struct SyntaxCase {
  const char* name;
  const char* filter;
  Names found;
};

class FilterValuesBySyntax : public QueryRunTest, public ::testing::WithParamInterface<SyntaxCase> {};

// Builds a subtree query from the context CORP with the case's filter and expects no message from
// the run.
TEST_P(FilterValuesBySyntax, FindTheObjectsHoldingThem) {
  EXPECT_EQ(RunOne(std::string("ldap:///o=corp??sub?") + GetParam().filter), GetParam().found);
  EXPECT_TRUE(fe_.messages.empty()) << fe_.messages[0];
}

// Each value is converted by its attribute's syntax. The DN value is written in dotted form, and
// caseExact misses /home/mvries. A leading $ gives hex, so $1F is 31 and matches mvries's grace
// limit of 31 but not jdoe's 6. Booleans ignore case, and ~= matches dam inside Amsterdam and
// Rotterdam.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, FilterValuesBySyntax,
    ::testing::Values(
        SyntaxCase{"distinguishedName", "(manager=jdoe.sales.corp)", {"asmit.Engineering.CORP"}},
        SyntaxCase{"caseExact", "(unixhome=/home/MVries)", {"mvries.Sales.CORP"}},
        SyntaxCase{"caseExactOtherCase", "(unixhome=/home/mvries)", {}},
        SyntaxCase{"caseIgnore", "(sn=DOE)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"printable", "(serialnumber=SN-0002)", {"mvries.Sales.CORP"}},
        SyntaxCase{"numeric", "(numericid=1001)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"booleanTrue", "(logindisabled=TRUE)", {"mvries.Sales.CORP"}},
        SyntaxCase{"booleanFalse", "(logindisabled=false)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"integerHex", "(logingracelimit>=$1F)", {"mvries.Sales.CORP"}},
        SyntaxCase{"integerAtMost", "(logingracelimit<=6)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"telephone", "(tel=+31 20 555 0101)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"className", "(objectclass=Organizational Unit)",
                   {"Engineering.CORP", "Inside.Sales.CORP", "Sales.CORP"}},
        SyntaxCase{"counter", "(revisioncount>=5)", {"mvries.Sales.CORP"}},
        SyntaxCase{"time", "(logintime>=1700000000)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"approximate", "(&(objectclass=user)(l~=dam))",
                   {"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP", "mvries.Sales.CORP", "pjans.Engineering.CORP"}},
        SyntaxCase{"presence", "(description=*)", {"jdoe.Sales.CORP", "kbos.Inside.Sales.CORP"}},
        SyntaxCase{"blankInValue", "(description=first floor)", {"jdoe.Sales.CORP"}},
        SyntaxCase{"negation", "(&(objectclass=user)(!(l=amsterdam)))",
                   {"admin.CORP", "asmit.Engineering.CORP", "mvries.Sales.CORP", "tvisser.Engineering.CORP"}},
        SyntaxCase{"nestedGroups", "(|(&(l=utrecht)(title=engineer))(uid=kbos))",
                   {"asmit.Engineering.CORP", "kbos.Inside.Sales.CORP", "tvisser.Engineering.CORP"}}),
    [](const auto& info) { return info.param.name; });

// ---- invalid queries and failing filters ------------------------------------------

TEST_F(QueryRunTest, AQueryWithoutContextStopsTheRunAfterTheQueriesBefore) {
  // The second query has no context, so the run stops there without searching the third. Two
  // filters were created, one for each query reached.
  SetQueries({"ldap:///ou=sales.o=corp??sub?(title=Sales*)", "ldap:///??sub?(cn=*)",
              "ldap:///o=corp??sub?(cn=*)"});
  EXPECT_EQ(Run(), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, (Names{"select:1", "message:Query 2 not valid"}));
  EXPECT_EQ(DirClientCallCount("DirBufPutFilter"), 1);  // the first query's search alone
  EXPECT_EQ(DirClientCallCount("DirFilterCreate"), 2);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);  // the invalid query's filter
}

// An empty query list is reported as Query 1 not valid, and no search is attempted.
TEST_F(QueryRunTest, NoQueryAtAllIsOneInvalidQuery) {
  SetQueries({});
  EXPECT_EQ(Run(), Names{"<nothing>"});
  EXPECT_EQ(fe_.messages, Names{"Query 1 not valid"});
  EXPECT_EQ(DirClientCallCount("DirBufPutFilter"), 0);
}

// The console variant refuses an empty filter. kEditorQueries instead searches for the member
// class, finding the two users directly under Sales with scope one.
TEST_F(QueryRunTest, AnEmptyFilterIsInvalidForTheConsoleAndTheMemberClassForTheEditor) {
  SetQueries({"ldap:///ou=sales.o=corp??one?"});
  EXPECT_EQ(Run(), Names{"<nothing>"});
  EXPECT_EQ(fe_.messages, Names{"Query 1 not valid"});

  fe_.messages.clear();
  QueryRunOptions editor;
  editor.Variant = kEditorQueries;
  EXPECT_EQ(Run(editor), (Names{"jdoe.Sales.CORP", "mvries.Sales.CORP"}));
  EXPECT_TRUE(fe_.messages.empty());
}

TEST_F(QueryRunTest, AFilterThatDoesNotParseIsShownAfterTheReportAndCaret) {
  // The second filter lacks its closing parenthesis. Its 14 characters put the expected ) at
  // one-based position 15, and the caret event gives the zero-based 14 before select:1. Only the
  // first query was searched.
  SetQueries({"ldap:///o=corp??sub?(cn=admin)", "ldap:///o=corp??sub?(&(cn=a)(sn=b)", "ldap:///o=corp??sub?(cn=*)"});
  EXPECT_EQ(Run(), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, (Names{"message:) expected at position 15 in filter", "caret:14", "select:1"}));
  EXPECT_EQ(DirClientCallCount("DirBufPutFilter"), 1);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);
}

TEST_F(QueryRunTest, AnAttributeTheMapLacksStopsTheRun) {
  // The map holds givenname, not Given Name, so the run reports the unknown attribute and selects
  // index 0, the only query.
  EXPECT_EQ(RunOne("ldap:///o=corp??sub?(&(objectclass=user)(Given Name=John))"), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, (Names{"message:Unknown attribute: Given Name", "select:0"}));
}

TEST_F(QueryRunTest, ARefusedTokenLeavesTheRunAsTheDirectoryError) {
  // The client refuses the second token added to the filter. The run throws DirError instead of
  // reporting a message, and still frees the filter it created.
  DirClientInjectFault("DirFilterAddToken", 2, DERR_INSUFFICIENT_BUFFER);
  SetQueries({"ldap:///o=corp??sub?(cn=admin)"});
  EXPECT_THROW(RunQueries(state_, fe_), DirError);
  EXPECT_TRUE(fe_.messages.empty());
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);  // the run releases what it made
}

// A store that fails is no failed query: nothing read from it can be trusted,
// and the run ends with the directory error.
TEST_F(QueryRunTest, AStoreThatFailsInASearchEndsTheRunWithTheDirectoryError) {
  // Failing the first or the second search both end in DirError, so a damaged store ends the run
  // whichever query meets it.
  for (int nth : {1, 2}) {
    DirClientClearFaults();
    DirClientInjectFault("DirSearch", nth, DERR_STORE_DAMAGED);
    SetQueries({"ldap:///o=corp??sub?(uid=jdoe)", "ldap:///o=corp??sub?(uid=kbos)"});
    EXPECT_THROW(RunQueries(state_, fe_), DirError) << "search " << nth;
    EXPECT_TRUE(fe_.messages.empty());
  }
}

TEST_F(QueryRunTest, ManyOperandsKeepTheirSlotsUntilTheSearch) {
  // The slots the filter points at must not move while the stores grow, or
  // the search would read other values.
  std::string filter = "(|";
  // Sixty operands that match nothing come before the one that matches pjans, so the run stores
  // many values before the search reads them all.
  for (int i = 0; i < 60; ++i) filter += "(uid=nobody" + std::to_string(i) + ")";
  filter += "(uid=pjans))";
  EXPECT_EQ(RunOne("ldap:///o=corp??sub?" + filter), Names{"pjans.Engineering.CORP"});
}

// A search that fails gives no list at all: in Sync mode a partial answer
// would remove every member it missed. The report is the directory's error;
// the queries after it do not run.
struct FailedSearchCase {
  const char* name;
  const char* query;
  bool failingBatch;
  Names events;
};

class FailedSearches : public QueryRunTest, public ::testing::WithParamInterface<FailedSearchCase> {};

TEST_P(FailedSearches, EndTheRunWithTheDirectoryError) {
  // The parser accepts ghost through this map entry, though the directory holds no such attribute.
  AddToAttributeMap("ghost=Ghost Attribute");
  SetQueries({"ldap:///o=corp??sub?(uid=jdoe)", GetParam().query, "ldap:///o=corp??sub?(uid=kbos)"});
  DirClientClearFaults();
  // The second query's search fails at its first batch.
  if (GetParam().failingBatch) DirClientInjectFault("DirSearch", 2, DERR_INVALID_ITERATION);
  // The first query has already run, yet the run still gives no list; the third query is never
  // searched.
  EXPECT_EQ(Run(), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, GetParam().events);
  EXPECT_EQ(DirClientCallCount("DirBufPutFilter"), 2);  // the third query does not run
}

// Each case's second query fails in its own way. The events show the directory's error text and
// then select:1 for the failing query, after the parser's own warning when it gives one.
INSTANTIATE_TEST_SUITE_P(Cases, FailedSearches,
                         ::testing::Values(
                             // The parser only warns of the presence test; the directory refuses the search.
                             FailedSearchCase{"presenceTestTheDirectoryLacks",
                                              "ldap:///o=corp??sub?(|(ghost=*)(uid=asmit))",
                                              false,
                                              {"message:Unknown attribute",
                                               "message:Netware error -608 (0xFFFFFDA0)", "select:1"}},
                             FailedSearchCase{"contextThatDoesNotExist",
                                              "ldap:///ou=nowhere.o=corp??sub?(objectclass=user)",
                                              false,
                                              {"message:Netware error -601 (0xFFFFFDA7)", "select:1"}},
                             FailedSearchCase{"failingBatch",
                                              "ldap:///o=corp??sub?(uid=asmit)",
                                              true,
                                              {"message:Netware error -630 (0xFFFFFD8A)", "select:1"}}),
                         [](const auto& info) { return info.param.name; });

// An or-group of 302 operands is searched as one filter, and both matching users are found.
TEST_F(QueryRunTest, HundredsOfOperandsInOneGroupAreSearched) {
  std::string filter = "(|";
  for (int i = 0; i < 300; ++i) filter += "(uid=nobody" + std::to_string(i) + ")";
  filter += "(uid=pjans)(uid=kbos))";
  EXPECT_EQ(RunOne("ldap:///o=corp??sub?" + filter),
            (Names{"kbos.Inside.Sales.CORP", "pjans.Engineering.CORP"}));
  EXPECT_TRUE(fe_.messages.empty());
}

TEST_F(QueryRunTest, AFilterLargerThanTheSearchRequestIsAFailedSearch) {
  // Short to write, long to send: each "(p=abc)" carries the attribute's full
  // name; 1020 of them stay below the filter's 4096 tokens.
  AddToAttributeMap("p=Physical Delivery Office Name");
  std::string filter = "(|";
  for (int i = 0; i < 1020; ++i) filter += "(p=abc)";
  filter += ")";
  // The oversized request fails at the directory. The run reports that error with select:0 and
  // gives no list.
  EXPECT_EQ(RunOne("ldap:///o=corp??sub?" + filter), Names{"<nothing>"});
  EXPECT_EQ(fe_.events, (Names{"message:Netware error -649 (0xFFFFFD77)", "select:0"}));
}

TEST_F(QueryRunTest, ShowQueriesWritesEachQueryBeforeItsTestAndAnEmptyLineAtTheEnd) {
  QueryRunOptions show;
  show.ShowQueries = true;
  // ONE is echoed as one. Each query is written before it is tested, and an empty line closes the
  // output even when query 2, with its empty filter, stops the run.
  SetQueries({"ldap:///ou=sales.o=corp??ONE?(uid=jdoe)", "ldap:///o=corp??base?"});
  EXPECT_EQ(Run(show), Names{"<nothing>"});
  EXPECT_EQ(fe_.messages, (Names{"ldap:///ou=sales.o=corp??one?(uid=jdoe)", "ldap:///o=corp??base?",
                                 "Query 2 not valid", ""}));
  fe_.messages.clear();
  SetQueries({"ldap:///o=corp??sub?(uid=jdoe)"});
  // A successful run echoes its query and closes with the same empty line.
  EXPECT_EQ(Run(show), Names{"jdoe.Sales.CORP"});
  EXPECT_EQ(fe_.messages, (Names{"ldap:///o=corp??sub?(uid=jdoe)", ""}));
}

// Scope numbers 0, 1 and 2 map to the words base, one and sub, the forms the ShowQueries echo
// uses.
TEST(ScopeWord, NamesTheThreeScopes) {
  EXPECT_STREQ(ScopeWord(0), "base");
  EXPECT_STREQ(ScopeWord(1), "one");
  EXPECT_STREQ(ScopeWord(2), "sub");
}

}  // namespace
