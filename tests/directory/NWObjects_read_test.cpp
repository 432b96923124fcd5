/*
 * Tests the attribute readers against the CORP test tree: ReadAttrString joins all values into one
 * text, ReadAttrText quotes and separates them, and ReadAttrValues gives one list entry per value.
 * The cases cover missing attributes and objects, values spread over several reply batches, values
 * longer than a buffer, and time values. They also cover the text and object forms of compound
 * syntaxes. Fault injection and directory-client call counts check where each failure surfaces,
 * and ExpectBuffersFreed checks that the readers release their buffers on each path.
 */
#include <gtest/gtest.h>

#include <string>

#include "directory/NWObjects.h"
#include "platform/os/TimeZone.h"
#include "tests/directory/CorpTree.h"

namespace {

class ReadAttrTest : public CorpTreeTest {
 protected:
  // The time zone override is reset after every test, so a bias set in one test does not carry
  // into the next.
  void TearDown() override {
    SetTimeZoneBiasOverride(std::nullopt);
    CorpTreeTest::TearDown();
  }
  const std::string alice_ = "alice.sales.CORP";
};

// A missing attribute is no error: ReadAttrString gives "", ReadAttrText the bare quotes "''", and
// ReadAttrValues an empty list.
TEST_F(ReadAttrTest, MissingAttributeGivesEmptyResultsWithoutRaising) {
  EXPECT_EQ(ReadAttrString(ctx_, "Bob.sales.CORP", "Description"), "");
  EXPECT_EQ(ReadAttrText(ctx_, "Bob.sales.CORP", "Description", "'", ","), "''");
  EXPECT_TRUE(ReadAttrValues(ctx_, "Bob.sales.CORP", "Description", ';').Empty());
  ExpectBuffersFreed();
}

// Values keep reply order, b before a; ReadAttrString joins them with no separator into "ba".
TEST_F(ReadAttrTest, TextValuesInReplyOrder) {
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Description"), "ba");
  EXPECT_EQ(ReadAttrText(ctx_, alice_, "Description", "'", ","), "'b','a'");
  const StringList values = ReadAttrValues(ctx_, alice_, "Description", ';');
  ASSERT_EQ(values.Count(), 2u);
  EXPECT_EQ(values[0], "b");
  EXPECT_EQ(values[1], "a");
}

// The stored Title has spaces on both sides: ReadAttrString trims them and ReadAttrValues keeps
// them.
TEST_F(ReadAttrTest, TrimmedAsOneTextUntrimmedAsValues) {
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Title"), "padded value");
  const StringList values = ReadAttrValues(ctx_, alice_, "Title", ';');
  ASSERT_EQ(values.Count(), 1u);
  EXPECT_EQ(values[0], "  padded value  ");
}

TEST_F(ReadAttrTest, IntegerAndClassAndNameValues) {
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Grace Limit"), "5");
  const StringList classes = ReadAttrValues(ctx_, alice_, "Object Class", ';');
  EXPECT_GE(classes.IndexOf("User"), 0);
  const StringList members = ReadAttrValues(ctx_, "staff.CORP", "Member", ';');
  ASSERT_EQ(members.Count(), 1u);
  EXPECT_TRUE(SameText(members[0], alice_));
}

TEST_F(ReadAttrTest, MissingObjectRaisesThroughTheFirstReplyCall) {
  // DirRead's own result is not tested: its failure shows in the reply call.
  for (const auto& read : {+[](TDirContext c) { ReadAttrValues(c, "nobody.CORP", "Description", ';'); },
                           +[](TDirContext c) { ReadAttrString(c, "nobody.CORP", "Description"); }}) {
    DirClientClearFaults();
    try {
      read(ctx_);
      FAIL() << "no error";
    } catch (const DirError& e) {
      EXPECT_EQ(e.Code(), DERR_NO_SUCH_ENTRY);
    }
    // The failure surfaces at the first DirReplyAttrCount call, which is made exactly once.
    EXPECT_EQ(DirClientCallCount("DirReplyAttrCount"), 1);
    ExpectBuffersFreed();
  }
}

// 120 values of about 70 characters need more than one DirRead; all come back in order, and
// ReadAttrText with an empty quote joins them with "|".
TEST_F(ReadAttrTest, ValueSetLargerThanOneReplyComesInSeveralBatches) {
  StringList many;
  for (int i = 0; i < 120; ++i) many.Add("value " + std::to_string(i) + " " + std::string(60, 'v'));
  WriteAttrValues(ctx_, "Bob.sales.CORP", "Description", many, false);
  DirClientClearFaults();

  const StringList values = ReadAttrValues(ctx_, "Bob.sales.CORP", "Description", ';');
  EXPECT_GT(DirClientCallCount("DirRead"), 1);
  ASSERT_EQ(values.Count(), many.Count());
  for (size_t i = 0; i < many.Count(); ++i) EXPECT_EQ(values[i], many[i]);

  const std::string text = ReadAttrText(ctx_, "Bob.sales.CORP", "Description", "", "|");
  EXPECT_EQ(text, many.Join("|"));
  ExpectBuffersFreed();
}

TEST_F(ReadAttrTest, NoSuchAttributeInALaterBatchEndsTheRead) {
  StringList many;
  for (int i = 0; i < 120; ++i) many.Add("value " + std::to_string(i) + " " + std::string(60, 'v'));
  WriteAttrValues(ctx_, "Bob.sales.CORP", "Description", many, false);
  DirClientClearFaults();

  // The second DirRead reports no such attribute: ReadAttrValues keeps the first batch, and the
  // iteration is closed once.
  DirClientInjectFault("DirRead", 2, DERR_NO_SUCH_ATTRIBUTE);
  const StringList values = ReadAttrValues(ctx_, "Bob.sales.CORP", "Description", ';');
  EXPECT_GT(values.Count(), 0u);  // the first batch's entries
  EXPECT_LT(values.Count(), many.Count());
  for (size_t i = 0; i < values.Count(); ++i) EXPECT_EQ(values[i], many[i]);
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);

