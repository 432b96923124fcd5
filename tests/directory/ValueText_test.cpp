// Rendering of value records and the number conversion, on records built
// here the way the client library lays them out (record first, texts after).
#include "directory/ValueText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "platform/client/DirClient.h"
#include "platform/os/LocaleFormats.h"
#include "platform/os/TimeZone.h"
#include "tests/support/CaseNames.h"
#include "tests/support/FixedDateTimeFormat.h"

namespace {

/// A value buffer holding one record of type R and the data it points to.
template <class R>
class RecordBuffer {
 public:
  // The record always sits at offset 0, and pieces added later start at the first multiple of 8
  // after it. For example, a 20-byte record puts the first text at offset 24. The vector starts
  // zero-filled.
  explicit RecordBuffer(size_t size = 4097) : bytes_(size) { used_ = (sizeof(R) + 7) / 8 * 8; }
  // Every pointer a test stores in the record points to later bytes of the same vector, so the
  // whole value lies inside View().
  R& Rec() { return *reinterpret_cast<R*>(bytes_.data()); }
  // The copy includes the terminating NUL, so "p" takes 2 bytes, padded to 8.
  char* Text(const std::string& s) { return reinterpret_cast<char*>(Bytes(s.c_str(), s.size() + 1)); }
  uint8_t* Bytes(const void* data, size_t n) {
    uint8_t* at = bytes_.data() + used_;
    std::memcpy(at, data, n);
    // Rounding each piece up to 8 bytes keeps every later piece and placed record 8-byte aligned.
    used_ += (n + 7) / 8 * 8;
    return at;
  }
  /// Room for a raw record placed after the main one (list nodes).
  template <class T>
  T* Place() {
    // The room comes from the zero-filled vector, so a placed node starts with null pointers until
    // the test sets them.
    T* at = reinterpret_cast<T*>(bytes_.data() + used_);
    used_ += (sizeof(T) + 7) / 8 * 8;
    return at;
  }
  // The view spans the whole vector, not just the bytes in use, so a 256-byte buffer gives a
  // 256-byte view.
  ValueBuffer View() const { return ValueBuffer{bytes_.data(), bytes_.size()}; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_;
};

// One FormatNetAddress case: the address type, its raw bytes and the expected text.
struct NetCase {
  uint32_t type;
  std::vector<uint8_t> bytes;
  std::string text;
};

class FormatNetAddressTest : public ::testing::TestWithParam<NetCase> {};

TEST_P(FormatNetAddressTest, RendersByAddressType) {
  const NetCase& c = GetParam();
  EXPECT_EQ(FormatNetAddress(c.type, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.text);
}

// For types 9 and 8, the first two bytes are a big-endian port and the rest are dotted, so 1, 187
// gives 1*256+187 = 443. Type 0 splits its bytes into 4, 6 and 2 as hex. Type 13 keeps the first
// byte of each pair, so 104, 0, 116, 0 gives "ht". Type 5 is plain hex.
INSTANTIATE_TEST_SUITE_P(
    Types, FormatNetAddressTest,
    ::testing::Values(NetCase{1, {10, 1, 2, 3}, "10.1.2.3"},
                      NetCase{9, {1, 187, 192, 168, 0, 1}, "192.168.0.1:443"},
                      NetCase{8, {0, 53, 10, 0, 0, 2}, "10.0.0.2:53"},
                      NetCase{0, {0x00, 0x00, 0x00, 0x01, 0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C, 0x04, 0x51},
                              "00000001 001B210A0B0C:0451"},
                      NetCase{13, {104, 0, 116, 0}, "ht"},
                      NetCase{5, {0xAB, 0x01, 0xFF}, "AB01FF"},
                      NetCase{1, {}, ""},
                      NetCase{9, {0, 80}, ":80"},   // no address bytes after the port
                      NetCase{9, {1}, ":256"}),
                         CaseNamedBy(&NetCase::text));   // a port byte missing counts as 0

// A negative length counts as no bytes at all, not as an error.
TEST(FormatNetAddress, NegativeLengthGivesEmptyText) {
  const uint8_t bytes[] = {1, 2};
  EXPECT_EQ(FormatNetAddress(1, bytes, -3), "");
}

// An empty value means TextToDirInteger refuses the text.
struct IntCase {
  const char* text;
  std::optional<int32_t> value;
};

class TextToDirIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(TextToDirIntegerTest, ConvertsOrRefuses) {
  EXPECT_EQ(TextToDirInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// "$", "x" and "0x"/"0X" mark hex, and a sign may only come before them. Hex keeps the 32-bit
// pattern, so "0xffffffff" is -1 and "0x80000000" is INT32_MIN. Decimal beyond the int32 range is
// refused. Leading spaces are skipped, but a tab, a trailing space, a lone prefix or a stray
// character is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToDirIntegerTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"  -5", -5}, IntCase{"+7", 7}, IntCase{"$1F", 31},
                      IntCase{"x10", 16}, IntCase{"0X10", 16}, IntCase{"0xffffffff", -1},
                      IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", INT32_MIN},
                      IntCase{"2147483648", std::nullopt}, IntCase{"12x", std::nullopt},
                      IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"-", std::nullopt},
                      IntCase{"12 ", std::nullopt}, IntCase{"$", std::nullopt},
                      IntCase{"0x100000000", std::nullopt}, IntCase{"1.5", std::nullopt},
                      IntCase{"007", 7}, IntCase{"-0x80000000", INT32_MIN}, IntCase{"0x80000000", INT32_MIN},
                      IntCase{"0x", std::nullopt}, IntCase{"--1", std::nullopt}, IntCase{"$-1", std::nullopt},
                      IntCase{"99999999999999999999", std::nullopt}, IntCase{"\t1", std::nullopt}),
    CaseNamedBy(&IntCase::text));

// Bytes with codes up to 32 go from both ends only. Bytes of 128 and above count as text, and
// inner blanks stay.
TEST(TrimControl, RemovesCodesUpTo32OnBothEnds) {
  EXPECT_EQ(TrimControl(" \t\x01 a b \r\n"), "a b");
  EXPECT_EQ(TrimControl("\xC3\xA4 "), "\xC3\xA4");  // UTF-8 bytes are no blanks
  EXPECT_EQ(TrimControl("   "), "");
}

class TimeTextTest : public ::testing::Test {
 protected:
  // Clearing the override after each test makes later tests use the system zone again.
  void TearDown() override { SetTimeZoneBiasOverride(std::nullopt); }
  FixedDateTimeFormat timeStamps_;
};

TEST_F(TimeTextTest, EpochWithZeroBias) {
  SetTimeZoneBiasOverride(0);
  // 86400 + 3661 is one day plus 1 h 1 min 1 s.
  EXPECT_EQ(NdsTimeToStr(0), "1970-01-01 00:00:00");
  EXPECT_EQ(NdsTimeToStr(86400 + 3661), "1970-01-02 01:01:01");
}

// Local time is UTC minus the bias in minutes. -120 adds 2 hours, and 300 takes 5 hours off
// midnight, which lands at 19:00 the day before.
TEST_F(TimeTextTest, BiasIsSubtracted) {
  SetTimeZoneBiasOverride(-120);  // two hours east of UTC
  EXPECT_EQ(NdsTimeToStr(0), "1970-01-01 02:00:00");
  SetTimeZoneBiasOverride(300);
  EXPECT_EQ(NdsTimeToStr(0), "1969-12-31 19:00:00");
}

/// TZ set for the life of the object, then put back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old TZ is kept only if it was set, so the destructor can tell restoring it apart from
    // unsetting it.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library read the new TZ now, not at some later time call.
    tzset();
  }
  ~ScopedTz() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    // Calling tzset again keeps later tests from seeing this zone.
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> old_;
};

