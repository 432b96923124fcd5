// Rows that SQLite finds whole and the programs cannot read, as raw SQL (the
// sqlite3 shell, a page taken as it stood) leaves them: check names the
// object, the attribute and the table and says the tables are damaged, both
// rebuilds refuse and leave the file as it was, and show and export end with
// -704 naming the object and the attribute.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Sql.h"
#include "tests/support/ClientHome.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// Four objects; joe's title, loginGraceLimit and seeAlso are the rows that the harms change.
constexpr const char* kCorp =
    "dn: o=CORP\nobjectClass: organization\n\n"
    "dn: ou=Sales,o=CORP\nobjectClass: organizationalUnit\n\n"
    "dn: cn=admin,o=CORP\nobjectClass: inetOrgPerson\nsn: Admin\n\n"
    "dn: cn=joe,ou=Sales,o=CORP\nobjectClass: inetOrgPerson\nsn: Doe\ntitle: Clerk\n"
    "loginGraceLimit: 6\nseeAlso: cn=admin,o=CORP\n\n";

// A subquery for joe's id, spliced into the harms' WHERE clauses.
const char* const kJoe = "(SELECT id FROM objects WHERE rdn='joe')";

// One way to damage a row, the SQL that does it, and what the programs must say.
struct Harm {
  const char* what;
  std::string sql;
  std::string finding;  // as check names it
  // When false, only check and the rebuilds are expected to catch the harm; show and export of joe
  // are not tried.
  bool read;            // show and export of joe meet it
};

// Each statement changes one row of vals or objects; finding is the exact sentence check gives,
// which the test also expects inside the rebuild and show messages.
std::vector<Harm> Harms() {
  // The message for joe's title values that do not read; three harms share it.
  const std::string title =
      "a value of \"Title\" of the object joe.Sales.CORP does not read as its syntax says";
  // Limits an UPDATE on vals to joe's values of one attribute; the quoted attribute name is
  // appended.
  const std::string where = std::string(" WHERE obj=") + kJoe + " AND attr=";
  return {
      {"a text without the stored prefix", "UPDATE vals SET data='Clerk'" + where + "'title'",
       title + " (in the table vals)", true},
      {"a length past the end", "UPDATE vals SET data='0:1:14:Clerk'" + where + "'title'",
       title + " (in the table vals)", true},
      {"a syntax not the attribute's", "UPDATE vals SET syntax=9" + where + "'title'",
       title + " (in the table vals)", true},
      {"a text where a number is", "UPDATE vals SET data='0:1:1:6'" + where + "'login grace limit'",
       "a value of \"Login Grace Limit\" of the object joe.Sales.CORP does not read as its syntax says (in "
       "the "
       "table vals)",
       true},
      {"a search key of another value", "UPDATE vals SET norm='manager'" + where + "'title'",
       "a value of \"Title\" of the object joe.Sales.CORP is not found by its search key (in the table vals)",
       false},
      {"a value of no object", "UPDATE vals SET obj=9999" + where + "'title'",
       "a value of \"Title\" belongs to no object (id 9999 is not in the table objects)", false},
      {"a name of no object", "UPDATE vals SET ref=9999" + where + "'see also'",
       "a value of \"See Also\" of the object joe.Sales.CORP names no object (id 9999 is not in the table "
       "objects)",
       false},
      {"a name it is not found by", "UPDATE objects SET rdn_norm='jim' WHERE rdn='joe'",
       "the object joe.Sales.CORP is not found by its name (in the table objects)", false},
      {"a class it is not found by", "UPDATE objects SET class_norm='group' WHERE rdn='joe'",
       "the object joe.Sales.CORP is not found by its class (in the table objects)", false},
      {"a search key of another place",
       "UPDATE objects SET rpath=CAST('corp' || char(1) || 'joe' || char(1) AS BLOB) WHERE rdn='joe'",
       "the object joe.Sales.CORP is not where the searches below its parents find it (in the table objects)",
       false},
      {"a parent that is missing", "UPDATE objects SET parent=9999 WHERE rdn='joe'",
       "the object joe has no parent in the tree (its parent, id 9999, is not in the table objects)", false},
      {"an object among its own parents", "UPDATE objects SET parent=id WHERE rdn='Sales'",
       "the object Sales is among its own parents (in the table objects)", false},
  };
}

