// Both readers over one stored value (or two) of every attribute syntax,
// read back from the embedded directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/NWObjects.h"
#include "platform/os/TimeZone.h"
#include "tests/directory/CorpTree.h"
#include "tests/support/CaseNames.h"

namespace {

// dora carries one attribute of every syntax; FS1 and VOL1 are named in her
// values. photo is the bytes 20 01 41 20 (blank, 1, "A", blank).
const char* const kSyntaxLdif = R"(version: 1

dn: cn=FS1,o=CORP
objectClass: ncpServer
cn: FS1
replica: cn=FS1,o=CORP#0#1#2#1#0A000001

dn: cn=VOL1,o=CORP
objectClass: volume
cn: VOL1
hostServer: cn=FS1,o=CORP

dn: cn=dora,o=CORP
objectClass: inetOrgPerson
cn: dora
sn: Dora
unknown: raw bytes
seeAlso: cn=Bob,ou=sales,o=CORP
unixHome: /home/Dora
serialNumber: SN-42
numericId: 12 34
language: x$y
loginDisabled: TRUE
loginGraceLimit: -3
photo:: IAFBIA==
telephoneNumber: +31 20 555 0101
facsimileTelephoneNumber: +31 20 555 0102
facsimileTelephoneNumber: +31 20 555 0103
networkAddress: 1#0A010203
loginAllowedTimeMap: 0A0B$0C
emailAddress: 2#dora@example.org
ndsHomeDirectory: 0#cn=VOL1,o=CORP#users\dora
ACL: 6#cn=admin,o=CORP#[Entry Rights]
postalAddress: 1 Main St$Delft
revision: 100#1#2
loginScript: MAP F:=VOL1:
revisionCount: 7
backLink: 5#cn=FS1,o=CORP
loginExpirationTime: 86400
typedNameTest: cn=Bob,ou=sales,o=CORP#3#60
hold: cn=Bob,ou=sales,o=CORP#42
loginIntruderResetInterval: 1800
)";

// Imports dora, FS1 and VOL1 into the fixture's tree, fixes the time zone bias, and looks up the
// syntax of an attribute.
class SyntaxFixture : public CorpTreeTest {
 protected:
  void SetUp() override {
    CorpTreeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kSyntaxLdif));
    // A zero bias makes the Time syntax render 86400 seconds as 1970-01-02 00:00:00 on any host.
    SetTimeZoneBiasOverride(0);
    // Clearing after the import makes faults and call counts start with the test itself.
    DirClientClearFaults();
  }
  void TearDown() override {
    // The override is lifted before the base teardown, so it cannot reach later tests.
    SetTimeZoneBiasOverride(std::nullopt);
    CorpTreeTest::TearDown();
  }
  uint32_t AttrSyntaxOf(const char* attr) {
    // Preset so that a failed lookup, already reported with the attribute's name, still returns a
    // defined value.
    uint32_t syntax = UINT32_MAX;
    EXPECT_EQ(DirGetAttrSyntax(ctx_, attr, &syntax), 0) << attr;
    return syntax;
  }
};

struct SyntaxCase {
  uint32_t syntax;
  const char* object;
  const char* attr;
  std::string text;                 // ReadAttrString: compound parts joined by ";"
  std::vector<std::string> values;  // ReadAttrValues with "|" as Sep
};

class RenderingTest : public SyntaxFixture, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(RenderingTest, BothReadersRenderByTheSyntax) {
  const SyntaxCase& c = GetParam();
  // Asserting the syntax first makes each case test the syntax it is named after, not whatever the
  // attribute happens to have.
  ASSERT_EQ(AttrSyntaxOf(c.attr), c.syntax) << c.attr;
  EXPECT_EQ(ReadAttrString(ctx_, c.object, c.attr), c.text);
  EXPECT_EQ(ReadAttrValues(ctx_, c.object, c.attr, '|').Texts(), c.values);
  ExpectBuffersFreed();
}

