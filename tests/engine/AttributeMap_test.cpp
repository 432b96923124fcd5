/*
 * Filter attribute names are turned into the directory's attribute names through a list of
 * "name=Directory Name" lines. FillAttributeMap puts the lines from mappings.dat first, unchanged,
 * and then adds one line per schema attribute, keyed by the form LdapAttrName folds it to.
 * IndexAttributeMap builds the index that MapAttrName uses, and each lookup here is checked
 * against FindInAttrMap's scan, where the first matching line wins. LoadAttributeMap reads
 * mappings.dat from DataDir and the schema from the directory. The tests cover replacing the map,
 * file and schema-read failures, and damaged or binary files.
 */
#include "engine/AttributeMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory/NWBase.h"
#include "directory/NWObjects.h"
#include "platform/client/DirClientTest.h"
#include "platform/os/Files.h"
#include "tests/engine/CorpHomeTree.h"

namespace {

namespace fs = std::filesystem;

// Copies the texts into a StringList in the order given.
StringList ListOf(const std::vector<std::string>& texts) {
  StringList list;
  for (const auto& t : texts) list.Add(t);
  return list;
}

// Only A to Z are lowered, and only blanks and colons are removed; "-", "_", digits and every
// other byte are kept.
TEST(LdapAttrName, LowersAToZAndDropsBlanksAndColons) {
  EXPECT_EQ(LdapAttrName("Given Name"), "givenname");
  EXPECT_EQ(LdapAttrName("A:B C"), "abc");
  EXPECT_EQ(LdapAttrName("CN"), "cn");
  EXPECT_EQ(LdapAttrName("Internet EMail Address"), "internetemailaddress");
  EXPECT_EQ(LdapAttrName("zen:Work-Station_1"), "zenwork-station_1");
  EXPECT_EQ(LdapAttrName(""), "");
  // A capital outside A to Z (here the UTF-8 bytes of a capital A umlaut) stays.
  EXPECT_EQ(LdapAttrName("\xC3\x84rea Code"), "\xC3\x84reacode");
}

// A state whose map is filled from the given file lines and schema names.
class AttrMapTest : public ::testing::Test {
 protected:
  // Each call starts from a new list. The index is built only after the list is complete, so it
  // covers every line.
  void Fill(const std::vector<std::string>& fileLines, const std::vector<std::string>& schema) {
    state_.AttrMap = std::make_unique<StringList>();
    FillAttributeMap(*state_.AttrMap, fileLines, ListOf(schema));
    IndexAttributeMap(state_);
  }
  // The indexed look-up, checked against the scan that defines the rule.
  std::optional<std::string> Map(const std::string& name) {
    const auto indexed = MapAttrName(state_, name);
    // Every Map call also checks that the index and the scan agree, so each test below checks
    // both.
    EXPECT_EQ(indexed, FindInAttrMap(*state_.AttrMap, name)) << name;
    return indexed;
  }
  EngineState state_;
};

// A line without "=" is still kept in the map. Schema lines come after the file lines, in the
// schema's order.
TEST_F(AttrMapTest, FileLinesComeFirstThenOneLinePerSchemaAttribute) {
  Fill({"surname=Family Name", "junk"}, {"Given Name", "CN"});
  EXPECT_EQ(state_.AttrMap->Texts(),
            (std::vector<std::string>{"surname=Family Name", "junk", "givenname=Given Name", "cn=CN"}));
}

// The file's "givenname" line comes before the schema's, so it wins; "fullname" still finds its
// own schema line.
TEST_F(AttrMapTest, AFileLineWinsOverTheSchemaLine) {
  Fill({"givenname=Full Name"}, {"Given Name", "Full Name"});
  EXPECT_EQ(Map("givenName"), "Full Name");
  EXPECT_EQ(Map("fullname"), "Full Name");
}

// The name being looked up gets its case folded but keeps its blanks, so "Given Name" looks for
// the key "given name", which no line has. A prefix such as "given" finds nothing either.
TEST_F(AttrMapTest, SchemaNamesAreFoundInAnyCaseButNotAsWritten) {
  Fill({}, {"Given Name"});
  for (const char* name : {"givenName", "GIVENNAME", "givenname"}) EXPECT_EQ(Map(name), "Given Name") << name;
  EXPECT_EQ(Map("Given Name"), std::nullopt);
  EXPECT_EQ(Map("given"), std::nullopt);
}

// All three names fold to "foobar". Lookup returns the earliest line, but no line is removed.
TEST_F(AttrMapTest, TheFirstOfTwoSchemaAttributesWithOneFilterNameWins) {
  Fill({}, {"Foo Bar", "foo:bar", "FOOBAR"});
  EXPECT_EQ(Map("foobar"), "Foo Bar");
  EXPECT_EQ(state_.AttrMap->Count(), 3u);  // duplicates stay in the map
}

// Nothing is trimmed: the key runs up to the first "=" and the value is everything after it. A
// line with no "=" matches no name, and "=Empty Name" has the empty key, so looking up "" finds
// it.
TEST_F(AttrMapTest, FileLinesAreTakenUnchanged) {
  Fill({"cn = CN", "sn=Surname", "mail=Internet EMail Address=x", "", "no equals sign", "=Empty Name"},
       {"CN"});
  EXPECT_EQ(Map("cn"), "CN");  // from the schema: "cn = CN" is the name "cn "
  EXPECT_EQ(Map("cn "), " CN");
  EXPECT_EQ(Map("SN"), "Surname");
  EXPECT_EQ(Map("mail"), "Internet EMail Address=x");  // all after the first "="
  EXPECT_EQ(Map("no equals sign"), std::nullopt);
  EXPECT_EQ(Map(""), "Empty Name");
}

// A state whose map was never made gives no match and does not fail.
TEST_F(AttrMapTest, AnEmptyMapFindsNothingAndAnAbsentOneNeither) {
  Fill({}, {});
  EXPECT_EQ(Map("cn"), std::nullopt);
  EngineState fresh;
  EXPECT_EQ(fresh.AttrMap, nullptr);
  EXPECT_EQ(MapAttrName(fresh, "cn"), std::nullopt);
}

TEST_F(AttrMapTest, AFreedMapIsAbsentWithItsIndex) {
  Fill({}, {"CN"});
  FreeAttributeMap(state_);
  EXPECT_EQ(state_.AttrMap, nullptr);
  EXPECT_EQ(state_.AttrMapIdx, nullptr);  // else it could cover a later map made at the same address
  EXPECT_EQ(MapAttrName(state_, "cn"), std::nullopt);
}

// A line inserted at the front without indexing again is still found first. A list swapped in
// after indexing finds nothing, even though the old index is still there.
TEST_F(AttrMapTest, AMapChangedByHandIsStillReadByTheRule) {
  Fill({}, {"CN"});
  state_.AttrMap->Insert(0, "cn=Full Name");  // no re-index
  EXPECT_EQ(MapAttrName(state_, "cn"), "Full Name");
  state_.AttrMap = std::make_unique<StringList>();  // a new list, the old index left behind
  EXPECT_EQ(MapAttrName(state_, "cn"), std::nullopt);
}

// i % 7000 is just i here, since i stays below 5000. "A42" folds to "a42", which the file line
// "a42=File 42" has already claimed. "attr4999" comes only from the schema, and "a5000" is past
// both ranges.
TEST_F(AttrMapTest, ManyLinesKeepTheFirstMatch) {
  std::vector<std::string> file, schema;
  for (int i = 0; i < 5000; ++i) {
    file.push_back("a" + std::to_string(i) + "=File " + std::to_string(i));
    schema.push_back("A" + std::to_string(i % 7000));
    schema.push_back("Attr " + std::to_string(i));
  }
  Fill(file, schema);
  EXPECT_EQ(Map("A42"), "File 42");
  EXPECT_EQ(Map("attr4999"), "Attr 4999");
  EXPECT_EQ(Map("a5000"), std::nullopt);
}

// ---- loading the map from mappings.dat and the directory's schema ---------------------

class LoadAttributeMapTest : public CorpHomeTest {
 protected:
  // The expected schema lines are built the same way the map builds them. The lower bound makes
  // sure a real schema was read, and the faults are cleared so the test starts with none pending.
  void SetUp() override {
    CorpHomeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LogInAs("admin.corp"));
    state_.DataDir = ClientHome() + "/data/";
    fs::create_directories(state_.DataDir);
    const StringList defs = ReadAttrDefs(state_.DSContext);
    for (size_t i = 0; i < defs.Count(); ++i) schemaLines_.push_back(LdapAttrName(defs[i]) + "=" + defs[i]);
    ASSERT_GT(schemaLines_.size(), 50u);
    DirClientClearFaults();
  }
  std::string Mappings() const { return state_.DataDir + "mappings.dat"; }
  // Written in binary so line ends and NUL bytes reach the file exactly as given. The temporary
  // stream is closed at the end of the statement, before any load.
  void WriteMappings(const std::string& bytes) const { std::ofstream(Mappings(), std::ios::binary) << bytes; }
  /// The lines the map must hold: fileLines, then the schema's.
  std::vector<std::string> Expected(std::vector<std::string> fileLines) const {
    fileLines.insert(fileLines.end(), schemaLines_.begin(), schemaLines_.end());
    return fileLines;
  }

