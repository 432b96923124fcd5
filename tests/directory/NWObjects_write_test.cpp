/*
 * Tests the attribute writers and ProbeObject against the CorpTree fixture, where alice starts
 * with the descriptions b and a and a Login Grace Limit of 5, and Bob has no description. Call
 * counts of the buffer calls show which change and value records each writer puts. Injected faults
 * on DirBufPutChange, DirModifyObject and DirBufFree show which failures raise a DirError and
 * which come back as a returned code. PutOrder rebuilds the order of the records by failing each
 * change in turn.
 */
#include <gtest/gtest.h>

#include <string>

#include "directory/NWObjects.h"
#include "tests/directory/CorpTree.h"

namespace {

class WriteAttrTest : public CorpTreeTest {
 protected:
  // Values of Description in the order the directory returns them, with ';' as the separator.
  std::vector<std::string> Descriptions(const std::string& object) {
    return ReadAttrValues(ctx_, object, "Description", ';').Texts();
  }
  const std::string alice_ = "alice.sales.CORP";
  const std::string bob_ = "Bob.sales.CORP";
};

using Texts = std::vector<std::string>;

TEST_F(WriteAttrTest, ReplacesAllValuesInListOrderInOneRequest) {
  // The values keep the list's order z, x, y rather than being sorted.
  WriteAttrValues(ctx_, alice_, "Description", StringList{"z", "x", "y"}, false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 4);  // clear, then one add-attribute per value
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 3);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"z", "x", "y"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, EmptyListClearsTheAttribute) {
  // An empty list still puts the clearing record, so the attribute ends up with no value.
  WriteAttrValues(ctx_, alice_, "Description", StringList{}, false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 0);
  EXPECT_TRUE(Descriptions(alice_).empty());
}

TEST_F(WriteAttrTest, AddOnlyKeepsThePresentValues) {
  // True keeps the present values, so only the add record is put, and c follows b and a.
  WriteAttrValues(ctx_, alice_, "Description", StringList{"c"}, true);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a", "c"}));
}

TEST_F(WriteAttrTest, AddAttrValueWithAndWithoutClearing) {
  AddAttrValue(ctx_, alice_, "Description", "c", true);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 1);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a", "c"}));
  // Clearing also resets the counts, so the second count covers only the clearing and add records
  // of the next call.
  DirClientClearFaults();
  AddAttrValue(ctx_, alice_, "Description", "only", false);
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 2);
  EXPECT_EQ(Descriptions(alice_), (Texts{"only"}));
}

/// The order in which run puts its change records, as "C" for a change
/// (clear or add-attribute) and "V" for a value: the k-th change is made to
/// fail, and the values put before it tell where it stood.
template <class Run>
std::string PutOrder(Run run) {
  std::string order;
  int values = 0;
  // Trace for three values written without keeping. k=1 and k=2 fail with no value put, giving C
  // and C. k=3 fails after one value, giving VC, and k=4 fails after two, giving VC. At k=5 there
  // is no fifth change, so the run succeeds and adds the last V, giving CCVCVCV.
  for (int k = 1;; ++k) {
    DirClientClearFaults();
    DirClientInjectFault("DirBufPutChange", k, DERR_INSUFFICIENT_BUFFER);
    try {
      run();
    } catch (const DirError&) {
      const int before = DirClientCallCount("DirBufPutChangeValue");
      // The values counted since the last failure are those put between the previous change and
      // this one.
      order += std::string(static_cast<size_t>(before - values), 'V') + "C";
      values = before;
      continue;
    }
    // A k past the last change lets the run finish; its remaining values close the order and end
    // the loop.
    return order + std::string(static_cast<size_t>(DirClientCallCount("DirBufPutChangeValue") - values), 'V');
  }
}

TEST_F(WriteAttrTest, ChangeRecordsInOrder) {
  const StringList three{"z", "x", "y"};
  // Clearing first, then an add-attribute record before each value.
  EXPECT_EQ(PutOrder([&] { WriteAttrValues(ctx_, alice_, "Description", three, false); }), "CCVCVCV");
  EXPECT_EQ(PutOrder([&] { WriteAttrValues(ctx_, alice_, "Description", three, true); }), "CVCVCV");
  EXPECT_EQ(PutOrder([&] { AddAttrValue(ctx_, alice_, "Description", "c", false); }), "CCV");
  EXPECT_EQ(PutOrder([&] { AddAttrValue(ctx_, alice_, "Description", "c", true); }), "CV");
  // Removing puts no change record, so k=1 already succeeds and only the value is seen.
  EXPECT_EQ(PutOrder([&] { RemoveAttrValue(ctx_, alice_, "Description", "b"); }), "V");
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ClearComesFirst) {
  // The first change record put is the clearing one: failing it stops
  // before any value is put.
  DirClientInjectFault("DirBufPutChange", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(AddAttrValue(ctx_, alice_, "Description", "c", false), DirError);
  EXPECT_EQ(DirClientCallCount("DirBufPutChangeValue"), 0);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
  // Nothing is sent, so the present values stay.
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, IntegerValueIsSentAsANumber) {
  AddAttrValue(ctx_, alice_, "Login Grace Limit", "12", false);
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "12");
  AddAttrValue(ctx_, alice_, "Login Grace Limit", "$10", false);
  // A leading $ reads the digits as hexadecimal, so $10 is stored as 16.
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "16");
}

