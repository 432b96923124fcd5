/*
 * Tests the directory layer's base calls against the CORP tree of CorpTreeTest: error text and
 * checks, the flags of a new context, switching and listing trees, creating objects, and adding
 * and removing security equivalence. Faults injected into single client calls show which later
 * calls are skipped and whether a failure comes back as a returned code or as a thrown DirError.
 * Call counts show which client steps each call makes, and ExpectBuffersFreed and ConnClose counts
 * check that buffers and connections are released on both success and failure.
 */
#include "directory/NWBase.h"

#include <gtest/gtest.h>

#include "directory/NWObjects.h"
#include "platform/client/DirClientAdmin.h"
#include "tests/directory/CorpTree.h"
#include "tests/support/CaseNames.h"

namespace {

struct CodeText {
  int32_t code;
  const char* text;
};

class DirErrorTextTest : public ::testing::TestWithParam<CodeText> {};

TEST_P(DirErrorTextTest, DecimalThenUpperCaseHexOfThe32BitPattern) {
  // The text gives the code in decimal, then its 32-bit pattern in upper-case hex without leading
  // zeros: -601 gives 0xFFFFFDA7 and 1 gives 0x1; NWCheck raises a DirError carrying the same code
  // and text.
  EXPECT_EQ(DirErrorText(GetParam().code), GetParam().text);
  try {
    NWCheck(GetParam().code);
    FAIL() << "NWCheck did not raise";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), GetParam().code);
    EXPECT_STREQ(e.what(), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, DirErrorTextTest,
                         ::testing::Values(CodeText{-601, "Netware error -601 (0xFFFFFDA7)"},
                                           CodeText{-603, "Netware error -603 (0xFFFFFDA5)"},
                                           CodeText{0x89FC, "Netware error 35324 (0x89FC)"},
                                           CodeText{kErrNotANumber, "Netware error -8000 (0xFFFFE0C0)"},
                                           CodeText{1, "Netware error 1 (0x1)"},
                                           CodeText{INT32_MIN, "Netware error -2147483648 (0x80000000)"}),
                         CaseNamedBy(&CodeText::code));

// NWCheckAllowed returns a code that is in the list and raises for any other, 0 included when 0 is
// not listed.
TEST(NWCheck, ZeroPassesAndAllowedCodesPass) {
  EXPECT_EQ(NWCheck(0), 0);
  EXPECT_EQ(NWCheckAllowed(-603, {0, -603}), -603);
  EXPECT_EQ(NWCheckAllowed(0, {0, -603}), 0);
  EXPECT_THROW(NWCheckAllowed(0, {-603}), DirError);
  EXPECT_THROW(NWCheckAllowed(-601, {0, -603}), DirError);
}

TEST(ContextCreatedFlag, FalseAtStart) { EXPECT_FALSE(ContextCreated); }

using NWBaseTest = CorpTreeTest;

// The fixture's context was created with both requests false.
TEST_F(NWBaseTest, CreateContextSetsTypelessFlagsWithoutAliasesOrCanonicalize) {
  uint32_t flags = 0;
  ASSERT_EQ(DirContextGetKey(ctx_, ckFlags, &flags), 0);
  EXPECT_TRUE(flags & cfTypelessNames);
  EXPECT_FALSE(flags & cfDerefAliases);
  EXPECT_FALSE(flags & cfCanonicalize);
}

struct FlagCase {
  bool canonicalize, derefAliases;
  uint32_t set, clear;
};
std::string FlagCaseName(const ::testing::TestParamInfo<FlagCase>& info) {
  const FlagCase& c = info.param;
  return std::string(c.canonicalize ? "canonicalize" : "asGiven") + (c.derefAliases ? "_derefAliases" : "_keepAliases");
}

class CreateContextFlagsTest : public CorpTreeTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(CreateContextFlagsTest, TypelessAlwaysTheOtherTwoOnRequest) {
  bool ok = false;
  const TDirContext ctx = CreateContext(GetParam().canonicalize, GetParam().derefAliases, ok);
  EXPECT_TRUE(ok);
  uint32_t flags = 0;
  ASSERT_EQ(DirContextGetKey(ctx, ckFlags, &flags), 0);
  // Every bit in set must be on and every bit in clear off.
  EXPECT_EQ(flags & GetParam().set, GetParam().set);
  EXPECT_EQ(flags & GetParam().clear, 0u);
  EXPECT_TRUE(flags & cfTranslateStrings);  // the library's own bits stay
  DirContextFree(ctx);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CreateContextFlagsTest,
    ::testing::Values(FlagCase{false, false, cfTypelessNames, cfCanonicalize | cfDerefAliases},
                      FlagCase{true, false, cfTypelessNames | cfCanonicalize, cfDerefAliases},
                      FlagCase{false, true, cfTypelessNames | cfDerefAliases, cfCanonicalize},
                      FlagCase{true, true, cfTypelessNames | cfCanonicalize | cfDerefAliases, 0}),
    FlagCaseName);

// Both connection calls are made to fail, yet ok stays true, so creating a context does not depend
// on them.
TEST_F(NWBaseTest, CreateContextLooksAtNoConnectionStep) {
  DirClientInjectFault("ConnGetDefaultId", 1, DERR_INVALID_HANDLE);
  DirClientInjectFault("ConnOpenFromId", 1, DERR_INVALID_HANDLE);
  bool ok = false;
  const TDirContext ctx = CreateContext(false, false, ok);
  EXPECT_TRUE(ok);
  DirContextFree(ctx);
}

// A failing key step is reported through ok, not thrown; the returned context is still freed.
TEST_F(NWBaseTest, CreateContextReportsAFailedStepThroughOk) {
  DirClientInjectFault("DirContextSetKey", 1, DERR_INVALID_CONTEXT);
  bool ok = true;
  const TDirContext ctx = CreateContext(false, false, ok);
  EXPECT_FALSE(ok);
  DirContextFree(ctx);
}

TEST_F(NWBaseTest, GetTreeNameGivesTheContextsTree) { EXPECT_EQ(GetTreeName(ctx_), "CORP"); }

// Same name in the same case, with preferred false: no key is set and the preferred tree is left
// alone.
TEST_F(NWBaseTest, SetContextTreeWithTheSameNameTouchesNothing) {
  EXPECT_EQ(SetContextTree(ctx_, "CORP", false), 0);
  EXPECT_EQ(DirClientCallCount("DirContextSetKey"), 0);
  EXPECT_EQ(DirClientCallCount("ClientSetPreferredTree"), 0);
}

// A name differing only in case is treated as a switch.
TEST_F(NWBaseTest, SetContextTreeInOtherCaseSwitches) {
  EXPECT_EQ(SetContextTree(ctx_, "corp", false), 0);
  EXPECT_EQ(DirClientCallCount("DirContextSetKey"), 2);  // tree name, then name context
  EXPECT_EQ(DirClientCallCount("DirGetTreeContext"), 1);
}

TEST_F(NWBaseTest, MakePreferredAlsoWhenTheTreeStays) {
  EXPECT_EQ(SetContextTree(ctx_, "CORP", true), 0);
  EXPECT_EQ(DirClientCallCount("ClientSetPreferredTree"), 1);
}

TEST_F(NWBaseTest, MakePreferredNotAfterAFailedStep) {
  DirClientInjectFault("DirGetTreeContext", 1, DERR_NO_SUCH_TREE);
  // The tree-name key was set before DirGetTreeContext failed; its code is returned and the
  // preferred tree is not touched.
  EXPECT_EQ(SetContextTree(ctx_, "corp", true), DERR_NO_SUCH_TREE);
  EXPECT_EQ(DirClientCallCount("DirContextSetKey"), 1);
  EXPECT_EQ(DirClientCallCount("ClientSetPreferredTree"), 0);
}

TEST_F(NWBaseTest, SetContextTreeRefusesAnOverlongNameWithoutRaising) {
  // 256 characters are refused with kErrNameTooLong before any key is set, and the context keeps
  // CORP.
  EXPECT_EQ(SetContextTree(ctx_, std::string(256, 'T'), true), kErrNameTooLong);
  EXPECT_EQ(DirClientCallCount("DirContextSetKey"), 0);
  EXPECT_EQ(GetTreeName(ctx_), "CORP");
}

TEST_F(NWBaseTest, ListTreesSortedAndOnce) {
  ASSERT_NO_FATAL_FAILURE(ImportTree("ACME", "version: 1\n\ndn: o=ACME\nobjectClass: organization\no: ACME\n"));
  const StringList trees = ListTrees(ctx_);
  ASSERT_EQ(trees.Count(), 2u);
  EXPECT_EQ(trees[0], "ACME");
  EXPECT_EQ(trees[1], "CORP");
  // The scan's connection is closed exactly once.
  EXPECT_EQ(DirClientCallCount("ConnClose"), 1);
}

TEST_F(NWBaseTest, ListTreesClosesTheConnectionWhenTheScanFails) {
  // The connection is closed on the failure path too.
  DirClientInjectFault("DirScanTreeNames", 1, DERR_STORE_FAILED);
  EXPECT_THROW(ListTrees(ctx_), DirError);
  EXPECT_EQ(DirClientCallCount("ConnClose"), 1);
}

TEST_F(NWBaseTest, ListTreesRaisesForTheConnection) {
  DirClientInjectFault("ConnOpenFromId", 1, DERR_INVALID_HANDLE);
  EXPECT_THROW(ListTrees(ctx_), DirError);
  EXPECT_EQ(DirClientCallCount("DirScanTreeNames"), 0);
  DirClientClearFaults();
  // With the scan succeeding, a failing close still raises, carrying the close's code.
  DirClientInjectFault("ConnClose", 1, DERR_INVALID_HANDLE);
  try {
    ListTrees(ctx_);
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_INVALID_HANDLE);
  }
}

