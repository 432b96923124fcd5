/*
 * Checks the schema readers and the containable-class listing against the CorpTree fixture's
 * directory. SchemaNames reads the expected names from the schema text file, and the attribute
 * test compares them with what ReadAttrDefs returns. Injected faults make chosen client calls
 * fail, to show which failures give an empty or shortened list and which raise a DirError. Most
 * tests end with ExpectBuffersFreed, so each failing path is also checked for releasing its reply
 * buffers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

/// Attribute or class names of the schema file, in file order.
std::vector<std::string> SchemaNames(char kind) {
  // The file is looked for below TARNEL_SOURCE_DIR, or below the working directory when that
  // variable is unset. A missing file gives an empty list, which the attribute test reports as its
  // own failure.
  std::ifstream in(std::string(getenv("TARNEL_SOURCE_DIR") ? getenv("TARNEL_SOURCE_DIR") : ".") +
                   "/platform/client/schema.txt");
  std::vector<std::string> names;
  std::string line;
  // For kind 'A', a line such as A|Member|... yields Member. The name runs from the third
  // character to the next bar, or to the end of the line when no further bar follows.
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
  // Both the count and each name must match, so the reader returns exactly the file's names that
  // are not hidden.
  EXPECT_EQ(attrs.Count(), expected.size());
  for (const auto& name : expected) EXPECT_GE(attrs.IndexOf(name), 0) << name;
  const long member = attrs.IndexOf("Member");
  ASSERT_GE(member, 0);
  // The entry's object slot carries the definition record, checked here through the syntax of
  // Member.
  const auto* def = attrs.ObjectAs<tAttrObj>(static_cast<size_t>(member));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Info.syntaxId, SYN_DIST_NAME);
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, FirstReadFailingGivesAnEmptyListWithoutRaising) {
  // The first call of each reader fails with an iteration error, which yields an empty list rather
  // than a raise.
  DirClientInjectFault("DirReadAttrDefs", 1, DERR_INVALID_ITERATION);
  EXPECT_TRUE(ReadAttrDefs(ctx_).Empty());
  DirClientInjectFault("DirReadClassDefs", 1, DERR_INVALID_ITERATION);
  EXPECT_TRUE(ReadClassDefs(ctx_).Empty());
  ExpectBuffersFreed();
}

// A store that cannot be read gives no definitions to trust: its failure is
// raised instead of an empty list.
TEST_F(SchemaTest, AFailureOfTheStoreItselfRaisesTheDirectoryError) {
  for (int32_t code : {DERR_STORE_BUSY, DERR_STORE_FAILED, DERR_STORE_DAMAGED}) {
    for (const char* op : {"DirReadAttrDefs", "DirReadClassDefs"}) {
      SCOPED_TRACE(std::string(op) + " fails with " + std::to_string(code));
      // Clearing first leaves only this pairing's one fault in force.
      DirClientClearFaults();
      DirClientInjectFault(op, 1, code);
      try {
        // Either reader runs only for its raise; the list it returns is discarded.
        std::string(op) == "DirReadAttrDefs" ? ReadAttrDefs(ctx_) : ReadClassDefs(ctx_);
        FAIL() << "no error";
      } catch (const DirError& e) {
        EXPECT_EQ(e.Code(), code);
      }
      ExpectBuffersFreed();
    }
  }
}

TEST_F(SchemaTest, FailureWithinTheReadKeepsTheDefinitionsReadBeforeIt) {
  // Our schema fits one reply of either reader, so the failure is made
  // inside the reply: the fifth (tenth) definition cannot be taken.
  const StringList allClasses = ReadClassDefs(ctx_);
  const StringList allAttrs = ReadAttrDefs(ctx_);
  // The two full reads above advanced the counts, so clearing here makes the faults count from the
  // next calls. The fifth class item and the tenth attribute item then fail, and the reads keep
  // four and nine definitions, each equal to the full list's entry at that place.
  DirClientClearFaults();
  DirClientInjectFault("DirReplyNextClassDef", 5, DERR_NO_MORE_REPLY_ITEMS);
  DirClientInjectFault("DirReplyNextAttrDef", 10, DERR_NO_MORE_REPLY_ITEMS);
  StringList classes, attrs;
  EXPECT_NO_THROW(classes = ReadClassDefs(ctx_));
  EXPECT_NO_THROW(attrs = ReadAttrDefs(ctx_));
  ASSERT_EQ(classes.Count(), 4u);
  ASSERT_EQ(attrs.Count(), 9u);
  for (size_t i = 0; i < classes.Count(); ++i) EXPECT_EQ(classes[i], allClasses[i]);
  for (size_t i = 0; i < attrs.Count(); ++i) EXPECT_EQ(attrs[i], allAttrs[i]);
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, ReplyBufferThatCannotBeHadRaises) {
  DirClientInjectFault("DirBufAlloc", 1, DERR_INSUFFICIENT_BUFFER);
  // Only the reply buffer allocation fails, and that is enough for either reader to raise.
  EXPECT_THROW(ReadClassDefs(ctx_), DirError);
  DirClientClearFaults();
  DirClientInjectFault("DirBufAlloc", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(ReadAttrDefs(ctx_), DirError);
}

TEST_F(SchemaTest, ClassFlagsBecomeTheThreeBooleans) {
  const StringList classes = ReadClassDefs(ctx_);
  struct Want {
    const char* name;
    bool notContainer, auxiliary, effective;
  };
  // Tree Root has the flags $1 only.
  for (const Want& w : {Want{"Organization", false, false, true}, Want{"User", true, false, true},
                        Want{"posixAccount", true, true, false}, Want{"Top", true, false, false},
                        Want{"Tree Root", false, false, false}}) {
    const long i = classes.IndexOf(w.name);
    ASSERT_GE(i, 0) << w.name;
    const auto* def = classes.ObjectAs<tClassObj>(static_cast<size_t>(i));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->NotContainer, w.notContainer) << w.name;
    EXPECT_EQ(def->Auxiliary, w.auxiliary) << w.name;
    EXPECT_EQ(def->Effective, w.effective) << w.name;
    // The icon index stays 0 for every class checked, whatever its flags.
    EXPECT_EQ(def->IconIndex, 0);
  }
}

TEST_F(SchemaTest, ContainableClassesBelowAUnit) {
  // A unit may hold users and units but not countries.
  const StringList classes = ListContainableClasses(ctx_, "sales.CORP");
  EXPECT_GE(classes.IndexOf("User"), 0);
  EXPECT_GE(classes.IndexOf("Organizational Unit"), 0);
  EXPECT_LT(classes.IndexOf("Country"), 0);
  ExpectBuffersFreed();
}

TEST_F(SchemaTest, NothingContainableGivesAnEmptyList) {
  // A user is a leaf, so its list is empty. An illegal-containment answer gives the same empty
  // list rather than a raise.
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
  // A 513-character name is refused with a DirError.
  EXPECT_THROW(ListContainableClasses(ctx_, std::string(513, 'c')), DirError);
  ExpectBuffersFreed();
}

}  // namespace
