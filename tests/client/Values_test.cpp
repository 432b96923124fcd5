// The stored form of values: what EncodeValue writes reads back as the same
// value, and a stored form that is cut short, runs on, or holds another
// syntax's numbers and texts does not read at all (a damaged row is never
// read as a value, nor past its end).
#include "platform/client/Values.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/client/DirClient.h"

namespace {

using dirclient::DecodeValue;
using dirclient::EncodeValue;
using dirclient::Value;

// A value of every shape of stored form, in its text form.
const std::pair<uint32_t, const char*> kTexts[] = {
    {SYN_UNKNOWN, "raw bytes"},
    {SYN_CI_STRING, "Mixed Case text"},
    {SYN_CI_LIST, "ENGLISH$DUTCH"},
    {SYN_BOOLEAN, "TRUE"},
    {SYN_INTEGER, "-6"},
    {SYN_FAX_NUMBER, "+31 20 555 0199#16#A5B6"},
    {SYN_NET_ADDRESS, "9#020C0A00000A"},
    {SYN_OCTET_LIST, "FF00$00FF"},
    {SYN_PATH, "0#VOL1.CORP#users\\joe"},
    {SYN_REPLICA_POINTER, "VOL1.CORP#1#2#1#9#020C0A00000A"},
    {SYN_PO_ADDRESS, "Main St 1$1000 AA$Amsterdam"},
    {SYN_TIMESTAMP, "1700000000#1#5"},
    {SYN_TYPED_NAME, "admin.CORP#3#7"},
};

std::string Stored(uint32_t syntax, const char* text) {
  Value v;
  EXPECT_EQ(dirclient::ValueFromText(syntax, text, v), "") << text;
  return EncodeValue(v);
}

TEST(StoredValues, ReadBackAsTheValueAndNotAtAllWhenCutShortOrRunningOn) {
  for (const auto& [syntax, text] : kTexts) {
    SCOPED_TRACE(text);
    const std::string blob = Stored(syntax, text);
    Value back;
    ASSERT_TRUE(DecodeValue(syntax, blob, 0, back)) << blob;
    EXPECT_EQ(dirclient::ValueToText(back), text);
    EXPECT_EQ(EncodeValue(back), blob);
    for (size_t cut = 0; cut < blob.size(); ++cut)
      EXPECT_FALSE(DecodeValue(syntax, blob.substr(0, cut), 0, back)) << blob.substr(0, cut);
    EXPECT_FALSE(DecodeValue(syntax, blob + "x", 0, back));
    EXPECT_FALSE(DecodeValue(syntax, blob.substr(blob.find(':') + 1), 0, back)) << "without its count";
  }
}

// A value is read by its attribute's syntax: the stored form of another
// shape (numbers where texts are, six lines where one is) is no value of it.
TEST(StoredValues, OfAnotherShapeDoNotReadAsTheSyntax) {
  Value back;
  const std::string text = Stored(SYN_CI_STRING, "Clerk");
  for (uint32_t syntax : std::vector<uint32_t>{SYN_INTEGER, SYN_PO_ADDRESS, SYN_TIMESTAMP, SYN_PATH, 28, 999})
    EXPECT_FALSE(DecodeValue(syntax, text, 0, back)) << syntax;
  EXPECT_FALSE(DecodeValue(SYN_CI_STRING, Stored(SYN_INTEGER, "6"), 0, back));
  EXPECT_FALSE(DecodeValue(SYN_CI_STRING, "Clerk", 0, back)) << "a text without the stored prefix";
  EXPECT_FALSE(DecodeValue(SYN_CI_STRING, "0:1:14:Sales Manager", 0, back)) << "a length past the end";
  EXPECT_FALSE(DecodeValue(SYN_CI_STRING, std::string("0:1:3:a\0b", 9), 0, back)) << "a zero byte in a text";
  EXPECT_FALSE(DecodeValue(SYN_CI_LIST, "0:999999999999:", 0, back)) << "a count no value can hold";
  EXPECT_TRUE(DecodeValue(SYN_CI_LIST, "0:0:", 0, back)) << "an empty list";
}

}  // namespace
