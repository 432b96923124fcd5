/*
 * Builds and removes each tarnelc test's world. SetUp makes a program folder and a work folder,
 * copies the built tarnelc into the first, then calls SeedDirectory to write the ini files and to
 * import and log in to CORP. Run starts that copy with the work folder as its current folder.
 * Values and Snapshot read objects back through the admin API, and WithBanner and Usage give the
 * exact output to expect. TearDown deletes both folders before the base class cleans the client
 * home.
 */
#include "tests/e2e/TarnelcFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/client/DirClientAdmin.h"

namespace fs = std::filesystem;

// Sales managers anna and bob, clerks carl and dora; in Eng the manager erik
// and the engineer fay. Each group covers one way a run can go.
const char* const kCorpLdif = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: ou=Sales,o=CORP
objectClass: organizationalUnit
ou: Sales

dn: ou=Eng,o=CORP
objectClass: organizationalUnit
ou: Eng

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin

dn: cn=anna,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: anna
sn: Andersen
title: Manager

dn: cn=bob,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: bob
sn: Brown
title: Manager

dn: cn=carl,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: carl
sn: Carlsen
title: Clerk

dn: cn=dora,ou=Sales,o=CORP
objectClass: inetOrgPerson
cn: dora
sn: Dahl
title: Clerk

dn: cn=erik,ou=Eng,o=CORP
objectClass: inetOrgPerson
cn: erik
sn: Eriksen
title: Manager

dn: cn=fay,ou=Eng,o=CORP
objectClass: inetOrgPerson
cn: fay
sn: Fisher
title: Engineer

dn: cn=SalesManagers,o=CORP
objectClass: groupOfNames
cn: SalesManagers
l: q:ldap:///ou=sales.o=corp??sub?(title=Manager)
l: s:0
member: cn=anna,ou=Sales,o=CORP
member: cn=carl,ou=Sales,o=CORP

dn: cn=AllManagers,o=CORP
objectClass: groupOfNames
cn: AllManagers
l: q:ldap:///o=corp??sub?(title=Manager)
l: s:1
member: cn=anna,ou=Sales,o=CORP
member: cn=carl,ou=Sales,o=CORP

dn: cn=Listed,o=CORP
objectClass: groupOfNames
cn: Listed
l: q:ldap:///o=corp??sub?(title=Manager)
l: s:6
member: cn=carl,ou=Sales,o=CORP
member: cn=fay,ou=Eng,o=CORP
seeAlso: cn=bob,ou=Sales,o=CORP
owner: cn=carl,ou=Sales,o=CORP
owner: cn=dora,ou=Sales,o=CORP

dn: cn=TwoQueries,o=CORP
objectClass: groupOfNames
cn: TwoQueries
l: q:ldap:///ou=sales.o=corp??one?(title=Clerk)
l: q:ldap:///ou=eng.o=corp??sub?(|(title=Engineer)(title=Clerk))
l: s:0

dn: cn=NoQuery,o=CORP
objectClass: groupOfNames
cn: NoQuery
member: cn=anna,ou=Sales,o=CORP

dn: cn=BadQuery,o=CORP
objectClass: groupOfNames
cn: BadQuery
l: q:ldap:///??sub?(cn=*)
l: s:0

dn: cn=Inherits,o=CORP
objectClass: groupOfNames
cn: Inherits
l: q:ldap:///ou=sales.o=corp??sub?(title=Manager)
member: cn=carl,ou=Sales,o=CORP
owner: cn=carl,ou=Sales,o=CORP

dn: cn=LostContext,o=CORP
objectClass: groupOfNames
cn: LostContext
l: q:ldap:///ou=gone.o=corp??sub?(title=Manager)
l: s:0
member: cn=anna,ou=Sales,o=CORP

dn: cn=ExGroup,o=CORP
objectClass: groupOfNames
cn: ExGroup
member: cn=bob,ou=Sales,o=CORP

dn: cn=InGroup,o=CORP
objectClass: groupOfNames
cn: InGroup
member: cn=carl,ou=Sales,o=CORP
)";