// For several syntaxes the string reader gives Too Complex where the list reader gives too
// complex. The list x$y becomes x, y and an empty closing entry. Path and Typed Name join their
// parts with ';' in the string and with the separator '|' in the list. Back Link and Hold keep
// only the name in the list. Time gives raw seconds as a string but a date in the list.
INSTANTIATE_TEST_SUITE_P(
    EverySyntax, RenderingTest,
    ::testing::Values(
        SyntaxCase{SYN_UNKNOWN, "dora.CORP", "Unknown", "Too Complex", {"too complex"}},
        SyntaxCase{SYN_DIST_NAME, "dora.CORP", "See Also", "Bob.sales.CORP", {"Bob.sales.CORP"}},
        SyntaxCase{SYN_CE_STRING, "dora.CORP", "Unix Home", "/home/Dora", {"/home/Dora"}},
        SyntaxCase{SYN_CI_STRING, "dora.CORP", "Surname", "Dora", {"Dora"}},
        SyntaxCase{SYN_PR_STRING, "dora.CORP", "Serial Number", "SN-42", {"SN-42"}},
        SyntaxCase{SYN_NU_STRING, "dora.CORP", "Numeric ID", "12 34", {"12 34"}},
        SyntaxCase{SYN_CI_LIST, "dora.CORP", "Language", "Too Complex", {"x", "y", ""}},
        SyntaxCase{SYN_BOOLEAN, "dora.CORP", "Login Disabled", "TRUE", {"TRUE"}},
        SyntaxCase{SYN_INTEGER, "dora.CORP", "Login Grace Limit", "-3", {"-3"}},
        // Octets are not trimmed: the blanks and the control byte stay.
        SyntaxCase{SYN_OCTET_STRING,
                   "dora.CORP",
                   "Photo",
                   std::string(" \x01"
                               "A ",
                               4),
                   {"too complex"}},
        SyntaxCase{SYN_TEL_NUMBER, "dora.CORP", "Telephone Number", "+31 20 555 0101", {"+31 20 555 0101"}},
        // Not a text syntax: of two values only the last one's rendering stays.
        SyntaxCase{SYN_FAX_NUMBER,
                   "dora.CORP",
                   "Facsimile Telephone Number",
                   "+31 20 555 0103",
                   {"+31 20 555 0102", "+31 20 555 0103"}},
        SyntaxCase{SYN_NET_ADDRESS, "dora.CORP", "Network Address", "10.1.2.3", {""}},
        SyntaxCase{SYN_OCTET_LIST, "dora.CORP", "Login Allowed Time Map", "Too Complex", {"too complex"}},
        SyntaxCase{SYN_EMAIL_ADDRESS, "dora.CORP", "EMail Address", "Too Complex", {"2|dora@example.org"}},
        SyntaxCase{
            SYN_PATH, "dora.CORP", "Home Directory", "VOL1.CORP;users\\dora", {"VOL1.CORP|users\\dora"}},
        SyntaxCase{SYN_REPLICA_POINTER, "FS1.CORP", "Replica", "", {"FS1.CORP"}},
        SyntaxCase{SYN_OBJECT_ACL, "dora.CORP", "ACL", "Too Complex", {"[Entry Rights]"}},
        SyntaxCase{SYN_PO_ADDRESS, "dora.CORP", "Postal Address", "Too Complex", {"too complex"}},
        SyntaxCase{SYN_TIMESTAMP, "dora.CORP", "Revision", "Too Complex", {"too complex"}},
        // Several text values, joined with nothing between them.
        SyntaxCase{
            SYN_CLASS_NAME, "VOL1.CORP", "Object Class", "VolumeResourceTop", {"Volume", "Resource", "Top"}},
        SyntaxCase{SYN_STREAM, "dora.CORP", "Login Script", "Too Complex", {"too complex"}},
        SyntaxCase{SYN_COUNTER, "dora.CORP", "Revision Count", "7", {"7"}},
        SyntaxCase{SYN_BACK_LINK, "dora.CORP", "Back Link", "FS1.CORP;5", {"FS1.CORP"}},
        SyntaxCase{SYN_TIME, "dora.CORP", "Login Expiration Time", "86400", {"1970-01-02 00:00:00"}},
        SyntaxCase{
            SYN_TYPED_NAME, "dora.CORP", "Typed Name Test", "Bob.sales.CORP;3;60", {"Bob.sales.CORP|3|60"}},
        SyntaxCase{SYN_HOLD, "dora.CORP", "Hold", "Bob.sales.CORP;42", {"Bob.sales.CORP"}},
        SyntaxCase{SYN_INTERVAL, "dora.CORP", "Login Intruder Reset Interval", "1800", {"1800"}}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) {
      // Each test is named after the number of its syntax.
      return "Syntax" + std::to_string(info.param.syntax);
    });

