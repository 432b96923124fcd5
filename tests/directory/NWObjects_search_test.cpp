/*
 * Tests the object search and the subordinate listing against the CorpTree fixture's directory. A
 * filter built from tokens goes to SearchObjects or SearchAllObjects through Release, because the
 * search takes it over. SearchObjects returns labels and names in alternating entries and keeps
 * what it found before a failing batch, while SearchAllObjects raises on any failure.
 * ListSubordinates runs with and without info records, and for all objects or containers only.
 * Call counts and injected faults check batching, the closing of iterations, and the freeing of
 * filters and buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "directory/ClientGuards.h"
#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"
#include "tests/support/CaseNames.h"

namespace {

/// A filter "base class is cls" for one search, which uses it up; the
/// operand text lives as long as the filter.
class BaseClassFilter {
 public:
  explicit BaseClassFilter(std::string cls) : cls_(std::move(cls)) {
    // The base-class token, the class name and the end mark are added in that order; each add must
    // return 0.
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftBaseClass, nullptr, 0), 0);
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftAttrName, cls_.c_str(), SYN_CI_STRING), 0);
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftEnd, nullptr, 0), 0);
  }
  // Hands the filter to the caller, so call this once and pass the result to one search only.
  PDirFilter Get() { return filter_.Release(); }

 private:
  std::string cls_;
  // Declared after cls_, so it is destroyed first, and a filter that was never released does not
  // outlive the operand text it points to.
  DirFilterGuard filter_;
};

class SearchTest : public CorpTreeTest {
 protected:
  /// Adds n users u000.. below the unit many.CORP.
  void AddManyUsers(int n) {
    std::string ldif = "version: 1\n\ndn: ou=many,o=CORP\nobjectClass: organizationalUnit\nou: many\n\n";
    for (int i = 0; i < n; ++i) {
      char cn[16];
      // The format pads to three digits, so 400 users are named u000 to u399.
      std::snprintf(cn, sizeof cn, "u%03d", i);
      ldif += std::string("dn: cn=") + cn + ",ou=many,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: S\n\n";
    }
    ImportTree("CORP", ldif);
  }
  static std::vector<std::string> Names(const StringList& pairs) {
    std::vector<std::string> names;
    // Odd positions hold the names: {label, A, label, B} gives {A, B}.
    for (size_t i = 1; i < pairs.Count(); i += 2) names.push_back(pairs[i]);
    return names;
  }
};

TEST_F(SearchTest, FindsPairsOfLabelAndName) {
  BaseClassFilter users("User");
  const StringList found = SearchObjects(ctx_, "sales.CORP", users.Get(), scopeSubtree);
  ASSERT_EQ(found.Count(), 4u);
  EXPECT_EQ(found[0], "Object Name");
  EXPECT_EQ(found[2], "Object Name");
  std::vector<std::string> names = Names(found);
  // std::sort compares bytes, so Bob comes before alice here.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Bob.sales.CORP", "alice.sales.CORP"}));
  ExpectBuffersFreed();
}

TEST_F(SearchTest, ScopeOneAndBase) {
  // A search hands its filter to the library, so each search gets its own.
  BaseClassFilter units("Organizational Unit"), unit("Organizational Unit");
  // scopeOne finds only the units directly below CORP, and scopeBase finds only the base itself.
  EXPECT_EQ(Names(SearchObjects(ctx_, "CORP", units.Get(), scopeOne)).size(), 2u);  // sales, empty
  EXPECT_EQ(Names(SearchObjects(ctx_, "sales.CORP", unit.Get(), scopeBase)),
            std::vector<std::string>{"sales.CORP"});
}

TEST_F(SearchTest, NothingFoundOrNoSuchBaseGivesAnEmptyList) {
  BaseClassFilter volumes("Volume");
  EXPECT_TRUE(SearchObjects(ctx_, "CORP", volumes.Get(), scopeSubtree).Empty());
  BaseClassFilter users("User");
  // A missing base gives an empty list here instead of a raise.
  EXPECT_TRUE(SearchObjects(ctx_, "nowhere.CORP", users.Get(), scopeSubtree).Empty());
  ExpectBuffersFreed();
}

TEST_F(SearchTest, SeveralBatchesGiveEveryObjectOnce) {
  AddManyUsers(400);
  BaseClassFilter users("User");
  const StringList found = SearchObjects(ctx_, "many.CORP", users.Get(), scopeSubtree);
  // 400 users do not fit one batch, so more than one DirSearch call is made. The 800 entries are
  // 400 label-name pairs with no name twice.
  EXPECT_GT(DirClientCallCount("DirSearch"), 1);
  EXPECT_EQ(found.Count(), 800u);
  std::vector<std::string> names = Names(found);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(SearchTest, FailingSecondBatchKeepsTheFirstBatch) {
  AddManyUsers(400);
  BaseClassFilter users("User");
  DirClientInjectFault("DirSearch", 2, DERR_INVALID_ITERATION);
  const StringList found = SearchObjects(ctx_, "many.CORP", users.Get(), scopeSubtree);
  EXPECT_GT(found.Count(), 0u);
  EXPECT_LT(found.Count(), 800u);
  // The kept part ends on whole pairs. The failing second batch stops the search after two calls
  // and closes the open iteration once.
  EXPECT_EQ(found.Count() % 2, 0u);
  EXPECT_EQ(DirClientCallCount("DirSearch"), 2);
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

// The query run's search: any failure while the search runs raises, so that
// a partial answer never passes as the whole one.
TEST_F(SearchTest, WholeSearchRaisesWhereTheBrowsingSearchGivesWhatItFound) {
  AddManyUsers(400);
  BaseClassFilter users("User");
  // Without faults, the whole search returns all 400 pairs.
  EXPECT_EQ(SearchAllObjects(ctx_, "many.CORP", users.Get(), scopeSubtree).Count(), 800u);

  struct Case {
    const char* base;
    int failingBatch;  // 0: none injected
    int32_t code;
  };
  // A missing base raises without any injected fault. A failing first batch leaves no iteration to
  // close, while a failing second batch closes it once.
  for (const Case& c : {Case{"nowhere.CORP", 0, DERR_NO_SUCH_ENTRY}, Case{"many.CORP", 1, DERR_STORE_BUSY},
                        Case{"many.CORP", 2, DERR_STORE_FAILED}}) {
    DirClientClearFaults();
    if (c.failingBatch > 0) DirClientInjectFault("DirSearch", c.failingBatch, c.code);
    BaseClassFilter filter("User");
    try {
      SearchAllObjects(ctx_, c.base, filter.Get(), scopeSubtree);
      ADD_FAILURE() << "no error for " << c.base << " batch " << c.failingBatch;
    } catch (const DirError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
    EXPECT_EQ(DirClientCallCount("DirCloseIteration"), c.failingBatch == 2 ? 1 : 0);
    ExpectBuffersFreed();
  }
}

TEST_F(SearchTest, PresenceOfAnAttributeTheSchemaLacksIsRefusedBySearch) {
  const std::string ghost = "Ghost Attribute";
  DirFilterGuard filter;
  ASSERT_EQ(DirFilterAddToken(filter.Get(), ftPresent, nullptr, 0), 0);
  ASSERT_EQ(DirFilterAddToken(filter.Get(), ftAttrName, ghost.c_str(), SYN_CI_STRING), 0);
  ASSERT_EQ(DirFilterAddToken(filter.Get(), ftEnd, nullptr, 0), 0);
  try {
    SearchAllObjects(ctx_, "CORP", filter.Release(), scopeSubtree);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_ILLEGAL_ATTRIBUTE);
  }
}

// Hundreds of operands in one group: the filter fits the search's request
// and the directory answers it.
TEST_F(SearchTest, HundredsOfOperandsInOneGroupAreAnswered) {
  AddManyUsers(400);
  for (const uint16_t group : {uint16_t{ftOr}, uint16_t{ftAnd}}) {
    std::vector<std::string> operands;
    for (int i = 0; i < 300; ++i) {
      char cn[16];
      // For ftOr the operands are the names u000 to u299. For ftAnd each operand is the pattern
      // u*, and the index argument goes unused.
      std::snprintf(cn, sizeof cn, group == ftOr ? "u%03d" : "u*", i);
      operands.push_back(cn);
    }
    const std::string cnAttr = "CN";
    DirFilterGuard filter;
    for (size_t i = 0; i < operands.size(); ++i) {
      // The group token goes between operands and never before the first, so n operands take n-1
      // group tokens.
      if (i > 0) {
        ASSERT_EQ(DirFilterAddToken(filter.Get(), group, nullptr, 0), 0);
      }
      ASSERT_EQ(DirFilterAddToken(filter.Get(), ftAttrName, cnAttr.c_str(), SYN_CI_STRING), 0);
      ASSERT_EQ(DirFilterAddToken(filter.Get(), ftEqual, nullptr, 0), 0);
      ASSERT_EQ(DirFilterAddToken(filter.Get(), ftValue, operands[i].c_str(), SYN_CI_STRING), 0);
    }
    ASSERT_EQ(DirFilterAddToken(filter.Get(), ftEnd, nullptr, 0), 0);
    const StringList found = SearchAllObjects(ctx_, "many.CORP", filter.Release(), scopeSubtree);
    // "|": the 300 users named; "&": every user matches all 300 patterns.
    EXPECT_EQ(found.Count(), group == ftOr ? 600u : 800u);
    if (group == ftOr) {
      // u299 is the last name asked for; u300 exists in the unit but is not among the operands.
      EXPECT_NE(found.IndexOf("u299.many.CORP"), -1);
      EXPECT_EQ(found.IndexOf("u300.many.CORP"), -1);
    }
  }
}

TEST_F(SearchTest, RefusedFilterRaisesWithoutSearchingAndIsFreed) {
  BaseClassFilter users("User");
  // The refusal comes while the filter is put into the request buffer, before any DirSearch.
  DirClientInjectFault("DirBufPutFilter", 1, DERR_INVALID_REQUEST);
  try {
    SearchObjects(ctx_, "CORP", users.Get(), scopeSubtree);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_INVALID_REQUEST);
  }
  EXPECT_EQ(DirClientCallCount("DirSearch"), 0);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);  // the library did not take it
  ExpectBuffersFreed();
}

TEST_F(SearchTest, FilterTheLibraryCannotParseRaises) {
  // An operand with no operator: the library refuses the filter itself.
  DirFilterGuard broken;
  ASSERT_EQ(DirFilterAddToken(broken.Get(), ftOpen, nullptr, 0), 0);
  ASSERT_EQ(DirFilterAddToken(broken.Get(), ftEnd, nullptr, 0), 0);
  EXPECT_THROW(SearchObjects(ctx_, "CORP", broken.Release(), scopeSubtree), DirError);
  // Like a refused put, the unparsable filter stops the call before DirSearch and is freed once.
  EXPECT_EQ(DirClientCallCount("DirSearch"), 0);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);
  ExpectBuffersFreed();
}

TEST_F(SearchTest, OverlongBaseIsRefusedAndTheFilterFreed) {
  BaseClassFilter users("User");
  const std::string fits(514, 'b'), tooLong(515, 'b');
  // A 515-character base is refused before any buffer is allocated, and the filter is still freed.
  EXPECT_THROW(SearchObjects(ctx_, tooLong, users.Get(), scopeSubtree), DirError);
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
  EXPECT_EQ(DirClientCallCount("DirFilterFree"), 1);
  // 514 characters fit the buffer; the directory finds no such base.
  BaseClassFilter again("User");
  EXPECT_TRUE(SearchObjects(ctx_, fits, again.Get(), scopeSubtree).Empty());
  ExpectBuffersFreed();
}

using ListTest = CorpTreeTest;

TEST_F(ListTest, SubordinatesWithTheContainerAppendedSorted) {
  // All subordinates without info records, sorted without regard to case: alice, Bob, eng.
  const StringList lines = ListSubordinates(ctx_, "sales.CORP", false, true);
  EXPECT_EQ(lines.Texts(), (std::vector<std::string>{"alice.sales.CORP", "Bob.sales.CORP", "eng.sales.CORP"}));
  // With no info requested, the object slots stay empty.
  EXPECT_EQ(lines.Object(0), nullptr);
  ExpectBuffersFreed();
}

TEST_F(ListTest, ContainersOnlyWithInfo) {
  // Containers only, each with an hobject info record.
  const StringList lines = ListSubordinates(ctx_, "CORP", true, false);
  EXPECT_EQ(lines.Texts(), (std::vector<std::string>{"empty.CORP", "sales.CORP"}));
  const auto* sales = lines.ObjectAs<hobject>(1);
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->BaseClass, "Organizational Unit");
  // All three subordinates of sales are counted, though only eng is a container.
  EXPECT_EQ(sales->SubordinateCount, 3u);
  EXPECT_TRUE(sales->EntryFlags & entryContainer);
  EXPECT_FALSE(sales->Flag);
  EXPECT_EQ(lines.ObjectAs<hobject>(0)->SubordinateCount, 0u);
}

TEST_F(ListTest, EmptyContainerGivesAnEmptyList) {
  EXPECT_TRUE(ListSubordinates(ctx_, "empty.CORP", true, true).Empty());
}

TEST_F(ListTest, ContainerPartIsTheNameAsPassed) {
  // Listing only containers below sales gives eng alone, and the container part keeps the case it
  // was passed in.
  EXPECT_EQ(ListSubordinates(ctx_, "SALES.corp", false, false).Texts(), std::vector<std::string>{"eng.SALES.corp"});
}

TEST_F(ListTest, MissingContainerRaises) {
  try {
    ListSubordinates(ctx_, "nowhere.CORP", true, true);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_SUCH_ENTRY);
  }
  ExpectBuffersFreed();
}

// Both listings over several batches: every line once, sorted; a failing
// second batch closes the iteration and raises, with no partial list.
class ListBatchesTest : public ListTest, public ::testing::WithParamInterface<bool> {
 protected:
  // True lists all objects through DirList; false lists only containers through DirListContainers.
  const char* Operation() const { return GetParam() ? "DirList" : "DirListContainers"; }
};

TEST_P(ListBatchesTest, SeveralBatchesThenAFailingOne) {
  std::string ldif = "version: 1\n\n";
  // Entries are imported from index 299 down to 0, so a sorted result cannot come from the import
  // order.
  for (int i = 299; i >= 0; --i) {
    const std::string ou = "Unit" + std::to_string(i);
    ldif += "dn: ou=" + ou + ",ou=empty,o=CORP\nobjectClass: organizationalUnit\nou: " + ou + "\n\n";
    const std::string cn = "user" + std::to_string(i);
    ldif += "dn: cn=" + cn + ",ou=empty,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: S\n\n";
  }
  ImportTree("CORP", ldif);
  const StringList lines = ListSubordinates(ctx_, "empty.CORP", true, GetParam());
  ASSERT_GT(DirClientCallCount(Operation()), 1) << "one batch held every subordinate";
  EXPECT_EQ(lines.Count(), GetParam() ? 600u : 300u);
  // Each line must compare strictly below the next, so the list is sorted and holds no line twice.
  for (size_t i = 1; i < lines.Count(); ++i) EXPECT_LT(CompareText(lines[i - 1], lines[i]), 0) << lines[i];
  // The first line is Unit0's: in a case-blind order, unit names come before user names, and Unit0
  // comes before Unit1 and Unit10.
  EXPECT_EQ(lines.IndexOf("unit0.empty.CORP"), 0);

  DirClientClearFaults();
  // The fault is set after clearing, so the second listing call of this new run fails, and the
  // call must raise without giving a partial list.
  DirClientInjectFault(Operation(), 2, DERR_STORE_FAILED);
  try {
    ListSubordinates(ctx_, "empty.CORP", true, GetParam());
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_STORE_FAILED);
  }
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

INSTANTIATE_TEST_SUITE_P(AllObjectsOrContainers, ListBatchesTest, ::testing::Bool(),
                         ValueCaseName());

}  // namespace
