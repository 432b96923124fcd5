// Every syntax travels whole: imported as LDIF text, read as the reader's
// record, written back from that record onto another object, the two objects
// show the same values.
#include <vector>

#include "platform/client/Schema.h"
#include "tests/client/ClientTree.h"

namespace {

// One attribute per syntax constant, with the LDIF text that gives the probe object its value.
struct SyntaxValue {
  uint32_t syntax;
  const char* attr;  // LDAP name of an attribute of that syntax
  // Starts with ": " or ":: ", so attr + ldif is a whole LDIF line; "::" marks a base64 value.
  const char* ldif;  // its value line(s) after "attr:"
};

// The test compares the syntax the reader reports with the constant here, so each attribute must
// have that syntax in the builtin schema.
const SyntaxValue kValues[] = {
    {SYN_UNKNOWN, "unknown", ": raw bytes"},
    {SYN_DIST_NAME, "seeAlso", ": cn=admin,o=CORP"},
    {SYN_CE_STRING, "unixHome", ": /home/Joe"},
    {SYN_CI_STRING, "description", ": Mixed Case text"},
    {SYN_PR_STRING, "serialNumber", ": SN-0042"},
    {SYN_NU_STRING, "numericId", ": 12345"},
    {SYN_CI_LIST, "language", ": ENGLISH$DUTCH"},
    {SYN_BOOLEAN, "loginDisabled", ": TRUE"},
    {SYN_INTEGER, "loginGraceLimit", ": -6"},
    {SYN_OCTET_STRING, "photo", ":: AAH/"},
    {SYN_TEL_NUMBER, "telephoneNumber", ": +31 20 555 0101"},
    {SYN_FAX_NUMBER, "facsimileTelephoneNumber", ": +31 20 555 0199#16#A5B6"},
    {SYN_NET_ADDRESS, "networkAddress", ": 9#020C0A00000A"},
    {SYN_OCTET_LIST, "loginAllowedTimeMap", ": FF00$00FF"},
    {SYN_EMAIL_ADDRESS, "emailAddress", ": 1#joe@corp.example"},
    {SYN_PATH, "ndsHomeDirectory", ": 0#cn=VOL1,o=CORP#users\\joe"},
    {SYN_REPLICA_POINTER, "replica", ": cn=VOL1,o=CORP#1#2#1#9#020C0A00000A"},
    {SYN_OBJECT_ACL, "ACL", ": 7#cn=admin,o=CORP#[All Attributes Rights]"},
    {SYN_PO_ADDRESS, "postalAddress", ": Main St 1$1000 AA$Amsterdam"},
    {SYN_TIMESTAMP, "revision", ": 1700000000#1#5"},
    {SYN_STREAM, "loginScript", ": WRITE hello"},
    {SYN_COUNTER, "revisionCount", ": 4"},
    {SYN_BACK_LINK, "backLink", ": 5#cn=VOL1,o=CORP"},
    {SYN_TIME, "loginExpirationTime", ": 4000000000"},
    {SYN_TYPED_NAME, "typedNameTest", ": cn=admin,o=CORP#3#7"},
    {SYN_HOLD, "hold", ": cn=admin,o=CORP#100"},
    {SYN_INTERVAL, "loginIntruderResetInterval", ": 1800"},
};

// The tree holds probe, which gets one value of each attribute, and copy, which has none of them,
// so after the test adds a value to copy its only line for that attribute is the copied one.
class RecordsTest : public ClientTreeTest {
 protected:
  void SetUp() override {
    ClientTreeTest::SetUp();
    std::string ldif = "dn: cn=probe,o=CORP\nobjectClass: inetOrgPerson\ncn: probe\nsn: Probe\n";
    for (const auto& v : kValues) ldif += std::string(v.attr) + v.ldif + "\n";
    // The blank line ends probe's LDIF record before copy's begins.
    ldif += "\ndn: cn=copy,o=CORP\nobjectClass: inetOrgPerson\ncn: copy\nsn: Probe\n";
    // A failed import ends the test instead of letting every read below fail.
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", ldif));
  }