TEST_F(WriteAttrTest, EveryNumberSyntaxIsSentAsANumber) {
  // Counter, time and interval as well; "$FFFFFFFF" is the pattern of -1.
  struct Case {
    const char* attr;
    const char* value;
    const char* text;
  };
  // Each case shows another accepted form: a leading blank, an x prefix read as hexadecimal, and a
  // signed 0x value.
  for (const Case& c : {Case{"Revision Count", " 12", "12"}, Case{"Login Time", "x1F", "31"},
                        Case{"Login Intruder Reset Interval", "-0x10", "-16"},
                        Case{"Login Grace Limit", "$FFFFFFFF", "-1"}}) {
    AddAttrValue(ctx_, alice_, c.attr, c.value, false);
    EXPECT_EQ(ReadAttrString(ctx_, alice_, c.attr), c.text) << c.attr;
    try {
      AddAttrValue(ctx_, alice_, c.attr, "12x", false);
      ADD_FAILURE() << "no error for " << c.attr;
    } catch (const DirError& e) {
      EXPECT_EQ(e.Code(), kErrNotANumber);
    }
    // The refused 12x leaves the value written before it in place.
    EXPECT_EQ(ReadAttrString(ctx_, alice_, c.attr), c.text) << c.attr;
  }
}

TEST_F(WriteAttrTest, NonNumberForAnIntegerRaises8000AndSendsNothing) {
  // Trailing letters, an empty text and a number too large for 32 bits are each refused before any
  // modify, and the message carries the text FFFFE0C0.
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
  // The fixture's value 5 is untouched after the three refusals.
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "5");
}

TEST_F(WriteAttrTest, UnknownAttributeRaisesBeforeAnythingIsAllocated) {
  EXPECT_THROW(WriteAttrValues(ctx_, alice_, "No Such Attr", StringList{"x"}, false), DirError);
  EXPECT_THROW(AddAttrValue(ctx_, alice_, "No Such Attr", "x", true), DirError);
  EXPECT_THROW(RemoveAttrValue(ctx_, alice_, "No Such Attr", "x"), DirError);
  // Unknown attribute names are refused before any buffer is allocated.
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
}

TEST_F(WriteAttrTest, OverlongNamesAreRefusedBeforeAnyCall) {
  for (const auto& [object, attr] : {std::pair{std::string(513, 'o'), std::string("Description")},
                                     std::pair{alice_, std::string(101, 'a')}}) {
    // Unary plus turns each captureless lambda into a function pointer, so the braced list has a
    // single element type.
    for (const auto& write : {+[](TDirContext c, const std::string& o, const std::string& a) {
                                WriteAttrValues(c, o, a, StringList{"x"}, false);
                              },
                              +[](TDirContext c, const std::string& o, const std::string& a) {
                                AddAttrValue(c, o, a, "x", true);
                              },
                              +[](TDirContext c, const std::string& o, const std::string& a) {
                                RemoveAttrValue(c, o, a, "x");
                              }}) {
      try {
        write(ctx_, object, attr);
        ADD_FAILURE() << "no error";
      } catch (const DirError& e) {
        EXPECT_EQ(e.Code(), kErrNameTooLong);
      }
    }
  }
  // A 513-character object name or a 101-character attribute name is refused by its length before
  // the syntax lookup.
  EXPECT_EQ(DirClientCallCount("DirGetAttrSyntax"), 0);
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
  // 512 and 100 characters fit; the directory then answers for itself.
  EXPECT_THROW(AddAttrValue(ctx_, alice_, std::string(100, 'a'), "x", true), DirError);
  // The 100-character attribute passes the length check and fails at the syntax lookup, the first
  // such call in this test.
  EXPECT_EQ(DirClientCallCount("DirGetAttrSyntax"), 1);
  EXPECT_NO_THROW(AddAttrValue(ctx_, std::string(512, 'o'), "Description", "x", true));
  // The 512-character object reaches the modify, whose answer is returned rather than raised.
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
}