namespace {

// The Tarnel.ini every test starts with; a test may replace it with WriteProgramFile or take it
// away with RemoveProgramFile.
const char* const kTarnelIni =
    "[TREES]\n"
    "CORP=[ROOT]\n"
    "[SYSTEM]\n"
    "exclude=See Also\n"
    "include=Owner\n"
    "q1=L\n"
    "[CORP]\n"
    "Attribute=L\n";

// "ghost" maps to an attribute the schema does not have.
const char* const kMappings =
    "sn=Surname\n"
    "givenname=Given Name\n"
    "ghost=No Such Attribute\n";

// mkdtemp replaces the trailing six X's in the buffer itself, so on success the pattern has become
// the new folder's name. On failure the empty result is what SetUp's checks catch.
std::string MakeTempDir(const char* stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// trunc makes a second write replace the file rather than add to it, and binary writes the bytes
// without newline translation. Nothing is reported if the file cannot be written.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace

void TarnelcTest::SetUp() {
  ClientHomeTest::SetUp();
  // Stops when the base SetUp has already failed, so no folders are made for a test that will not
  // run.
  if (HasFatalFailure()) return;
  const char* bin = std::getenv("TARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr) << "TARNEL_BIN_DIR names the build's bin folder";
  programDir_ = MakeTempDir("tarnelc-program");
  workDir_ = MakeTempDir("tarnelc-work");
  // TearDown skips empty names, so a folder that was made before the other one failed is still
  // removed.
  ASSERT_FALSE(programDir_.empty());
  ASSERT_FALSE(workDir_.empty());
  // tarnelc looks for its files beside its own executable: give it a folder of its own.
  fs::copy_file(fs::path(bin) / "tarnelc", fs::path(programDir_) / "tarnelc");
  // SeedDirectory is virtual so a derived fixture can seed another tree. It has to run after the
  // copy because its files go into the program folder made above.
  SeedDirectory();
}

void TarnelcTest::SeedDirectory() {
  WriteProgramFile("Tarnel.ini", kTarnelIni);
  WriteProgramFile("mappings.dat", kMappings);
  ImportTree("CORP", kCorpLdif);
  // The login names admin.CORP, the cn=admin entry of kCorpLdif, so it follows the import.
  LoginAs("CORP", "admin.CORP", "secret");
}

void TarnelcTest::TearDown() {
  // The error_code overloads keep a failed removal from throwing during teardown.
  std::error_code ignored;
  if (!programDir_.empty()) fs::remove_all(programDir_, ignored);
  if (!workDir_.empty()) fs::remove_all(workDir_, ignored);
  ClientHomeTest::TearDown();
}

ChildResult TarnelcTest::Run(const std::vector<std::string>& args, ChildOptions options) {
  // A caller's own workDir is kept; only an empty one falls back to the fixture's work folder.
  if (options.workDir.empty()) options.workDir = workDir_;
  return RunChild(programDir_ + "/tarnelc", args, options);
}

void TarnelcTest::WriteProgramFile(const std::string& name, const std::string& content) {
  WriteFile(programDir_ + "/" + name, content);
}

// fs::remove returns false rather than throwing when the file is already gone.
void TarnelcTest::RemoveProgramFile(const std::string& name) { fs::remove(programDir_ + "/" + name); }

std::string TarnelcTest::WriteWorkFile(const std::string& name, const std::string& content) {
  WriteFile(workDir_ + "/" + name, content);
  // The full path is returned so a test can pass it to tarnelc as an @filename argument.
  return workDir_ + "/" + name;
}

// Reads through dirclient::ShowObject on tree CORP, so it shows what the directory holds rather
// than what tarnelc printed.
std::vector<std::string> TarnelcTest::Snapshot(const std::string& object) {
  return dirclient::ShowObject("CORP", object);
}

std::vector<std::string> TarnelcTest::Values(const std::string& object, const std::string& attr) {
  std::vector<std::string> values;
  const std::string prefix = attr + ": ";
  for (const std::string& line : Snapshot(object)) {
    // Matching "attr: " with the colon and blank keeps a longer attribute name from matching: for
    // attr "L", a line "Login: x" is skipped, while "L: abc" gives "abc".
    if (line.compare(0, prefix.size(), prefix) == 0) values.push_back(line.substr(prefix.size()));
  }
  // The directory keeps values in the order they were added; the tests care which are there.
  std::sort(values.begin(), values.end());
  return values;
}

// WithBanner({}) is the whole output of a run that stops before printing anything of its own.
std::vector<std::string> TarnelcTest::WithBanner(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"Tarnel-commandline utility 1.02",
                                  "(c) the Tarnel developers - keeps group members in step with stored queries",
                                  ""};
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// The lines are compared one by one, empty lines included, against the program's output.
std::vector<std::string> TarnelcTest::Usage() {
  return {
      "Use one of following commandlines:",
      "tarnelc groupname [options]",
      "tarnelc @filename [options]",
      "",
      "Options:",
      "/v     verbose",
      "/sq    show query",
      "/t     test (also set verbose)",
      "/tree=<treename> [/pt]",
      "/pt can only be used in combination with /tree",
      "",
      "if file or groupname contains a space please enclose it with \" \"",
  };
}
