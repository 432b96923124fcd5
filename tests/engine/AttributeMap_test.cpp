#include "engine/AttributeMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

StringList ListOf(const std::vector<std::string>& texts) {
  StringList list;
  for (const auto& t : texts) list.Add(t);
  return list;
}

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
  void Fill(const std::vector<std::string>& fileLines, const std::vector<std::string>& schema) {
    state_.AttrMap = std::make_unique<StringList>();
    FillAttributeMap(*state_.AttrMap, fileLines, ListOf(schema));
    IndexAttributeMap(state_);
  }
  // The indexed look-up, checked against the scan that defines the rule.
  std::optional<std::string> Map(const std::string& name) {
    const auto indexed = MapAttrName(state_, name);
    EXPECT_EQ(indexed, FindInAttrMap(*state_.AttrMap, name)) << name;
    return indexed;
  }
  EngineState state_;
};

TEST_F(AttrMapTest, FileLinesComeFirstThenOneLinePerSchemaAttribute) {
  Fill({"surname=Family Name", "junk"}, {"Given Name", "CN"});
  EXPECT_EQ(state_.AttrMap->Texts(),
            (std::vector<std::string>{"surname=Family Name", "junk", "givenname=Given Name", "cn=CN"}));
}

TEST_F(AttrMapTest, AFileLineWinsOverTheSchemaLine) {
  Fill({"givenname=Full Name"}, {"Given Name", "Full Name"});
  EXPECT_EQ(Map("givenName"), "Full Name");
  EXPECT_EQ(Map("fullname"), "Full Name");
}

TEST_F(AttrMapTest, SchemaNamesAreFoundInAnyCaseButNotAsWritten) {
  Fill({}, {"Given Name"});
  for (const char* name : {"givenName", "GIVENNAME", "givenname"}) EXPECT_EQ(Map(name), "Given Name") << name;
  EXPECT_EQ(Map("Given Name"), std::nullopt);
  EXPECT_EQ(Map("given"), std::nullopt);
}

TEST_F(AttrMapTest, TheFirstOfTwoSchemaAttributesWithOneFilterNameWins) {
  Fill({}, {"Foo Bar", "foo:bar", "FOOBAR"});
  EXPECT_EQ(Map("foobar"), "Foo Bar");
  EXPECT_EQ(state_.AttrMap->Count(), 3u);  // duplicates stay in the map
}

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

TEST_F(AttrMapTest, AnEmptyMapFindsNothingAndAnAbsentOneNeither) {
  Fill({}, {});
  EXPECT_EQ(Map("cn"), std::nullopt);
  EngineState fresh;
  EXPECT_EQ(fresh.AttrMap, nullptr);
  EXPECT_EQ(MapAttrName(fresh, "cn"), std::nullopt);
}

TEST_F(AttrMapTest, AMapChangedByHandIsStillReadByTheRule) {
  Fill({}, {"CN"});
  state_.AttrMap->Insert(0, "cn=Full Name");  // no re-index
  EXPECT_EQ(MapAttrName(state_, "cn"), "Full Name");
  state_.AttrMap = std::make_unique<StringList>();  // a new list, the old index left behind
  EXPECT_EQ(MapAttrName(state_, "cn"), std::nullopt);
}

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

}  // namespace