TEST_F(NWBaseTest, CreateObjectMakesTheObjectAndReportsAnExistingOne) {
  EXPECT_EQ(CreateObject(ctx_, "newunit.CORP", "Organizational Unit"), 0);
  EXPECT_EQ(ProbeObject(ctx_, "newunit.CORP"), 0);
  int32_t rc = 0;
  // Creating an existing unit returns a nonzero code instead of raising.
  EXPECT_NO_THROW(rc = CreateObject(ctx_, "sales.CORP", "Organizational Unit"));
  EXPECT_NE(rc, 0);
  ExpectBuffersFreed();
}

TEST_F(NWBaseTest, CreateObjectRaisesOnlyForABufferStep) {
  DirClientInjectFault("DirBufPutAttrValue", 1, DERR_INSUFFICIENT_BUFFER);
  // A failing buffer step raises before DirAddObject, and the buffer is still freed.
  EXPECT_THROW(CreateObject(ctx_, "x.CORP", "Organizational Unit"), DirError);
  EXPECT_EQ(DirClientCallCount("DirAddObject"), 0);
  ExpectBuffersFreed();
}

TEST_F(NWBaseTest, CreateObjectRefusesAnOverlongName) {
  // 515 characters are refused before any buffer is allocated.
  EXPECT_EQ(CreateObject(ctx_, std::string(515, 'x'), "User"), kErrNameTooLong);
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
}