// With no override in force, the bias comes from the running system's zone, here the one TZ names.
TEST_F(TimeTextTest, RunningSystemsZoneServes) {
  const ScopedTz tz("XST-3");  // three hours east of UTC, no daylight time
  EXPECT_EQ(NdsTimeToStr(0), "1970-01-01 03:00:00");
}

TEST_F(TimeTextTest, BiasInForceNowServesEveryDate) {
  const ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  // The bias is taken once, for the present, so both the winter and the summer date shift by the
  // same hour.
  const int hour = 12 - TimeZoneBiasMinutes() / 60;  // 13 in winter, 14 in summer: today's
  const std::string at = " " + std::to_string(hour) + ":00:00";
  EXPECT_EQ(NdsTimeToStr(1577880000), "2020-01-01" + at);  // noon UTC in winter
  EXPECT_EQ(NdsTimeToStr(1593604800), "2020-07-01" + at);  // and in summer
}

TEST_F(TimeTextTest, LocaleFormatWithTheSeparatorInForce) {
  SetTimeZoneBiasOverride(0);
  // The slashes of the format are replaced by whatever date separator is set when NdsTimeToStr
  // runs.
  DateTimeFmt = "%d/%m/%Y %T";  // a day-first locale
  SetDateSeparator('.');
  EXPECT_EQ(NdsTimeToStr(86400 + 3661), "02.01.1970 01:01:01");
  SetDateSeparator('-');  // as the desktop program sets it
  EXPECT_EQ(NdsTimeToStr(86400 + 3661), "02-01-1970 01:01:01");
}