  std::vector<std::string> schemaLines_;
};

// CRLF, LF and a lone CR each end a line. The empty line is kept as "", and a last line without an
// ending is kept too.
TEST_F(LoadAttributeMapTest, FileLinesThenOneLinePerSchemaAttributeInTheSchemasOrder) {
  WriteMappings("givenname=Full Name\r\nsurname=Family Name\n\ncn = CN\rno mapping");
  ASSERT_EQ(state_.AttrMap, nullptr);
  LoadAttributeMap(state_);
  ASSERT_NE(state_.AttrMap, nullptr);
  EXPECT_EQ(state_.AttrMap->Texts(),
            Expected({"givenname=Full Name", "surname=Family Name", "", "cn = CN", "no mapping"}));
  EXPECT_EQ(MapAttrName(state_, "givenName"), "Full Name");  // the file's line wins
  EXPECT_EQ(MapAttrName(state_, "SURNAME"), "Family Name");
  EXPECT_EQ(MapAttrName(state_, "Title"), "Title");
  EXPECT_EQ(MapAttrName(state_, "sn"), std::nullopt);  // LDAP short names come only from the file
  EXPECT_EQ(MapAttrName(state_, "cn"), "CN");
  EXPECT_EQ(MapAttrName(state_, "internetEMailAddress"), "Internet EMail Address");
  EXPECT_EQ(MapAttrName(state_, "Internet EMail Address"), std::nullopt);
  EXPECT_EQ(MapAttrName(state_, "passwordhash"), std::nullopt);  // hidden from the schema read
}