TEST_F(NWBaseTest, SecurityEquivalenceAddedAndRemoved) {
  EXPECT_EQ(AddSecurityEquiv(ctx_, "Bob.sales.CORP", "staff.CORP", true), 0);
  StringList equals = ReadAttrValues(ctx_, "Bob.sales.CORP", "Security Equals", ';');
  ASSERT_EQ(equals.Count(), 1u);
  EXPECT_TRUE(SameText(equals[0], "staff.CORP"));
  EXPECT_EQ(RemoveSecurityEquiv(ctx_, "Bob.sales.CORP", "staff.CORP", false), 0);
  EXPECT_TRUE(ReadAttrValues(ctx_, "Bob.sales.CORP", "Security Equals", ';').Empty());
}

TEST_F(NWBaseTest, SecurityEquivalenceFailureRaisesOnlyWhenChecked) {
  // The last argument chooses between raising (true) and returning the code (false).
  EXPECT_THROW(AddSecurityEquiv(ctx_, "nobody.CORP", "staff.CORP", true), DirError);
  EXPECT_NE(RemoveSecurityEquiv(ctx_, "nobody.CORP", "staff.CORP", false), 0);
  EXPECT_EQ(AddSecurityEquiv(ctx_, std::string(256, 'm'), "staff.CORP", false), kErrNameTooLong);
  EXPECT_EQ(DirClientCallCount("DirAddSecurityEquals"), 1);
  try {
    AddSecurityEquiv(ctx_, "Bob.sales.CORP", std::string(256, 'g'), true);
    FAIL() << "no error";
  } catch (const DirError& e) {
    // An overlong group name raises, carrying kErrNameTooLong, when checked.
    EXPECT_EQ(e.Code(), kErrNameTooLong);
  }
}

}  // namespace
