// LDIF import and export of the client administration: every syntax round
// trip, the accepted text format, entries in any order, refused input that
// changes nothing, and what an export writes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Schema.h"
#include "tests/support/ClientHome.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kBase =
    "dn: o=CORP\nobjectClass: organization\no: CORP\n\n"
    "dn: ou=Sales,o=CORP\nobjectClass: organizationalUnit\nou: Sales\n\n"
    "dn: cn=admin,o=CORP\nobjectClass: inetOrgPerson\ncn: admin\nsn: Admin\n\n"
    "dn: cn=VOL1,o=CORP\nobjectClass: volume\ncn: VOL1\n\n"
    "dn: cn=a#b,o=CORP\nobjectClass: volume\ncn: a#b\n\n";

class LdifTest : public ClientHomeTest {
 protected:
  // Captures the tree's LDIF as text; an AdminError from ExportLdif is not caught here, so it
  // reaches the test.
  std::string Export(const std::string& tree) {
    std::ostringstream out;
    dirclient::ExportLdif(tree, out);
    return out.str();
  }
  // The AdminError of importing ldif into tree ("" when it loads).
  std::string ImportError(const std::string& tree, const std::string& ldif, int32_t* code = nullptr) {
    // The LDIF is read from an in-memory stream, so the test needs no file.
    std::istringstream in(ldif);
    try {
      dirclient::ImportLdif(tree, in);
    } catch (const dirclient::AdminError& e) {
      // The code is written only when an AdminError is caught; on success, a caller's variable
      // keeps its start value, such as the 0 set in BadInputIsRefusedWithItsLineAndChangesNothing.
      if (code) *code = e.Code();
      // The message is what the bad-input test matches against its "line N: " prefix and reason.
      return e.what();
    }
    return "";
  }
  // The lines of attr in the ShowObject text of object.
  Lines Shown(const std::string& tree, const std::string& object, const std::string& attr) {
    Lines out;
    // rfind(prefix, 0) == 0 is a prefix test, and the prefix includes ": ". So "Photo: 0001FF"
    // gives "0001FF", and an empty value "Title: " gives "".
    for (const std::string& line : dirclient::ShowObject(tree, object))
      if (line.rfind(attr + ": ", 0) == 0) out.push_back(line.substr(attr.size() + 2));
    return out;
  }
  // getline drops each '\n', so "version: 1\n" gives the single line "version: 1".
  static Lines LinesOf(const std::string& text) {
    Lines out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Only lines starting exactly with "dn: " count, so the result lists the exported records' DNs
  // in the order written.
  static Lines DnsOf(const std::string& ldif) {
    Lines out;
    for (const std::string& line : LinesOf(ldif))
      if (line.rfind("dn: ", 0) == 0) out.push_back(line.substr(4));
    return out;
  }
};

// ---- every syntax -------------------------------------------------------------

struct SyntaxLine {
  // The id the builtin schema must report for the attribute named before the first ':' of line.
  uint32_t syntax;
  const char* line;  // an attribute line in the form an export writes it
};

// Values whose object names refer to kBase's objects. The class name syntax
// (20) is the objectClass line.
const SyntaxLine kSyntaxLines[] = {
    {SYN_UNKNOWN, "unknown: raw bytes"},
    {SYN_DIST_NAME, "seeAlso: cn=admin,o=CORP"},
    {SYN_CE_STRING, "unixHome: /home/Joe"},
    {SYN_CI_STRING, "description: Mixed Case text"},
    {SYN_CI_STRING, "description:: IGxlYWRpbmcgYmxhbms="},  // " leading blank"
    {SYN_CI_STRING, "fullName:: TcO8bGxlcg=="},             // UTF-8 "Müller"
    {SYN_PR_STRING, "serialNumber: SN-0042"},
    {SYN_NU_STRING, "numericId: 12345"},
    {SYN_CI_LIST, "language: ENGLISH$DUTCH"},
    {SYN_BOOLEAN, "loginDisabled: TRUE"},
    {SYN_INTEGER, "loginGraceLimit: -6"},
    {SYN_OCTET_STRING, "photo:: AAH/"},
    {SYN_TEL_NUMBER, "telephoneNumber: +31 20 555 0101"},
    {SYN_FAX_NUMBER, "facsimileTelephoneNumber: +31 20 555 0199#16#A5B6"},
    {SYN_NET_ADDRESS, "networkAddress: 9#020C0A00000A"},
    {SYN_OCTET_LIST, "loginAllowedTimeMap: FF00$00FF"},
    {SYN_EMAIL_ADDRESS, "emailAddress: 1#joe@corp.example"},
    {SYN_PATH, "ndsHomeDirectory: 0#cn=a\\23b,o=CORP#users\\joe#1"},
    {SYN_REPLICA_POINTER, "replica: cn=VOL1,o=CORP#1#2#1#9#020C0A00000A"},
    {SYN_OBJECT_ACL, "ACL: 7#cn=admin,o=CORP#[All Attributes Rights]"},
    {SYN_OBJECT_ACL, "ACL: 1#[Public]#CN"},
    {SYN_PO_ADDRESS, "postalAddress: Main St 1$1000 AA$Amsterdam"},
    {SYN_TIMESTAMP, "revision: 1700000000#1#5"},
    {SYN_STREAM, "loginScript:: V1JJVEUgaGVsbG8KRVhJVA=="},  // two lines
    {SYN_COUNTER, "revisionCount: 4"},
    {SYN_BACK_LINK, "backLink: 5#cn=VOL1,o=CORP"},
    {SYN_TIME, "loginExpirationTime: 4000000000"},
    {SYN_TYPED_NAME, "typedNameTest: cn=admin,o=CORP#3#7"},
    {SYN_HOLD, "hold: cn=a\\23b,o=CORP#100"},
    {SYN_INTERVAL, "loginIntruderResetInterval: 1800"},
};

// Every table line goes onto one object. The export must write each line back byte for byte, and a
// second import of that export must export the same text again.
TEST_F(LdifTest, EverySyntaxRoundTripsThroughImportAndExport) {
  // Seeded with the class name syntax because objectClass lines are not in the table.
  std::set<uint32_t> covered{SYN_CLASS_NAME};
  // One inetOrgPerson record that collects every attribute line of kSyntaxLines.
  std::string probe = "dn: cn=probe,o=CORP\nobjectClass: inetOrgPerson\ncn: probe\nsn: Probe\n";
  for (const SyntaxLine& s : kSyntaxLines) {
    // The text before the first ':' is the type, so "description:: ..." yields "description".
    std::string type = std::string(s.line).substr(0, std::string(s.line).find(':'));
    const dirclient::AttrDef* def = dirclient::Schema::Builtin().Attr(type);
    ASSERT_NE(def, nullptr) << type;
    EXPECT_EQ(def->syntax, s.syntax) << type;
    covered.insert(s.syntax);
    probe += std::string(s.line) + "\n";
  }
  // Counts distinct ids only, so the two CI_STRING and the two OBJECT_ACL rows add one each. 27
  // others plus the seeded class name make 28.
  EXPECT_EQ(covered.size(), 28u) << "a syntax id from 0 to 27 lacks a value";
  // kBase ends with a blank line, so the probe becomes a record of its own.
  ImportTree("CORP", std::string(kBase) + probe);

  const std::string first = Export("CORP");
  const Lines exported = LinesOf(first);
  for (const SyntaxLine& s : kSyntaxLines)
    EXPECT_NE(std::find(exported.begin(), exported.end(), s.line), exported.end()) << s.line << "\n" << first;
  // The objectClass line is checked here because the table has no class name row.
  EXPECT_NE(std::find(exported.begin(), exported.end(), "objectClass: inetOrgPerson"), exported.end());

  // Loading the export into a new tree and exporting again must give identical text.
  ImportTree("COPY", first);
  EXPECT_EQ(Export("COPY"), first);
}

// Show renders for a reader: octets as hex, object names in dotted form ("cn=VOL1,o=CORP" as
// "VOL1.CORP"), and an escaped \23 as a plain '#'. Attributes are looked up by display name, not
// by LDAP name.
TEST_F(LdifTest, ShowRendersTheImportedValuesForAReader) {
  ImportTree("CORP", std::string(kBase) +
                         "dn: cn=probe,o=CORP\nobjectClass: inetOrgPerson\ncn: probe\nsn: Probe\n"
                         "photo:: AAH/\nndsHomeDirectory: 0#cn=a\\23b,o=CORP#users\\joe#1\n"
                         "loginExpirationTime: 4000000000\nACL: 1#[Public]#CN\nseeAlso: cn=VOL1,o=CORP\n");
  EXPECT_EQ(Shown("CORP", "probe.CORP", "Photo"), Lines{"0001FF"});
  EXPECT_EQ(Shown("CORP", "probe.CORP", "Home Directory"), Lines{"0#a#b.CORP#users\\joe#1"});
  EXPECT_EQ(Shown("CORP", "probe.CORP", "Login Expiration Time"), Lines{"4000000000"});
  EXPECT_EQ(Shown("CORP", "probe.CORP", "ACL"), Lines{"1#[Public]#CN"});
  EXPECT_EQ(Shown("CORP", "probe.CORP", "See Also"), Lines{"VOL1.CORP"});
}

// ---- the text format --------------------------------------------------------------

TEST_F(LdifTest, ReadsCommentsFoldedLinesBase64CrLfAndChangetypeAdd) {
  // CRLF endings, a folded comment, a dn folded mid-name ("o=CO" + "RP"), changetype add, a
  // comment inside a record, and two blank lines between records. The continuation "  line folded"
  // loses only its first space, giving "one long line folded".
  ImportTree("CORP",
             "# a comment\r\n"
             "#  folded comment line\r\n"
             " that goes on\r\n"
             "version: 1\r\n"
             "\r\n"
             "dn: o=CO\r\n"
             " RP\r\n"
             "changetype: add\r\n"
             "objectClass: organization\r\n"
             "# comment inside a record\r\n"
             "description: one long\r\n"
             "  line folded\r\n"
             "\r\n"
             "\r\n"
             "dn:: Y249YWRtaW4sbz1DT1JQ\r\n"  // cn=admin,o=CORP
             "objectClass: inetOrgPerson\r\n"
             "sn:   Leading blanks dropped\r\n"
             "photo;binary:: AAE=\r\n"
             "title:\r\n");
  // Spaces after "sn:" are dropped, the ;binary option is accepted, and "title:" loads as an empty
  // value.
  EXPECT_EQ(Shown("CORP", "CORP", "Description"), Lines{"one long line folded"});
  EXPECT_EQ(Shown("CORP", "admin.CORP", "Surname"), Lines{"Leading blanks dropped"});
  EXPECT_EQ(Shown("CORP", "admin.CORP", "Photo"), Lines{"0001"});
  EXPECT_EQ(Shown("CORP", "admin.CORP", "Title"), Lines{""});
  // The admin record has no cn line, yet it loads and exports after its parent.
  EXPECT_EQ(DnsOf(Export("CORP")), (Lines{"o=CORP", "cn=admin,o=CORP"}));
}

// Input with only a version line and a comment still creates the tree; its export is just the
// version line.
TEST_F(LdifTest, AnEmptyInputMakesAnEmptyTree) {
  ImportTree("EMPTY", "version: 1\n# nothing here\n");
  EXPECT_EQ(Export("EMPTY"), "version: 1\n");
}

// ---- entries in any order -----------------------------------------------------------

TEST_F(LdifTest, EntriesMayReferToObjectsDefinedLater) {
  // Each record names objects that appear later: members before the users, the alias before its
  // target, and the OU and organization last.
  ImportTree("CORP",
             "dn: cn=staff,ou=Sales,o=CORP\nobjectClass: groupOfNames\n"
             "member: cn=joe,ou=Sales,o=CORP\nmember: cn=ann,ou=Sales,o=CORP\n\n"
             "dn: cn=joe-alias,o=CORP\nobjectClass: alias\naliasedObjectName: cn=joe,ou=Sales,o=CORP\n\n"
             "dn: cn=joe,ou=Sales,o=CORP\nobjectClass: inetOrgPerson\nsn: Joe\n"
             "groupMembership: cn=staff,ou=Sales,o=CORP\n\n"
             "dn: ou=Sales,o=CORP\nobjectClass: organizationalUnit\n\n"
             "dn: cn=ann,ou=Sales,o=CORP\nobjectClass: inetOrgPerson\nsn: Ann\n\n"
             "dn: o=CORP\nobjectClass: organization\n");
  EXPECT_EQ(Shown("CORP", "staff.Sales.CORP", "Member"), (Lines{"joe.Sales.CORP", "ann.Sales.CORP"}));
  EXPECT_EQ(Shown("CORP", "joe.Sales.CORP", "Group Membership"), Lines{"staff.Sales.CORP"});
  EXPECT_EQ(Shown("CORP", "joe-alias.CORP", "Aliased Object Name"), Lines{"joe.Sales.CORP"});
  // The naming value is there without being written.
  EXPECT_EQ(Shown("CORP", "Sales.CORP", "OU"), Lines{"Sales"});
}

// Records are given deepest first. The export must still list every DN after its parent and load
// back into the same text.
TEST_F(LdifTest, ExportWritesParentsBeforeChildrenAndLoadsBackUnchanged) {
  ImportTree("CORP",
             "dn: cn=zed,ou=b,ou=a,o=CORP\nobjectClass: inetOrgPerson\nsn: Z\nseeAlso: cn=amy,o=CORP\n\n"
             "dn: ou=b,ou=a,o=CORP\nobjectClass: organizationalUnit\n\n"
             "dn: cn=amy,o=CORP\nobjectClass: inetOrgPerson\nsn: A\ntitle: second\ntitle: first\n\n"
             "dn: ou=a,o=CORP\nobjectClass: organizationalUnit\n\n"
             "dn: o=CORP\nobjectClass: organization\n");
  const std::string first = Export("CORP");
  Lines dns = DnsOf(first);
  ASSERT_EQ(dns.size(), 5u);
  for (size_t i = 0; i < dns.size(); ++i) {
    // The parent is the text after the first comma; none of these names has an escaped comma.
    size_t comma = dns[i].find(',');
    if (comma == std::string::npos) continue;
    std::string parent = dns[i].substr(comma + 1);
    auto at = std::find(dns.begin(), dns.end(), parent);
    ASSERT_NE(at, dns.end()) << parent;
    // The parent's position must come before the child's.
    EXPECT_LT(at - dns.begin(), static_cast<std::ptrdiff_t>(i)) << dns[i] << " before its parent";
  }
  // Values keep their input order ("second" before "first"), not a sorted one.
  EXPECT_EQ(Shown("CORP", "amy.CORP", "Title"), (Lines{"second", "first"}));
  ImportTree("COPY", first);
  EXPECT_EQ(Export("COPY"), first);
}

TEST_F(LdifTest, PasswordHashesAreNeverExported) {
  // After logging in with a password, the export must contain no hash attribute, no pbkdf2 text
  // and not the password itself.
  ImportTree("CORP", kBase);
  LoginAs("CORP", "admin.CORP", "Very-Secret");
  const std::string ldif = Export("CORP");
  EXPECT_EQ(ldif.find("passwordHash"), std::string::npos) << ldif;
  EXPECT_EQ(ldif.find("pbkdf2"), std::string::npos) << ldif;
  EXPECT_EQ(ldif.find("Very-Secret"), std::string::npos) << ldif;
  // Nor can an LDIF file bring one in.
  EXPECT_NE(
      ImportError("CORP", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\npasswordHash: abc\n").find("line 3:"),
      std::string::npos);
}

// ---- refused input -----------------------------------------------------------------------

struct BadCase {
  const char* name;
  const char* ldif;  // imported after kBase's tree exists
  // The line as numbered in ldif alone; the test shifts it for cases that get a record put ahead.
  int line;
  const char* reason;  // part of the message after "line N: "
  // The expected AdminError code; 0 in every case where the text cannot be read as LDIF.
  int32_t code;
};

// Cases before "malformed dn" fail while reading the text; the rest fail on names, schema or tree
// checks. Case-insensitive comparison makes "cn=X" collide with "cn=x" and "MAYER" with "Mayer".
const BadCase kBadCases[] = {
    {"no colon", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nwords only\n", 3, "not a \"type: value\" line",
     0},
    {"record without dn", "objectClass: inetOrgPerson\n", 1, "starts with \"dn:\"", 0},
    {"two dns", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\ndn: cn=y,o=CORP\n", 3, "second \"dn:\"", 0},
    {"leading continuation", " folded\ndn: cn=x,o=CORP\n", 1, "continuation", 0},
    {"bad base64", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nphoto:: A=B=\n", 3, "base64", 0},
    {"url value", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nphoto:< file:///etc/passwd\n", 3, "URL", 0},
    {"changetype modify", "dn: cn=admin,o=CORP\nchangetype: modify\n", 2, "changetype modify", 0},
    {"version 2", "version: 2\n\ndn: cn=x,o=CORP\n", 1, "version 2", 0},
    {"language option", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\ncn;lang-de: x\n", 3, "options", 0},
    {"malformed dn", "dn: cn=x,,o=\nobjectClass: inetOrgPerson\n", 1, "DN", DERR_ILLEGAL_DS_NAME},
    {"unknown attribute", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nshoeSize: 44\n", 3, "shoeSize",
     DERR_ILLEGAL_ATTRIBUTE},
    {"unknown class", "dn: cn=x,o=CORP\nobjectClass: spaceship\n", 2, "spaceship", DERR_NO_SUCH_CLASS},
    {"no class", "dn: cn=x,o=CORP\nsn: X\n", 1, "objectClass", DERR_MISSING_MANDATORY},
    {"abstract class only", "dn: cn=x,o=CORP\nobjectClass: top\n", 1, "class", DERR_NOT_EFFECTIVE_CLASS},
    {"not a boolean", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nloginDisabled: maybe\n", 3, "maybe",
     DERR_SYNTAX_VIOLATION},
    {"integer too big", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nloginGraceLimit: 9999999999\n", 3,
     "9999999999", DERR_SYNTAX_VIOLATION},
    {"bad net address", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nnetworkAddress: 9#XYZ\n", 3, "9#XYZ",
     DERR_SYNTAX_VIOLATION},
    {"second single value",
     "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nloginDisabled: TRUE\nloginDisabled: FALSE\n", 4,
     "one value", DERR_SINGLE_VALUED},
    {"same value twice", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nsn: Mayer\nsn: MAYER\n", 4, "twice",
     DERR_DUPLICATE_VALUE},
    {"entry exists", "dn: cn=admin,o=CORP\nobjectClass: inetOrgPerson\n", 1, "exists",
     DERR_ENTRY_ALREADY_EXISTS},
    {"entry twice in input",
     "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\n\ndn: cn=X,o=CORP\nobjectClass: inetOrgPerson\n", 4,
     "exists", DERR_ENTRY_ALREADY_EXISTS},
    {"parent missing", "dn: cn=x,ou=Nowhere,o=CORP\nobjectClass: inetOrgPerson\n", 1, "ou=Nowhere,o=CORP",
     DERR_NO_SUCH_ENTRY},
    {"not allowed there", "dn: ou=x,cn=admin,o=CORP\nobjectClass: organizationalUnit\n", 1, "may not",
     DERR_ILLEGAL_CONTAINMENT},
    {"member missing",
     "dn: cn=g,o=CORP\nobjectClass: groupOfNames\nmember: cn=admin,o=CORP\nmember: cn=ghost,o=CORP\n", 4,
     "cn=ghost,o=CORP", DERR_NO_SUCH_ENTRY},
    {"volume of a path missing",
     "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nndsHomeDirectory: 0#cn=VOL9,o=CORP#users\n", 3, "VOL9",
     DERR_NO_SUCH_ENTRY},
    {"malformed dn in a value", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\nseeAlso: cn=,,\n", 3, "seeAlso",
     DERR_ILLEGAL_DS_NAME},
};

TEST_F(LdifTest, BadInputIsRefusedWithItsLineAndChangesNothing) {
  // The reference export; after each refusal the tree must export exactly this.
  ImportTree("CORP", kBase);
  const std::string before = Export("CORP");
  // Good entries ahead of the bad one, two lines long, shift its line by 3.
  const std::string good = "dn: cn=fine,o=CORP\nobjectClass: inetOrgPerson\n\n";
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    std::string ldif = std::string(c.ldif).rfind("version", 0) == 0 ? c.ldif : good + c.ldif;
    int line = std::string(c.ldif).rfind("version", 0) == 0 ? c.line : c.line + 3;
    int32_t code = 0;
    std::string message = ImportError("CORP", ldif, &code);
    std::string prefix = "line " + std::to_string(line) + ": ";
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(code, c.code) << message;
    // The "fine" record must not have landed either: the import is all or nothing. That is also
    // why the next case can add it again without "exists".
    EXPECT_EQ(Export("CORP"), before);
  }
}

// The first input fails while the text is read; the second fails when o=GONE is resolved after
// objects were made. Neither may leave the tree listed.
TEST_F(LdifTest, ARefusedImportIntoANewTreeLeavesNoTree) {
  for (const char* ldif :
       {"dn: o=NEW\nobjectClass: organization\nnonsense\n",            // while reading
        "dn: o=NEW\nobjectClass: organization\nseeAlso: o=GONE\n"}) {  // after objects were made
    EXPECT_NE(ImportError("NEW", ldif), "");
    for (const dirclient::TreeStatus& t : dirclient::ListTrees()) EXPECT_NE(t.name, "NEW");
  }
  // The refused name stays free for a later good import.
  ImportTree("NEW", "dn: o=NEW\nobjectClass: organization\n");
  EXPECT_EQ(DnsOf(Export("NEW")), Lines{"o=NEW"});
}

TEST_F(LdifTest, ABadTreeNameOrMissingFileOrTreeIsAnError) {
  // The message of the refused tree name must mention "tree".
  EXPECT_NE(ImportError("a.b", "dn: o=X\nobjectClass: organization\n").find("tree"), std::string::npos);
  EXPECT_THROW(dirclient::ImportLdifFile("CORP", ClientHome() + "/absent.ldif"), dirclient::AdminError);
  std::ostringstream out;
  try {
    // Exporting a tree the home lacks throws DERR_NO_SUCH_TREE before anything is written to the
    // stream.
    dirclient::ExportLdif("NOTREE", out);
    ADD_FAILURE() << "exported a tree the home lacks";
  } catch (const dirclient::AdminError& e) {
    EXPECT_EQ(e.Code(), DERR_NO_SUCH_TREE);
  }
  EXPECT_EQ(out.str(), "");
}

// ---- the library in the same process ------------------------------------------------------

TEST_F(LdifTest, AnImportIsSeenByTheLibraryThatHasTheTreeOpen) {
  ImportTree("CORP", kBase);
  TDirContext ctx = 0;
  ASSERT_EQ(DirContextCreate(&ctx), 0);
  // Typeless names let the dotted form "admin.CORP" be used below.
  uint32_t flags = cfTypelessNames;
  ASSERT_EQ(DirContextSetKey(ctx, ckFlags, &flags), 0);
  ASSERT_EQ(DirContextSetKey(ctx, ckTreeName, "CORP"), 0);
  char name[kMaxDN + 1];
  TDirEntryInfo info{};
  // The first read opens CORP in the library; late.CORP is not there yet.
  ASSERT_EQ(DirReadEntryInfo(ctx, "admin.CORP", name, &info), 0);  // the library opens the tree
  EXPECT_EQ(DirReadEntryInfo(ctx, "late.CORP", name, &info), DERR_NO_SUCH_ENTRY);

  // The import goes into a tree the library already has open; the same context must then find the
  // new entry.
  ImportTree("CORP", "dn: cn=late,o=CORP\nobjectClass: inetOrgPerson\nsn: Late\n");
  EXPECT_EQ(DirReadEntryInfo(ctx, "late.CORP", name, &info), 0);
  // An inetOrgPerson entry reports "User" as its base class.
  EXPECT_STREQ(info.baseClass, "User");
  DirContextFree(ctx);
}

TEST_F(LdifTest, ImportAndExportWorkWithoutTheLibraryStarted) {
  // The library is stopped first, so the import and export must work on their own.
  ClientCallsTerm(nullptr);
  ImportTree("CORP", kBase);
  EXPECT_EQ(DnsOf(Export("CORP")).size(), 5u);
  ASSERT_EQ(ClientCallsInit(nullptr, nullptr), 0);
  TDirContext ctx = 0;
  ASSERT_EQ(DirContextCreate(&ctx), 0);
  ASSERT_EQ(DirContextSetKey(ctx, ckTreeName, "CORP"), 0);
  char name[kMaxDN + 1];
  TDirEntryInfo info{};
  // This context sets no typeless flag, so the typed form "CN=VOL1.O=CORP" is used to find the
  // imported volume.
  EXPECT_EQ(DirReadEntryInfo(ctx, "CN=VOL1.O=CORP", name, &info), 0);
  DirContextFree(ctx);
}

}  // namespace