TEST_F(LoadAttributeMapTest, AnEmptyFileGivesTheSchemaLinesAlone) {
  WriteMappings("");
  LoadAttributeMap(state_);
  EXPECT_EQ(state_.AttrMap->Texts(), Expected({}));
  EXPECT_EQ(MapAttrName(state_, "givenName"), "Given Name");
}

// A second load replaces the file lines instead of adding to them, so "cn" falls back to its
// schema line.
TEST_F(LoadAttributeMapTest, ALoadReplacesTheEarlierLines) {
  WriteMappings("cn=Full Name\n");
  LoadAttributeMap(state_);
  WriteMappings("sn=Title\n");
  LoadAttributeMap(state_);
  EXPECT_EQ(state_.AttrMap->Texts(), Expected({"sn=Title"}));
  EXPECT_EQ(MapAttrName(state_, "cn"), "CN");
  EXPECT_EQ(MapAttrName(state_, "sn"), "Title");
}

// A missing file raises FileError naming mappings.dat. The map has been made by then, so it is
// left empty, and a failed load after a good one also empties the map.
TEST_F(LoadAttributeMapTest, WithoutMappingsDatTheLoadRaisesAndLeavesAnEmptyMap) {
  try {
    LoadAttributeMap(state_);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("mappings.dat"), std::string::npos) << e.what();
  }
  ASSERT_NE(state_.AttrMap, nullptr);  // made before the file was read
  EXPECT_TRUE(state_.AttrMap->Empty());

  WriteMappings("cn=Full Name\n");
  LoadAttributeMap(state_);
  fs::remove(Mappings());
  EXPECT_THROW(LoadAttributeMap(state_), FileError);
  EXPECT_TRUE(state_.AttrMap->Empty());
  EXPECT_EQ(MapAttrName(state_, "cn"), std::nullopt);  // every filter attribute is unknown now
}