TEST_F(WriteAttrTest, NoSuchAttributeAnswerEndsTheWriteQuietly) {
  for (const auto& write : {+[](TDirContext c, const std::string& o) {
                              WriteAttrValues(c, o, "Description", StringList{"x"}, false);
                            },
                            +[](TDirContext c, const std::string& o) { AddAttrValue(c, o, "Description", "x", false); }}) {
    DirClientClearFaults();
    // A modify answered with no-such-attribute ends the write without a raise, and nothing is
    // changed.
    DirClientInjectFault("DirModifyObject", 1, DERR_NO_SUCH_ATTRIBUTE);
    EXPECT_NO_THROW(write(ctx_, alice_));
    EXPECT_EQ(DirClientCallCount("DirModifyObject"), 1);
    ExpectBuffersFreed();
  }
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
}

TEST_F(WriteAttrTest, RemoveAttrValue) {
  EXPECT_EQ(RemoveAttrValue(ctx_, alice_, "Description", "b"), 0);
  EXPECT_EQ(Descriptions(alice_), (Texts{"a"}));
  // Bob has no Description, so the removal returns that code.
  EXPECT_EQ(RemoveAttrValue(ctx_, bob_, "Description", "b"), DERR_NO_SUCH_ATTRIBUTE);
  // Neither removal puts a change record.
  EXPECT_EQ(DirClientCallCount("DirBufPutChange"), 0);
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ValueLongerThan512IsPassedWhole) {
  const std::string query = "q:ldap:///sales.CORP??sub?(" + std::string(700, 'x') + ")";
  // A value of over 700 characters goes into the request whole and reads back unchanged.
  WriteAttrValues(ctx_, alice_, "L", StringList{query, "s:6"}, false);
  EXPECT_EQ(ReadAttrValues(ctx_, alice_, "L", ';').Texts(), (Texts{query, "s:6"}));
}

TEST_F(WriteAttrTest, MoreValuesThanTheRequestHoldsRaisesAndSendsNothing) {
  StringList many;
  // 200 values of about 403 characters each do not fit one request, so the writer raises before
  // any modify.
  for (int i = 0; i < 200; ++i) many.Add(std::to_string(i) + std::string(400, 'v'));
  EXPECT_THROW(WriteAttrValues(ctx_, alice_, "Description", many, false), DirError);
  EXPECT_EQ(DirClientCallCount("DirModifyObject"), 0);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, RefusedModifyRaisesNothingAndIsAnswered) {
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_EQ(WriteAttrValues(ctx_, alice_, "Description", StringList{"x"}, false), DERR_NO_ACCESS);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_EQ(AddAttrValue(ctx_, alice_, "Description", "c", true), DERR_NO_ACCESS);
  // Adding the present value b while keeping the others returns the duplicate code instead of
  // raising.
  EXPECT_EQ(AddAttrValue(ctx_, alice_, "Description", "b", true), DERR_DUPLICATE_VALUE);
  DirClientInjectFault("DirModifyObject", 1, DERR_NO_ACCESS);
  EXPECT_EQ(RemoveAttrValue(ctx_, alice_, "Description", "b"), DERR_NO_ACCESS);
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, StoreAttrValuesRaisesTheRefusalOfTheChange) {
  DirClientInjectFault("DirModifyObject", 1, DERR_STORE_BUSY);
  try {
    // Unlike WriteAttrValues, the storing writer raises a refused modify.
    StoreAttrValues(ctx_, alice_, "Description", StringList{"x"});
    ADD_FAILURE() << "no DirError";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_STORE_BUSY);
  }
  EXPECT_EQ(Descriptions(alice_), (Texts{"b", "a"}));
  // Writing no values to Bob, who has none, returns 0.
  EXPECT_EQ(WriteAttrValues(ctx_, bob_, "Description", StringList{}, false), 0);
  EXPECT_NO_THROW(StoreAttrValues(ctx_, bob_, "Description", StringList{}));  // nothing to clear
  EXPECT_NO_THROW(StoreAttrValues(ctx_, alice_, "Description", StringList{"x"}));
  EXPECT_EQ(Descriptions(alice_), (Texts{"x"}));
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ProbeObject) {
  EXPECT_EQ(ProbeObject(ctx_, alice_), 0);
  EXPECT_EQ(ProbeObject(ctx_, "sales.CORP"), 0);
  EXPECT_EQ(ProbeObject(ctx_, "nobody.sales.CORP"), DERR_NO_SUCH_ENTRY);
  // ProbeObject returns codes: 0 for a present object or unit, no-such-entry for a missing one,
  // and the length code for a 600-character name.
  EXPECT_EQ(ProbeObject(ctx_, std::string(600, 'n')), kErrNameTooLong);
  ExpectBuffersFreed();
}

TEST_F(WriteAttrTest, ProbeRaisesOnlyForItsBuffer) {
  // A failing buffer release makes the probe raise, where a missing object only gave a returned
  // code.
  DirClientInjectFault("DirBufFree", 1, DERR_INVALID_HANDLE);
  EXPECT_THROW(ProbeObject(ctx_, alice_), DirError);
}

}  // namespace