// Imports kCorp, then ends the client calls so that only the administration functions open the
// store file.
class StoreContentTest : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", kCorp));
    ClientCallsTerm(nullptr);  // the store is then the administration's alone
    tree_ = ClientHome() + "/corp.tree";
  }

  // Through the store's own layer, so that every page holds its checksum:
  // only the rows are wrong.
  void WriteRaw(const std::string& sql) {
    // The Db goes out of scope on return, so the change is closed off before check reads the file.
    dirclient::Db db(tree_, false);
    db.Exec(sql);
  }

  std::string tree_;
};

// Returns the AdminError that body throws; a body that does not throw gives an error built from
// "no failure", which then meets the caller's checks.
template <class F>
dirclient::AdminError FailureOf(F body) {
  try {
    body();
  } catch (const dirclient::AdminError& e) {
    return e;
  }
  return dirclient::AdminError("no failure");
}

TEST_F(StoreContentTest, RowsThatDoNotReadAreDamageOfTheTablesThatCheckNamesAndNoProgramReadsPast) {
  // Taken once, so each harm starts from the same undamaged file.
  const std::string whole = ReadBytes(tree_);
  const std::string damaged = "the store " + tree_ + " is damaged: ";
  for (const Harm& harm : Harms()) {
    SCOPED_TRACE(harm.what);
    // Overwrites the whole file with the saved bytes, undoing the previous harm.
    std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;
    WriteRaw(harm.sql);
    // The harmed bytes, which a refused rebuild must leave exactly as they are.
    const std::string harmed = ReadBytes(tree_);

    const dirclient::TreeCheck check = dirclient::CheckTree("CORP");
    EXPECT_FALSE(check.whole);
    // At least two lines: the second to last names the first finding, the last gives the next
    // step.
    ASSERT_GE(check.lines.size(), 2u);
    EXPECT_NE(check.lines[check.lines.size() - 2].find("the first: " + harm.finding + "."), std::string::npos)
        << check.lines[check.lines.size() - 2];
    EXPECT_TRUE(check.lines.back().starts_with("Next: the tables are damaged: restore from an export"));
    EXPECT_EQ(check.problem, damaged + harm.finding);

    // asIs false and true: both rebuild modes must refuse.
    for (bool asIs : {false, true}) {
      const dirclient::AdminError refused = FailureOf([&] { dirclient::RebuildTree("CORP", {asIs}); });
      EXPECT_EQ(refused.Code(), DERR_STORE_DAMAGED) << refused.what();
      EXPECT_NE(std::string(refused.what()).find(damaged + "the tables are damaged: " + harm.finding),
                std::string::npos)
          << refused.what();
      // Compared with == so that a mismatch does not print both files; the rebuild must also leave
      // no .rebuild file behind.
      EXPECT_TRUE(ReadBytes(tree_) == harmed) << "a refused rebuild changed the store";
      EXPECT_FALSE(fs::exists(tree_ + ".rebuild"));
    }
    if (!harm.read) continue;
    // Cuts off " (in the table vals)", which every harm with read true ends in; show and export
    // name only the object and attribute.
    const std::string named = harm.finding.substr(0, harm.finding.find(" (in the table"));
    // Both bodies run inside FailureOf while the list is built; the loop then checks the two
    // errors.
    for (const auto& failure :
         {FailureOf([] { dirclient::ShowObject("CORP", "joe.Sales.CORP"); }), FailureOf([] {
            std::ostringstream out;
            dirclient::ExportLdif("CORP", out);
          })}) {
      EXPECT_EQ(failure.Code(), DERR_STORE_DAMAGED) << failure.what();
      // The store prefix, the finding without its table, then a pointer to check.
      EXPECT_EQ(std::string(failure.what()), damaged + named + " (dirclient check corp tells more)");
    }
  }
}

}  // namespace