  DirClientClearFaults();
  DirClientInjectFault("DirRead", 2, DERR_NO_SUCH_ATTRIBUTE);
  EXPECT_EQ(ReadAttrText(ctx_, "Bob.sales.CORP", "Description", "'", ","), "''");  // what was gathered is dropped
  EXPECT_EQ(DirClientCallCount("DirCloseIteration"), 1);
  ExpectBuffersFreed();
}

// A query of over 6000 characters and a 61000-character value both come back whole from each
// reader.
TEST_F(ReadAttrTest, ValueLongerThanTheValueBufferIsReadWhole) {
  // A stored query may be longer than either reader's value buffer.
  const std::string query = "q:ldap:///sales.CORP??sub?(cn=" + std::string(6000, 'x') + ")";
  const std::string huge(61000, 'h');
  WriteAttrValues(ctx_, alice_, "L", StringList{query, "s:6"}, false);
  WriteAttrValues(ctx_, "Bob.sales.CORP", "L", StringList{huge}, false);
  EXPECT_EQ(ReadAttrValues(ctx_, alice_, "L", ';').Texts(), (std::vector<std::string>{query, "s:6"}));
  EXPECT_EQ(ReadAttrText(ctx_, alice_, "L", "", "|"), query + "|s:6");
  EXPECT_EQ(ReadAttrString(ctx_, "Bob.sales.CORP", "L"), huge);
  ExpectBuffersFreed();
}

// A failing DirReplyNextValue raises its own code, and the buffers are still freed.
TEST_F(ReadAttrTest, FailingReplyCallRaisesAndFreesTheBuffers) {
  DirClientInjectFault("DirReplyNextValue", 1, DERR_BUFFER_TOO_SMALL);
  try {
    ReadAttrValues(ctx_, alice_, "Description", ';');
    FAIL() << "no error";
  } catch (const DirError& e) {
    EXPECT_EQ(e.Code(), DERR_BUFFER_TOO_SMALL);
  }
  ExpectBuffersFreed();
}

// A 513-character object name or a 201-character attribute name is refused with kErrNameTooLong
// before any DirBufAlloc.
TEST_F(ReadAttrTest, OverlongNamesAreRefusedBeforeAnyCall) {
  for (const auto& [object, attr] : {std::pair{std::string(513, 'o'), std::string("CN")},
                                     std::pair{alice_, std::string(201, 'a')}}) {
    try {
      ReadAttrValues(ctx_, object, attr, ';');
      FAIL() << "no error";
    } catch (const DirError& e) {
      EXPECT_EQ(e.Code(), kErrNameTooLong);
    }
  }
  EXPECT_EQ(DirClientCallCount("DirBufAlloc"), 0);
}

TEST_F(ReadAttrTest, TimeValueAsLocalText) {
  // A zero bias makes the value 0 read as the epoch in local text; ReadAttrString gives the raw
  // seconds as a signed number.
  SetTimeZoneBiasOverride(0);
  AddAttrValue(ctx_, alice_, "Login Time", "0", false);
  const StringList values = ReadAttrValues(ctx_, alice_, "Login Time", ';');
  ASSERT_EQ(values.Count(), 1u);
  EXPECT_EQ(values[0], "1970-01-01 00:00:00");
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Time"), "0");

  // The high bit makes the seconds negative: a date before 1970.
  AddAttrValue(ctx_, alice_, "Login Time", "$80000000", false);
  EXPECT_EQ(ReadAttrValues(ctx_, alice_, "Login Time", ';').Texts(), std::vector<std::string>{"1901-12-13 20:45:52"});
  EXPECT_EQ(ReadAttrString(ctx_, alice_, "Login Time"), "-2147483648");
}