TEST_F(TimeTextTest, HighBitCountsAsNegative) {
  SetTimeZoneBiasOverride(0);
  // 2^31 read as int32 is -2147483648 seconds, which is 2^31 seconds before the epoch.
  const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(2147483648u));
  EXPECT_EQ(NdsTimeToStr(seconds), "1901-12-13 20:45:52");
}

// RenderForText joins the two trimmed parts with ';', and AddValueEntries joins them with the
// separator it is given.
TEST(ValueRendering, PathTrimsBothParts) {
  RecordBuffer<TPathRec> b;
  b.Rec().volumeName = b.Text(" VOL1 ");
  b.Rec().path = b.Text("users\\joe ");
  EXPECT_EQ(RenderForText(SYN_PATH, b.View()), "VOL1;users\\joe");
  StringList list;
  AddValueEntries(list, SYN_PATH, b.View(), '|');
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], "VOL1|users\\joe");
}

TEST(ValueRendering, CIListGivesOneEntryPerNodeAndAClosingOne) {
  RecordBuffer<TCIListNode> b;
  // The second node goes right after the first record, inside the same buffer, so following next
  // stays in range.
  auto* second = b.Place<TCIListNode>();
  b.Rec().text = b.Text("x");
  b.Rec().next = second;
  second->text = b.Text("y");
  second->next = nullptr;
  StringList list;
  AddValueEntries(list, SYN_CI_LIST, b.View(), ';');
  // There is one entry per node plus a closing empty entry whose number is 1 and whose object is
  // null.
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0], "x");
  EXPECT_EQ(list[1], "y");
  EXPECT_EQ(list[2], "");
  EXPECT_EQ(list.Number(2), 1);
  EXPECT_EQ(list.Object(2), nullptr);
  EXPECT_EQ(RenderForText(SYN_CI_LIST, b.View()), "Too Complex");
}

TEST(ValueRendering, LoopingListEndsWithinTheBuffer) {
  RecordBuffer<TCIListNode> b(256);
  b.Rec().text = b.Text("x");
  // The node points to itself, so only the buffer bound can stop the walk.
  b.Rec().next = &b.Rec();
  StringList list;
  AddValueEntries(list, SYN_CI_LIST, b.View(), ';');
  // At most one entry per node that fits in 256 bytes, plus the closing one.
  EXPECT_LE(list.Count(), 256 / sizeof(TCIListNode) + 1);
  EXPECT_EQ(list.Number(list.Count() - 1), 1);
}

