#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

/// Attribute or class names of the schema file, in file order.
std::vector<std::string> SchemaNames(char kind) {
  std::ifstream in(std::string(getenv("TARNEL_SOURCE_DIR") ? getenv("TARNEL_SOURCE_DIR") : ".") +
                   "/platform/client/schema.txt");
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    // Hidden attributes (the password hash) are not given to readers of the schema.
    if (line.size() > 2 && line[0] == kind && line[1] == '|' && line.find("hidden") == std::string::npos)
      names.push_back(line.substr(2, line.find('|', 2) - 2));
  }
  return names;
}

using SchemaTest = CorpTreeTest;

TEST_F(SchemaTest, ReadAttrDefsGivesEveryDefinitionWithItsRecord) {
  const StringList attrs = ReadAttrDefs(ctx_);
  const auto expected = SchemaNames('A');
  ASSERT_FALSE(expected.empty()) << "schema file not found";
  EXPECT_EQ(attrs.Count(), expected.size());
  for (const auto& name : expected) EXPECT_GE(attrs.IndexOf(name), 0) << name;
  const long member = attrs.IndexOf("Member");
  ASSERT_GE(member, 0);
  const auto* def = attrs.ObjectAs<tAttrObj>(static_cast<size_t>(member));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Info.syntaxId, SYN_DIST_NAME);
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, FirstReadFailingGivesAnEmptyListWithoutRaising) {
  DirClientInjectFault("DirReadAttrDefs", 1, DERR_STORE_FAILED);
  EXPECT_TRUE(ReadAttrDefs(ctx_).Empty());
  DirClientInjectFault("DirReadClassDefs", 1, DERR_STORE_FAILED);
  EXPECT_TRUE(ReadClassDefs(ctx_).Empty());
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, ClassDefsOverSeveralRepliesKeepWhatWasRead) {
  const StringList all = ReadClassDefs(ctx_);
  EXPECT_EQ(all.Count(), SchemaNames('C').size());
  const int batches = DirClientCallCount("DirReadClassDefs");
  if (batches < 2) GTEST_SKIP() << "the class definitions fit one reply";
  DirClientClearFaults();
  DirClientInjectFault("DirReadClassDefs", 2, DERR_STORE_FAILED);
  const StringList part = ReadClassDefs(ctx_);
  EXPECT_GT(part.Count(), 0u);
  EXPECT_LT(part.Count(), all.Count());
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
}

TEST_F(SchemaTest, ClassFlagsBecomeTheThreeBooleans) {
  const StringList classes = ReadClassDefs(ctx_);
  struct Want {
    const char* name;
    bool notContainer, auxiliary, effective;
  };
  for (const Want& w : {Want{"Organization", false, false, true}, Want{"User", true, false, true},
                        Want{"posixAccount", true, true, false}, Want{"Top", true, false, false}}) {
    const long i = classes.IndexOf(w.name);
    ASSERT_GE(i, 0) << w.name;
    const auto* def = classes.ObjectAs<tClassObj>(static_cast<size_t>(i));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->NotContainer, w.notContainer) << w.name;
    EXPECT_EQ(def->Auxiliary, w.auxiliary) << w.name;
    EXPECT_EQ(def->Effective, w.effective) << w.name;
    EXPECT_EQ(def->IconIndex, 0);
  }
}

TEST_F(SchemaTest, ContainableClassesBelowAUnit) {
  const StringList classes = ListContainableClasses(ctx_, "sales.CORP");
  EXPECT_GE(classes.IndexOf("User"), 0);
  EXPECT_GE(classes.IndexOf("Organizational Unit"), 0);
  EXPECT_LT(classes.IndexOf("Country"), 0);
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, NothingContainableGivesAnEmptyList) {
  EXPECT_TRUE(ListContainableClasses(ctx_, "alice.sales.CORP").Empty());
  DirClientInjectFault("DirListContainableClasses", 1, DERR_ILLEGAL_CONTAINMENT);
  EXPECT_TRUE(ListContainableClasses(ctx_, "sales.CORP").Empty());
}

TEST_F(SchemaTest, ContainableClassesRaiseOtherFailures) {
  DirClientInjectFault("DirListContainableClasses", 1, DERR_NO_SUCH_ENTRY);
  try {
    ListContainableClasses(ctx_, "sales.CORP");
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_SUCH_ENTRY);
  }
  EXPECT_THROW(ListContainableClasses(ctx_, std::string(513, 'c')), DirError);
  ExpectBuffersFreed();
}

}  // namespace