// A server with its addresses and a replica, a volume on it, and values of
// the compound syntaxes on carol.
const char* const kCompoundLdif = R"(version: 1

dn: cn=FS1,o=CORP
objectClass: ncpServer
cn: FS1
networkAddress: 1#0A010203
networkAddress: 9#01BBC0A80001
replica: cn=FS1,o=CORP#0#1#2#1#0A000001

dn: cn=VOL1,o=CORP
objectClass: volume
cn: VOL1
hostServer: cn=FS1,o=CORP
hostResourceName: SYS

dn: cn=carol,o=CORP
objectClass: inetOrgPerson
cn: carol
sn: Carol
language: x$y
ndsHomeDirectory:: MCNjbj1WT0wxLG89Q09SUCN1c2Vyc1xqb2Ug
hold: cn=Bob,ou=sales,o=CORP#42
)";

// Imports the compound-value entries on top of the CORP tree, then clears faults so counts start
// after the import.
class CompoundValueTest : public ReadAttrTest {
 protected:
  void SetUp() override {
    ReadAttrTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kCompoundLdif));
    DirClientClearFaults();
  }
};

TEST_F(CompoundValueTest, NetAddressesAsTextAndAsObjects) {
  // ReadAttrString gives only the last address as text. ReadAttrValues gives empty texts with a
  // TNetAddress object for each value, and the second address is cut at its first zero byte.
  EXPECT_EQ(ReadAttrString(ctx_, "FS1.CORP", "Network Address"), "192.168.0.1:443");  // the last one
  const StringList values = ReadAttrValues(ctx_, "FS1.CORP", "Network Address", ';');
  ASSERT_EQ(values.Count(), 2u);
  EXPECT_EQ(values[0], "");
  const auto* first = values.ObjectAs<TNetAddress>(0);
  const auto* second = values.ObjectAs<TNetAddress>(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->AddressType, 1u);
  EXPECT_EQ(first->Address, "\x0a\x01\x02\x03");
  EXPECT_EQ(second->AddressType, 9u);
  EXPECT_EQ(second->Address, "\x01\xbb\xc0\xa8");  // up to the first zero byte
}

// ReadAttrString skips a replica and gives "", while ReadAttrValues lists it under its server name
// with a TReplica object.
TEST_F(CompoundValueTest, ReplicaIsSkippedAsTextAndListedByServer) {
  EXPECT_EQ(ReadAttrString(ctx_, "FS1.CORP", "Replica"), "");
  const StringList values = ReadAttrValues(ctx_, "FS1.CORP", "Replica", ';');
  ASSERT_EQ(values.Count(), 1u);
  EXPECT_TRUE(SameText(values[0], "FS1.CORP"));
  const auto* replica = values.ObjectAs<TReplica>(0);
  ASSERT_NE(replica, nullptr);
  EXPECT_EQ(replica->ReplicaNumber, 1u);
  EXPECT_EQ(replica->Count, 2u);
  EXPECT_EQ(replica->HintType, 1u);
  EXPECT_EQ(replica->HintAddress, std::string("\x0a\x00\x00\x01", 4));
}

// The separator argument joins the path's volume and path in ReadAttrValues; ReadAttrString joins
// them with ';'.
TEST_F(CompoundValueTest, PathTrimmedWithTheSeparator) {
  EXPECT_EQ(ReadAttrString(ctx_, "carol.CORP", "Home Directory"), "VOL1.CORP;users\\joe");
  const StringList values = ReadAttrValues(ctx_, "carol.CORP", "Home Directory", '|');
  ASSERT_EQ(values.Count(), 1u);
  EXPECT_EQ(values[0], "VOL1.CORP|users\\joe");
}

// The list value gives one entry per part, followed by an empty entry numbered 1, and
// ReadAttrString gives "Too Complex". A hold gives the object name with its number 42 as the entry
// number, and ReadAttrString gives "name;42".
TEST_F(CompoundValueTest, ListValueAndHold) {
  const StringList list = ReadAttrValues(ctx_, "carol.CORP", "Language", ';');
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0], "x");
  EXPECT_EQ(list[1], "y");
  EXPECT_EQ(list[2], "");
  EXPECT_EQ(list.Number(2), 1);
  EXPECT_EQ(ReadAttrString(ctx_, "carol.CORP", "Language"), "Too Complex");

  const StringList hold = ReadAttrValues(ctx_, "carol.CORP", "Hold", ';');
  ASSERT_EQ(hold.Count(), 1u);
  EXPECT_EQ(hold[0], "Bob.sales.CORP");
  EXPECT_EQ(hold.Number(0), 42);
  EXPECT_EQ(ReadAttrString(ctx_, "carol.CORP", "Hold"), "Bob.sales.CORP;42");
}

}  // namespace
