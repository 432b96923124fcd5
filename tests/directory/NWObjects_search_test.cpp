#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "directory/ClientGuards.h"
#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

/// A filter "base class is cls"; the operand text lives as long as the filter.
class BaseClassFilter {
 public:
  explicit BaseClassFilter(std::string cls) : cls_(std::move(cls)) {
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftBaseClass, nullptr, 0), 0);
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftAttrName, cls_.c_str(), SYN_CI_STRING), 0);
    EXPECT_EQ(DirFilterAddToken(filter_.Get(), ftEnd, nullptr, 0), 0);
  }
  PDirFilter Get() const { return filter_.Get(); }

 private:
  std::string cls_;
  DirFilterGuard filter_;
};

class SearchTest : public CorpTreeTest {
 protected:
  /// Adds n users u000.. below the unit many.CORP.
  void AddManyUsers(int n) {
    std::string ldif = "version: 1\n\ndn: ou=many,o=CORP\nobjectClass: organizationalUnit\nou: many\n\n";
    for (int i = 0; i < n; ++i) {
      char cn[16];
      std::snprintf(cn, sizeof cn, "u%03d", i);
      ldif += std::string("dn: cn=") + cn + ",ou=many,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: S\n\n";
    }
    ImportTree("CORP", ldif);
  }
  static std::vector<std::string> Names(const StringList& pairs) {
    std::vector<std::string> names;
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
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Bob.sales.CORP", "alice.sales.CORP"}));
  ExpectBuffersFreed();
}

TEST_F(SearchTest, ScopeOneAndBase) {
  // A search hands its filter to the library, so each search gets its own.
  BaseClassFilter units("Organizational Unit"), unit("Organizational Unit");
  EXPECT_EQ(Names(SearchObjects(ctx_, "CORP", units.Get(), scopeOne)).size(), 2u);  // sales, empty
  EXPECT_EQ(Names(SearchObjects(ctx_, "sales.CORP", unit.Get(), scopeBase)),
            std::vector<std::string>{"sales.CORP"});
}

TEST_F(SearchTest, NothingFoundOrNoSuchBaseGivesAnEmptyList) {
  BaseClassFilter volumes("Volume");
  EXPECT_TRUE(SearchObjects(ctx_, "CORP", volumes.Get(), scopeSubtree).Empty());
  BaseClassFilter users("User");
  EXPECT_TRUE(SearchObjects(ctx_, "nowhere.CORP", users.Get(), scopeSubtree).Empty());
  ExpectBuffersFreed();
}

TEST_F(SearchTest, SeveralBatchesGiveEveryObjectOnce) {
  AddManyUsers(400);
  BaseClassFilter users("User");
  const StringList found = SearchObjects(ctx_, "many.CORP", users.Get(), scopeSubtree);
  EXPECT_GT(DirClientCallCount("DirSearch"), 1);
  EXPECT_EQ(found.Count(), 800u);
  std::vector<std::string> names = Names(found);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(SearchTest, FailingSecondBatchKeepsTheFirstBatch) {
  AddManyUsers(400);
  BaseClassFilter users("User");
  DirClientInjectFault("DirSearch", 2, DERR_STORE_FAILED);
  const StringList found = SearchObjects(ctx_, "many.CORP", users.Get(), scopeSubtree);
  EXPECT_GT(found.Count(), 0u);
  EXPECT_LT(found.Count(), 800u);
  EXPECT_EQ(found.Count() % 2, 0u);
  EXPECT_EQ(DirClientCallCount("DirSearch"), 2);
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

TEST_F(SearchTest, RefusedFilterRaisesWithoutSearching) {
  BaseClassFilter users("User");
  DirClientInjectFault("DirBufPutFilter", 1, DERR_INVALID_REQUEST);
  try {
    SearchObjects(ctx_, "CORP", users.Get(), scopeSubtree);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_INVALID_REQUEST);
  }
  EXPECT_EQ(DirClientCallCount("DirSearch"), 0);
  ExpectBuffersFreed();
}

TEST_F(SearchTest, OverlongBaseIsRefused) {
  BaseClassFilter users("User");
  EXPECT_THROW(SearchObjects(ctx_, std::string(515, 'b'), users.Get(), scopeSubtree), DirError);
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
}

using ListTest = CorpTreeTest;

TEST_F(ListTest, SubordinatesWithTheContainerAppendedSorted) {
  const StringList lines = ListSubordinates(ctx_, "sales.CORP", false, true);
  EXPECT_EQ(lines.Texts(), (std::vector<std::string>{"alice.sales.CORP", "Bob.sales.CORP", "eng.sales.CORP"}));
  EXPECT_EQ(lines.Object(0), nullptr);
  ExpectBuffersFreed();
}

TEST_F(ListTest, ContainersOnlyWithInfo) {
  const StringList lines = ListSubordinates(ctx_, "CORP", true, false);
  EXPECT_EQ(lines.Texts(), (std::vector<std::string>{"empty.CORP", "sales.CORP"}));
  const auto* sales = lines.ObjectAs<hobject>(1);
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->BaseClass, "Organizational Unit");
  EXPECT_EQ(sales->SubordinateCount, 3u);
  EXPECT_TRUE(sales->EntryFlags & entryContainer);
  EXPECT_FALSE(sales->Flag);
  EXPECT_EQ(lines.ObjectAs<hobject>(0)->SubordinateCount, 0u);
}

TEST_F(ListTest, EmptyContainerGivesAnEmptyList) {
  EXPECT_TRUE(ListSubordinates(ctx_, "empty.CORP", true, true).Empty());
}

TEST_F(ListTest, FailingBatchClosesTheIterationAndRaises) {
  std::string ldif = "version: 1\n\n";
  for (int i = 0; i < 300; ++i) {
    const std::string ou = "unit" + std::to_string(i);
    ldif += "dn: ou=" + ou + ",ou=empty,o=CORP\nobjectClass: organizationalUnit\nou: " + ou + "\n\n";
  }
  ImportTree("CORP", ldif);
  EXPECT_EQ(ListSubordinates(ctx_, "empty.CORP", true, false).Count(), 300u);
  ASSERT_GT(DirClientCallCount("DirListContainers"), 1) << "one batch held every container";
  DirClientClearFaults();
  DirClientInjectFault("DirListContainers", 2, DERR_STORE_FAILED);
  EXPECT_THROW(ListSubordinates(ctx_, "empty.CORP", true, false), DirError);
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

}  // namespace
