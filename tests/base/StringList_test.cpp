/*
 * Checks the case-insensitive text comparison and the StringList container through its public
 * calls: lookup with IndexOf, stable sorting, removal of repeated entries, sorted insertion under
 * a duplicates policy, and release of attached objects. Tracked objects count their destructor
 * runs through a shared counter, so a test can tell exactly when the list frees an object it owns.
 * The last test bounds the cost of adding many entries with a duplicate check.
 */
#include "platform/base/StringList.h"

#include <gtest/gtest.h>

namespace {

// Attached object whose destructor increments the counter it was given. The counter is a local
// declared before the list, so it outlives every object the list frees.
struct Tracked : ListObject {
  explicit Tracked(int* counter) : counter(counter) {}
  ~Tracked() override { ++*counter; }
  int* counter;
};

TEST(CompareText, IgnoresCaseOfAsciiLettersOnly) {
  EXPECT_EQ(CompareText("Alice", "aLICE"), 0);
  EXPECT_LT(CompareText("alice", "Bob"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  // A proper prefix sorts before the longer text.
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_NE(CompareText("\xC3\x84", "\xC3\xA4"), 0);  // only A-Z fold
  EXPECT_TRUE(SameText("[ROOT]", "[root]"));
}

TEST(StringList, IndexOfFindsFirstEntryWithoutRegardToCase) {
  // Duplicates in any case are allowed by default, so "A" and "a" both stay and IndexOf("a")
  // returns 1, the first of them.
  StringList list{"b", "A", "a", "c"};
  EXPECT_EQ(list.IndexOf("a"), 1);
  EXPECT_EQ(list.IndexOf("C"), 3);
  EXPECT_EQ(list.IndexOf("d"), -1);
  list.Delete(1);
  EXPECT_EQ(list.IndexOf("A"), 1);  // the index follows deletions
  list.SetText(0, "x");
  // SetText replaces the entry's text, so the old text is no longer found and the new one is found
  // in any case.
  EXPECT_EQ(list.IndexOf("b"), -1);
  EXPECT_EQ(list.IndexOf("X"), 0);
}

TEST(StringList, SortIsStableAndCaseInsensitiveAndKeepsObjects) {
  int freed = 0;
  StringList list;
  list.Add("bob", std::make_unique<Tracked>(&freed));
  list.AddNumber("Alice", 7);
  list.Add("alice");
  // "Alice" and "alice" compare equal, so the stable sort keeps Alice (added second) before alice
  // (added third). The number 7 moves with Alice to index 0, and bob's object moves with bob to
  // index 2.
  list.Sort();
  EXPECT_EQ(list.Join(","), "Alice,alice,bob");
  EXPECT_EQ(list.Number(0), 7);
  EXPECT_NE(list.ObjectAs<Tracked>(2), nullptr);
  list.Clear();
  // Clear frees the one attached Tracked object, so the counter reads 1.
  EXPECT_EQ(freed, 1);
}

TEST(StringList, DeleteRepeatsKeepsTheFirstOfEachRunInAnyCase) {
  int freed = 0;
  StringList list;
  list.AddNumber("b", 1);
  list.AddNumber("A", 2);
  list.Add("a", std::make_unique<Tracked>(&freed));
  list.AddNumber("B", 3);
  list.AddNumber("a", 4);
  // After the stable sort the order is A(2), a(object), a(4), b(1), B(3). DeleteRepeats then keeps
  // A and b, the first of each run, and frees the object of the deleted "a".
  list.Sort();
  list.DeleteRepeats();
  EXPECT_EQ(list.Join(","), "A,b");
  EXPECT_EQ(list.Number(0), 2);
  EXPECT_EQ(list.Number(1), 1);
  EXPECT_EQ(freed, 1);
  // IndexOf is still right after DeleteRepeats removed entries.
  EXPECT_EQ(list.IndexOf("B"), 1);
  // A second call on a list without repeats removes nothing.
  list.DeleteRepeats();
  EXPECT_EQ(list.Count(), 2u);
}

TEST(StringList, SortedListPlacesOnAddAndDuplicatesAreIgnoredOrRefused) {
  StringList list;
  list.SetSorted(true);
  list.SetDuplicates(StringList::Duplicates::Ignore);
  // Entries are placed in case-insensitive order as they are added. Under Ignore, "b" equals the
  // earlier "B" and is dropped, which leaves four entries.
  for (const char* t : {"m", "B", "z", "b", "a"}) list.Add(t);
  EXPECT_EQ(list.Join(","), "a,B,m,z");
  EXPECT_EQ(list.IndexOf("M"), 2);
  list.SetDuplicates(StringList::Duplicates::Error);
  // Under Error, a duplicate in any case throws, and the list keeps its four entries.
  EXPECT_THROW(list.Add("Z"), std::invalid_argument);
  EXPECT_EQ(list.Count(), 4u);
}

TEST(StringList, DeletingAnEntryFreesItsObject) {
  int freed = 0;
  StringList list;
  list.Add("x", std::make_unique<Tracked>(&freed));
  list.Add("y", std::make_unique<Tracked>(&freed));
  // Delete(0) frees x's object and moves y to index 0.
  list.Delete(0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list[0], "y");
}

TEST(StringList, ManyAddsWithDuplicateCheckStayLinear) {
  // 200,000 unique names with a check each: quadratic would not finish.
  StringList list;
  list.SetDuplicates(StringList::Duplicates::Ignore);
  // i modulo 100000 gives each name twice, so the second 100000 adds are all ignored duplicates.
  for (int i = 0; i < 200000; ++i) list.Add("user" + std::to_string(i % 100000));
  EXPECT_EQ(list.Count(), 100000u);
}

}  // namespace