// A schema read that fails to start raises DirError and changes nothing. With no map yet, the map
// stays absent; after a good load, the earlier lines and their lookup stay, which differs from the
// missing-file case.
TEST_F(LoadAttributeMapTest, ASchemaReadThatCannotBeSetUpLeavesTheMapAlone) {
  WriteMappings("cn=Full Name\n");
  DirClientInjectFault("DirBufAlloc", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(LoadAttributeMap(state_), DirError);
  EXPECT_EQ(state_.AttrMap, nullptr);  // still absent

  DirClientClearFaults();
  LoadAttributeMap(state_);
  WriteMappings("sn=Title\n");
  DirClientInjectFault("DirBufAlloc", 1, DERR_INSUFFICIENT_BUFFER);
  EXPECT_THROW(LoadAttributeMap(state_), DirError);
  EXPECT_EQ(state_.AttrMap->Texts(), Expected({"cn=Full Name"}));
  EXPECT_EQ(MapAttrName(state_, "cn"), "Full Name");
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> fileLines;  // what the map takes from the file
};

// Every byte but NUL, CR and LF, in a scrambled order: one line of junk.
std::string BinaryJunk() {
  // The byte is 1 + (i × 89) mod 255, so i = 0, 1, 2 give 1, 90, 179. Because 89 and 255 share no
  // factor, every 255 steps cover each byte from 1 to 255. NUL never occurs, and CR and LF are
  // skipped, so the result is one line.
  std::string junk;
  for (int i = 0; i < 4096; ++i) {
    const char c = static_cast<char>(1 + (i * 89) % 255);
    if (c != '\r' && c != '\n') junk += c;
  }
  return junk;
}

class DamagedMappings : public LoadAttributeMapTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedMappings, GiveTheirLinesAndTheSchemaLines) {
  WriteMappings(GetParam().bytes);
  LoadAttributeMap(state_);
  EXPECT_EQ(state_.AttrMap->Texts(), Expected(GetParam().fileLines));
  EXPECT_EQ(MapAttrName(state_, "givenname"), "Given Name");
}

// In binaryJunk, "\r\n" ends the first line and "\n" the second, then "\r" alone gives an empty
// line, and "=\x80" is a last line without an ending. The explicit lengths (34 and 10) keep the
// bytes after the NUL in the strings. The NUL itself ends the text, so "cn=Fu" is the last line
// kept and nulFirst keeps no lines.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedMappings,
    ::testing::Values(
        DamagedCase{"binaryJunk", BinaryJunk() + "\r\n" + BinaryJunk() + "=" + "\n\r=\x80",
                    {BinaryJunk(), BinaryJunk() + "=", "", "=\x80"}},
        DamagedCase{"veryLongLine", "x=" + std::string(1 << 20, 'y') + "\nsn=Title",
                    {"x=" + std::string(1 << 20, 'y'), "sn=Title"}},
        DamagedCase{"nulEndsTheText", std::string("sn=Title\ncn=Fu\0ll Name\nmail=Title\n", 34),
                    {"sn=Title", "cn=Fu"}},
        DamagedCase{"nulFirst", std::string("\0sn=Title\n", 10), {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