TEST(ValueRendering, PointerOutsideTheBufferGivesEmptyText) {
  static char elsewhere[] = "not in the buffer";
  RecordBuffer<TPathRec> b;
  // A pointer outside the view is read as an empty text, so only the path remains after ';'.
  b.Rec().volumeName = elsewhere;
  b.Rec().path = b.Text("p");
  EXPECT_EQ(RenderForText(SYN_PATH, b.View()), ";p");
}

TEST(ValueRendering, ReplicaCarriesItsOwnCopies) {
  RecordBuffer<TReplicaPointer> b;
  const uint8_t hint[] = {10, 0, 0, 1};
  b.Rec().serverName = b.Text("FS1.CORP");
  b.Rec().replicaType = 1;
  b.Rec().replicaNumber = 2;
  b.Rec().count = 1;
  // The hint is type 1, 4 bytes long, with its bytes stored in the buffer after the name.
  b.Rec().replicaAddressHint = TNetAddressRec{1, 4, b.Bytes(hint, 4)};
  StringList list;
  AddValueEntries(list, SYN_REPLICA_POINTER, b.View(), ';');
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], "FS1.CORP");
  // The object's strings hold copies of the name and hint bytes, so they outlive the buffer.
  const auto* replica = list.ObjectAs<TReplica>(0);
  ASSERT_NE(replica, nullptr);
  EXPECT_EQ(replica->ServerName, "FS1.CORP");
  EXPECT_EQ(replica->ReplicaType, 1u);
  EXPECT_EQ(replica->ReplicaNumber, 2u);
  EXPECT_EQ(replica->HintType, 1u);
  EXPECT_EQ(replica->HintAddress, std::string("\x0a\x00\x00\x01", 4));
  // No text rendering exists for this syntax, which matches RenderedInText being false.
  EXPECT_EQ(RenderForText(SYN_REPLICA_POINTER, b.View()), std::nullopt);
}

TEST(ValueRendering, NetAddressEntryIsEmptyWithItsObject) {
  RecordBuffer<TNetAddressRec> b;
  const uint8_t bytes[] = {'a', 'b', 0, 'c'};
  // The zero byte in the middle lets the two renderings differ.
  b.Rec() = TNetAddressRec{1, 4, b.Bytes(bytes, 4)};
  StringList list;
  AddValueEntries(list, SYN_NET_ADDRESS, b.View(), ';');
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], "");
  const auto* address = list.ObjectAs<TNetAddress>(0);
  ASSERT_NE(address, nullptr);
  // The object's address stops at the first zero byte, while RenderForText dots all 4 bytes:
  // 97.98.0.99.
  EXPECT_EQ(address->Address, "ab");
  EXPECT_EQ(address->AddressType, 1u);
  EXPECT_EQ(RenderForText(SYN_NET_ADDRESS, b.View()), "97.98.0.99");
}

TEST(ValueRendering, AclEntryIsTheProtectedAttribute) {
  RecordBuffer<TObjectACL> b;
  // The entry text is the protected attribute, and subject and privileges go only into the TACL2
  // object.
  b.Rec().protectedAttrName = b.Text("[Entry Rights]");
  b.Rec().subjectName = b.Text("admin.CORP");
  b.Rec().privileges = 6;
  StringList list;
  AddValueEntries(list, SYN_OBJECT_ACL, b.View(), ';');
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], "[Entry Rights]");
  const auto* acl = list.ObjectAs<TACL2>(0);
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(acl->Subject, "admin.CORP");
  EXPECT_EQ(acl->Privileges, 6u);
}

