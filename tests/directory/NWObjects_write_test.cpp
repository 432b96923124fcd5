#include <gtest/gtest.h>

#include <string>

#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

class WriteAttrTest : public CorpTreeTest {
 protected:
  std::vector<std::string> Descriptions(const std::string& object) {
    return ReadAttrValues(ctx_, object, "Description", ';').Texts();
  }
  const std::string alice_ = "alice.sales.CORP";
  const std::string bob_ = "Bob.sales.CORP";
};

using Texts = std::vector<std::string>;

TEST_F(WriteAttrTest, ReplacesAllValuesInListOrderInOneRequest) {
  WriteAttrValues(ctx_, alice_, "Description", StringList{"z", "x", "y"}, false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 4);  // clear, then one add-attribute per value
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 3);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"z", "x", "y"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, EmptyListClearsTheAttribute) {
  WriteAttrValues(ctx_, alice_, "Description", StringList{}, false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 0);
  EXPECT_TRUE(Descriptions(alice_).empty());
}

TEST_F(WriteAttrTest, AddOnlyKeepsThePresentValues) {
  WriteAttrValues(ctx_, alice_, "Description", StringList{"c"}, true);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a", "c"}));
}

TEST_F(WriteAttrTest, AddAttrValueWithAndWithoutClearing) {
  AddAttrValue(ctx_, alice_, "Description", "c", true);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a", "c"}));
  DirClientClearFaults();
  AddAttrValue(ctx_, alice_, "Description", "only", false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 2);
  EXPECT_EQ(Descriptions(alice_), (Texts{"only"}));
}

TEST_F(WriteAttrTest, ClearComesFirst) {
  // The first change record put is the clearing one: failing it stops
  // before any value is put.
  DirClientInjectFault("DirBufPutChange", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(AddAttrValue(ctx_, alice_, "Description", "c", false), DirError);
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 0);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, IntegerValueIsSentAsANumber) {
  AddAttrValue(ctx_, alice_, "Login Grace Limit", "12", false);
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "12");
  AddAttrValue(ctx_, alice_, "Login Grace Limit", "$10", false);
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "16");
}

TEST_F(WriteAttrTest, NonNumberForAnIntegerRaises8000AndSendsNothing) {
  for (const char* bad : {"12x", "", "99999999999"}) {
    DirClientClearFaults();
    try {
      AddAttrValue(ctx_, alice_, "Login Grace Limit", bad, false);
      FAIL() << "no error for " << bad;
    } catch (const DirError& e) {
      EXPECT_EQ(e.Code(), kErrNotANumber);
      EXPECT_NE(std::string(e.what()).find("FFFFE0C0"), std::string::npos);
    }
    EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
    ExpectBuffersFreed();
  }
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "5");
}

TEST_F(WriteAttrTest, UnknownAttributeRaisesBeforeAnythingIsAllocated) {
  EXPECT_THROW(WriteAttrValues(ctx_, alice_, "No Such Attr", StringList{"x"}, false), DirError);
  EXPECT_THROW(AddAttrValue(ctx_, alice_, "No Such Attr", "x", true), DirError);
  EXPECT_THROW(RemoveAttrValue(ctx_, alice_, "No Such Attr", "x"), DirError);
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
}

TEST_F(WriteAttrTest, RemoveAttrValue) {
  EXPECT_EQ(RemoveAttrValue(ctx_, alice_, "Description", "b"), 0);
  EXPECT_EQ(Descriptions(alice_), (Texts{"a"}));
  EXPECT_EQ(RemoveAttrValue(ctx_, bob_, "Description", "b"), DERR_NO_SUCH_ATTRIBUTE);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 0);
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ValueLongerThan512IsPassedWhole) {
  const std::string query = "q:ldap:///sales.CORP??sub?(" + std::string(700, 'x') + ")";
  WriteAttrValues(ctx_, alice_, "L", StringList{query, "s:6"}, false);
  EXPECT_EQ(ReadAttrValues(ctx_, alice_, "L", ';').Texts(), (Texts{query, "s:6"}));
}

TEST_F(WriteAttrTest, MoreValuesThanTheRequestHoldsRaisesAndSendsNothing) {
  StringList many;
  for (int i = 0; i < 200; ++i) many.Add(std::to_string(i) + std::string(400, 'v'));
  EXPECT_THROW(WriteAttrValues(ctx_, alice_, "Description", many, false), DirError);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, RefusedModifyPassesSilently) {
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_NO_THROW(WriteAttrValues(ctx_, alice_, "Description", StringList{"x"}, false));
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_EQ(RemoveAttrValue(ctx_, alice_, "Description", "b"), DERR_NO_ACCESS);
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ProbeObject) {
  EXPECT_EQ(ProbeObject(ctx_, alice_), 0);
  EXPECT_EQ(ProbeObject(ctx_, "sales.CORP"), 0);
  EXPECT_EQ(ProbeObject(ctx_, "nobody.sales.CORP"), DERR_NO_SUCH_ENTRY);
  EXPECT_EQ(ProbeObject(ctx_, std::string(600, 'n')), kErrNameTooLong);
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ProbeRaisesOnlyForItsBuffer) {
  DirClientInjectFault("DirBufFree", 1, DERR_INVALID_HANDLE);
  EXPECT_THROW(ProbeObject(ctx_, alice_), DirError);
}

}  // namespace