using SyntaxTest = SyntaxFixture;

TEST_F(SyntaxTest, NumbersInTheObjectSlots) {
  // The stored list x$y gives the entries x and y and an empty third entry.
  const StringList list = ReadAttrValues(ctx_, "dora.CORP", "Language", ';');
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Number(2), 1);  // the entry closing the list value
  EXPECT_EQ(list.Object(2), nullptr);
  // The numbers come from the stored values 5#cn=FS1,o=CORP and cn=Bob,ou=sales,o=CORP#42.
  EXPECT_EQ(ReadAttrValues(ctx_, "dora.CORP", "Back Link", ';').Number(0), 5);
  EXPECT_EQ(ReadAttrValues(ctx_, "dora.CORP", "Hold", ';').Number(0), 42);
}

TEST_F(SyntaxTest, AclEntryCarriesItsSubjectAndPrivileges) {
  const StringList acl = ReadAttrValues(ctx_, "dora.CORP", "ACL", ';');
  ASSERT_EQ(acl.Count(), 1u);
  // The stored value 6#cn=admin,o=CORP#[Entry Rights] splits into privileges 6, subject admin.CORP
  // and protected attribute [Entry Rights].
  const auto* entry = acl.ObjectAs<TACL2>(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->ProtectedAttr, "[Entry Rights]");
  EXPECT_EQ(entry->Subject, "admin.CORP");
  EXPECT_EQ(entry->Privileges, 6u);
}

// One server per address type; ReadAttrString renders the address, the
// listed entry keeps its bytes up to the first zero byte.
struct AddressCase {
  const char* value;  // as stored: type#hex bytes
  const char* text;
  std::string address;
};

class NetAddressTest : public SyntaxFixture, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(NetAddressTest, RenderedByItsType) {
  // Each case imports a server NS whose single Network Address is the case's value.
  ASSERT_NO_FATAL_FAILURE(ImportTree(
      "CORP",
      std::string("version: 1\n\ndn: cn=NS,o=CORP\nobjectClass: ncpServer\ncn: NS\nnetworkAddress: ") +
          GetParam().value + "\n"));
  EXPECT_EQ(ReadAttrString(ctx_, "NS.CORP", "Network Address"), GetParam().text);
  // One stored value gives one entry, whose object slot holds a TNetAddress.
  const StringList values = ReadAttrValues(ctx_, "NS.CORP", "Network Address", ';');
  ASSERT_EQ(values.Count(), 1u);
  const auto* address = values.ObjectAs<TNetAddress>(0);
  ASSERT_NE(address, nullptr);
  // The stored bytes are cut at the first zero byte. 9#01BBC0A80001 keeps 01 BB C0 A8, and
  // 13#68007400 keeps only h. The values with type 0 and type 8 start with a zero byte and keep
  // nothing.
  EXPECT_EQ(address->Address, GetParam().address);
}

// The type number before # decides the rendering: type 1 gives a dotted address and type 5 gives
// the hex digits unchanged. An empty byte part gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Types, NetAddressTest,
    ::testing::Values(AddressCase{"0#00000001001B210A0B0C0451", "00000001 001B210A0B0C:0451", ""},
                      AddressCase{"1#0A010203", "10.1.2.3", "\x0a\x01\x02\x03"},
                      AddressCase{"8#00350A000002", "10.0.0.2:53", ""},
                      AddressCase{"9#01BBC0A80001", "192.168.0.1:443", "\x01\xbb\xc0\xa8"},
                      AddressCase{"13#68007400", "ht", "h"},
                      AddressCase{"5#AB01FF", "AB01FF", "\xab\x01\xff"}, AddressCase{"1#", "", ""}),
    CaseNamedBy(&AddressCase::text));

}  // namespace