// remoteID is shown as signed (-1) while level is shown as unsigned (4294967295), and the hold
// name is trimmed.
TEST(ValueRendering, NamedRecordsWithNumbers) {
  RecordBuffer<TBackLink> link;
  link.Rec().remoteID = 0xFFFFFFFFu;
  link.Rec().objectName = link.Text("FS1.CORP");
  EXPECT_EQ(RenderForText(SYN_BACK_LINK, link.View()), "FS1.CORP;-1");

  RecordBuffer<TTypedName> typed;
  typed.Rec().objectName = typed.Text("joe.CORP");
  typed.Rec().level = 0xFFFFFFFFu;
  typed.Rec().interval = 3;
  EXPECT_EQ(RenderForText(SYN_TYPED_NAME, typed.View()), "joe.CORP;4294967295;3");

  RecordBuffer<THold> hold;
  hold.Rec().objectName = hold.Text(" joe.CORP ");
  hold.Rec().amount = 42;
  EXPECT_EQ(RenderForText(SYN_HOLD, hold.View()), "joe.CORP;42");

  // Back link and hold keep only the name as text, with the number in Number. The typed name joins
  // all three parts with the separator.
  StringList list;
  AddValueEntries(list, SYN_BACK_LINK, link.View(), '|');
  AddValueEntries(list, SYN_TYPED_NAME, typed.View(), '|');
  AddValueEntries(list, SYN_HOLD, hold.View(), '|');
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0], "FS1.CORP");
  EXPECT_EQ(list.Number(0), -1);
  EXPECT_EQ(list[1], "joe.CORP|4294967295|3");
  EXPECT_EQ(list[2], "joe.CORP");
  EXPECT_EQ(list.Number(2), 42);
}

TEST(ValueRendering, EmailAndFaxAndOctets) {
  RecordBuffer<TEmailAddress> mail;
  mail.Rec().type = 2;
  mail.Rec().address = mail.Text("joe@example.org");
  StringList list;
  AddValueEntries(list, SYN_EMAIL_ADDRESS, mail.View(), ';');
  // In a list the email type and address are joined with the separator, but the text rendering
  // refuses it.
  EXPECT_EQ(list[0], "2;joe@example.org");
  EXPECT_EQ(RenderForText(SYN_EMAIL_ADDRESS, mail.View()), "Too Complex");

  RecordBuffer<TFaxNumber> fax;
  fax.Rec().telephoneNumber = fax.Text("+31 20 1234");
  EXPECT_EQ(RenderForText(SYN_FAX_NUMBER, fax.View()), "+31 20 1234");

  RecordBuffer<TOctetString> octets;
  const uint8_t bytes[] = {' ', 0, 'A', 1};
  octets.Rec() = TOctetString{4, octets.Bytes(bytes, 4)};
  // The octets are rendered as raw bytes, the zero byte included.
  EXPECT_EQ(RenderForText(SYN_OCTET_STRING, octets.View()), std::string(" \0A\x01", 4));
  AddValueEntries(list, SYN_OCTET_STRING, octets.View(), ';');
  // The list entry for octets uses the lower-case "too complex", unlike RenderForText.
  EXPECT_EQ(list[1], "too complex");
}

TEST(ValueRendering, ScalarsAndSkippedSyntaxes) {
  RecordBuffer<int32_t> number;
  number.Rec() = -42;
  EXPECT_EQ(RenderForText(SYN_INTEGER, number.View()), "-42");
  EXPECT_EQ(RenderForText(SYN_COUNTER, number.View()), "-42");
  EXPECT_EQ(RenderForText(SYN_TIME, number.View()), "-42");  // ReadAttrText: the seconds
  RecordBuffer<uint8_t> flag;
  flag.Rec() = 2;
  // Any nonzero byte reads as TRUE, not just 1.
  EXPECT_EQ(RenderForText(SYN_BOOLEAN, flag.View()), "TRUE");
  flag.Rec() = 0;
  EXPECT_EQ(RenderForText(SYN_BOOLEAN, flag.View()), "FALSE");
  for (uint32_t syntax : {SYN_UNKNOWN, SYN_OCTET_LIST, SYN_PO_ADDRESS, SYN_TIMESTAMP, SYN_STREAM})
    EXPECT_EQ(RenderForText(syntax, number.View()), "Too Complex") << syntax;
  // Syntax 28 is rendered in neither form. The replica pointer appears only in value lists.
  EXPECT_FALSE(RenderedInText(28));
  EXPECT_FALSE(RenderedInValues(28));
  EXPECT_FALSE(RenderedInText(SYN_REPLICA_POINTER));
  EXPECT_TRUE(RenderedInValues(SYN_REPLICA_POINTER));
}

}  // namespace