  /// The record of the first value of attr on object, as the reader gets it.
  std::vector<uint8_t> ReadRecord(const std::string& object, const std::string& attr, uint32_t& syntax) {
    // A read request that names only attr, so the reply's first attribute is that one.
    Buf request, reply;
    EXPECT_EQ(DirBufInit(ctx_, dsopRead, request.Get()), 0);
    EXPECT_EQ(DirBufPutAttrName(ctx_, request.Get(), attr.c_str()), 0);
    TIterHandle iter = -1;
    // infoNamesValues asks for values as well as names; the reply is filled into reply.
    EXPECT_EQ(DirRead(ctx_, object.c_str(), infoNamesValues, 0, request.Get(), &iter, reply.Get()), 0);
    uint32_t count = 0, values = 0;
    EXPECT_EQ(DirReplyAttrCount(ctx_, reply.Get(), &count), 0);
    // One byte more than the longest schema name, for the terminating zero.
    char name[kMaxSchemaName + 1];
    // syntax is an output: the caller compares it with the table and passes it on to the modify.
    EXPECT_EQ(DirReplyNextAttr(ctx_, reply.Get(), name, sizeof name, &values, &syntax), 0);
    uint32_t size = 0;
    // The record size for this syntax sizes the buffer exactly, which the one-byte-short call
    // relies on.
    EXPECT_EQ(DirReplyValueSize(ctx_, reply.Get(), syntax, &size), 0);
    std::vector<uint8_t> record(size);
    // One byte short is refused, not cut.
    EXPECT_EQ(DirReplyNextValue(ctx_, reply.Get(), syntax, record.data(), size - 1), DERR_BUFFER_TOO_SMALL);
    // This read succeeding after the refused one shows that the refusal did not consume the value.
    EXPECT_EQ(DirReplyNextValue(ctx_, reply.Get(), syntax, record.data(), record.size()), 0);
    return record;
  }

  /// The "Attribute: value" lines of an object that belong to attr.
  std::vector<std::string> Shown(const std::string& object, const std::string& attr) {
    std::vector<std::string> lines;
    for (const auto& line : dirclient::ShowObject("CORP", object))
      if (line.rfind(attr + ": ", 0) == 0) lines.push_back(line);
    return lines;
  }
};

// For each entry: read probe's record, add it unchanged to copy with chgAddValue, then compare
// what show prints for both objects.
TEST_F(RecordsTest, EverySyntaxRoundTripsThroughTheReadersRecord) {
  for (const auto& v : kValues) {
    const dirclient::AttrDef* def = dirclient::Schema::Builtin().Attr(v.attr);
    ASSERT_NE(def, nullptr) << v.attr;
    // The schema's name, not the LDAP name, is what the calls and the shown lines take.
    const std::string attr = def->name;
    SCOPED_TRACE(attr);
    uint32_t syntax = 0;
    std::vector<uint8_t> record = ReadRecord("probe.CORP", attr, syntax);
    EXPECT_EQ(syntax, v.syntax);
    Buf request;
    ASSERT_EQ(DirBufInit(ctx_, dsopModify, request.Get()), 0);
    ASSERT_EQ(DirBufPutChangeValue(ctx_, request.Get(), chgAddValue, attr.c_str(), syntax, record.data()), 0);
    TIterHandle iter = -1;
    ASSERT_EQ(DirModifyObject(ctx_, "copy.CORP", &iter, 0, request.Get()), 0);
    std::vector<std::string> original = Shown("probe.CORP", attr);
    // Probe was imported with one value; copy had none, so equal lines mean the value crossed over
    // whole.
    ASSERT_EQ(original.size(), 1u);
    EXPECT_EQ(Shown("copy.CORP", attr), original);
  }
}

}  // namespace
