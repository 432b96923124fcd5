// Whole-program tests of dirclient: each runs build/bin/dirclient against the
// fresh client home of ClientHomeTest (DIRCLIENT_HOME is inherited).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/DirClientAdmin.h"
#include "tests/support/ClientHome.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ServerExport.h"
#include "tests/support/StoreFile.h"
#include "tests/tools/RunTool.h"

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

int CountLinesStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

bool IsOneLine(const std::string& text) {
  // True only for text with exactly one newline, at its end: "a\n" passes, while "a" and "a\nb\n"
  // do not.
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// Two entries, the organization and one person under it, so an export of it has 2 "dn: " lines and
// 10 lines in all.
constexpr const char* kSmallTree =
    "dn: o=ACME\n"
    "objectClass: organization\n"
    "o: ACME\n"
    "\n"
    "dn: cn=boss,o=ACME\n"
    "objectClass: inetOrgPerson\n"
    "cn: boss\n"
    "sn: Boss\n"
    "title: Chief\n"
    "\n";

// Ten lines of new, valid entries for the demo tree.
constexpr const char* kGoodCorpEntries =
    "dn: cn=extra1,o=CORP\n"
    "objectClass: inetOrgPerson\n"
    "cn: extra1\n"
    "sn: One\n"
    "\n"
    "dn: cn=extra2,o=CORP\n"
    "objectClass: inetOrgPerson\n"
    "cn: extra2\n"
    "sn: Two\n"
    "\n";

// Adds a work folder for the tool's stream files and the tests' input files. TARNEL_BIN_DIR and
// TARNEL_SOURCE_DIR locate the tool and the demo data; by default it is a build run from the top
// of the source tree.
class DirclientTool : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    // The folder is beside the home rather than inside it, so the tool's stream files never land
    // in the home it reads.
    work_ = ClientHome() + "-work";
    fs::create_directories(work_);
    tool_ = EnvOr("TARNEL_BIN_DIR", "build/bin") + "/dirclient";
    source_ = EnvOr("TARNEL_SOURCE_DIR", ".");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    // The work folder goes first, then the base TearDown stops the library and removes the home.
    ClientHomeTest::TearDown();
  }

  ToolRun Run(const std::vector<std::string>& args, const std::string& in = "") {
    return RunProgram(tool_, args, in, work_);
  }
  std::string WriteWorkFile(const std::string& name, const std::string& text) {
    std::string path = work_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  std::string DemoLdif() const { return source_ + "/demo/corp.ldif"; }
  void ImportDemo() {
    ToolRun r = Run({"import", "CORP", DemoLdif()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string Export(const std::string& tree) {
    ToolRun r = Run({"export", tree});
    // EXPECT rather than ASSERT, so the output is still returned and the caller's own comparisons
    // still run.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  std::string work_;
  std::string tool_;
  std::string source_;
};

// ---- help and command line ---------------------------------------------------

TEST_F(DirclientTool, HelpListsEveryCommandAndOption) {
  // Both spellings must print the same full help, with exit code 0.
  for (const char* flag : {"--help", "-h"}) {
    ToolRun r = Run({flag});
    ASSERT_EQ(r.exitCode, 0) << flag;
    for (const char* word :
         {"init", "import [--skip-unknown] TREE FILE", "export TREE", "login TREE USER", "logout TREE",
          "passwd TREE USER", "trees", "default TREE", "preferred TREE", "show TREE NAME", "map FOLDER",
          "address ADDRESS TREE", "check TREE", "rebuild [--accept-as-is] TREE",
          "--home DIR", "--hash-iterations", "DIRCLIENT_HOME", "Group Membership and Security Equals"})
      EXPECT_NE(r.out.find(word), std::string::npos) << flag << " lacks " << word;
  }
}

struct UsageCase {
  std::vector<std::string> args;
  const char* says;
};

TEST_F(DirclientTool, WrongCommandLinesExitWithTwoAndOneLine) {
  // Each case is a mistake in the command line itself; the tool must answer with exit code 2 and
  // one line on standard error containing the expected words.
  const UsageCase cases[] = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command"},
      {{"--bogus", "trees"}, "unknown option"},
      {{"import", "CORP"}, "usage: dirclient import [--skip-unknown] TREE FILE"},
      {{"import", "--skip-unknown", "CORP"}, "usage: dirclient import [--skip-unknown] TREE FILE"},
      {{"import", "--skip", "CORP", "x.ldif"}, "only --skip-unknown"},
      {{"show", "CORP", "a", "b"}, "usage: dirclient show TREE NAME"},
      {{"trees", "extra"}, "usage: dirclient trees"},
      {{"--home"}, "--home wants a folder"},
      {{"init", "--hash-iterations", "0"}, "--hash-iterations"},
      {{"init", "--hash-iterations", "many"}, "--hash-iterations"},
      {{"map", ".", "FS1-DATA", "CORP"}, "not a network volume"},
      {{"map", ".", "\\\\FS1", "CORP"}, "not a network volume"},
      {{"map", ".", "\\\\FS1\\DATA\\users", "CORP"}, "not a network volume"},
  };
  for (const UsageCase& c : cases) {
    ToolRun r = Run(c.args);
    // Only the first argument labels a failing case.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_TRUE(IsOneLine(r.err)) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << ": " << r.err;
  }
}

TEST_F(DirclientTool, InitMakesANewHomeNamedByHomeOption) {
  std::string home = work_ + "/new/home";
  ToolRun r = Run({"--home", home, "init"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(home));
  // --home=DIR is the joined spelling of --home DIR; a new home must list no trees.
  ToolRun trees = Run({"--home=" + home, "trees"});
  EXPECT_EQ(trees.exitCode, 0) << trees.err;
  EXPECT_EQ(trees.out, "No trees in the client home.\n");
}

// The home holds password hashes: a home that was open to others becomes its
// owner's alone, and init says so; its trees stay.
TEST_F(DirclientTool, InitMakesAnExistingHomeTheOwnersAlone) {
  ImportDemo();
  const std::string home = ClientHome();
  // Mode 0777 gives init something to tighten, and the expected message quotes both modes.
  fs::permissions(home, fs::perms::all, fs::perm_options::replace);
  ToolRun r = Run({"init"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_EQ(r.out, "Changed the mode of " + home + " from 0777 to 0700.\nClient home " + home +
                       " is ready; only its owner may enter it (mode 0700).\n");
  EXPECT_NE(Run({"trees"}).out.find("CORP"), std::string::npos);

  // A second init finds the mode already right and prints only the ready line.
  ToolRun again = Run({"init"});
  EXPECT_EQ(again.out, "Client home " + home + " is ready; only its owner may enter it (mode 0700).\n");
}

TEST_F(DirclientTool, InitRefusesAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const std::string home = work_ + "/theirs";
  fs::create_directory(home);
  fs::permissions(home, fs::perms::all, fs::perm_options::replace);
  // The folder goes to a uid and gid other than root's, so the home belongs to another user.
  ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  ToolRun r = Run({"--home", home, "init"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.err.find("belongs to another user"), std::string::npos) << r.err;
  // A refusal must leave the folder as it was: the same mode and nothing written in it.
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::mask, fs::perms::all);
  EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(DirclientTool, NoHomeIsAUsageError) {
  const std::string home = ClientHome();
  // The variable is set again right after the run, before any check, so TearDown and later steps
  // see the home again.
  unsetenv("DIRCLIENT_HOME");
  ToolRun r = Run({"trees"});
  setenv("DIRCLIENT_HOME", home.c_str(), 1);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("DIRCLIENT_HOME"), std::string::npos) << r.err;
}

// ---- import and export -----------------------------------------------------------

TEST_F(DirclientTool, ImportsTheDemoTree) {
  ImportDemo();
  std::string exported = Export("CORP");
  // Counting "dn: " lines compares the number of entries, whatever the order of attributes in the
  // export.
  EXPECT_EQ(CountLinesStartingWith(exported, "dn: "), CountLinesStartingWith(ReadFile(DemoLdif()), "dn: "));
  ToolRun trees = Run({"trees"});
  // A newly imported tree has no login yet.
  EXPECT_NE(trees.out.find("CORP  not logged in"), std::string::npos) << trees.out;
}

TEST_F(DirclientTool, ImportFromStandardInput) {
  // "-" makes import read the LDIF from standard input.
  ToolRun r = Run({"import", "ACME", "-"}, kSmallTree);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(CountLinesStartingWith(Export("ACME"), "dn: "), 2);
}

TEST_F(DirclientTool, AServerExportLoadsAndTheSummaryFollows) {
  ToolRun r = Run({"import", "EXAMPLE", ServerExportPath()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole summary is compared, so a change in any of the counts of the fixture shows here.
  EXPECT_EQ(r.out, "Imported " + ServerExportPath() +
                       " into tree EXAMPLE.\n"
                       "Made dc=com, a domain component above the file's entries.\n"
                       "Left out 207 values of operational attributes (the server's own bookkeeping).\n"
                       "Kept 15 userPassword hashes as passwords for login.\n"
                       "Filled in 57 back links of group members (Group Membership, Security Equals, "
                       "Equivalent To Me).\n");
  // Logs in through a hash kept from the export, with the password on standard input.
  ToolRun login = Run({"login", "EXAMPLE", "carol.People.example.com"}, "carol-pass\n");
  EXPECT_EQ(login.exitCode, 0) << login.err;
}

TEST_F(DirclientTool, UnknownNamesAndClearTextPasswordsAreRefusedUnlessSkipped) {
  const std::string file = WriteWorkFile("export.ldif", std::string(kSmallTree) +
                                                            "dn: cn=app,o=ACME\n"
                                                            "objectClass: applicationProcess\n"
                                                            "objectClass: organizationalRole\n"
                                                            "cn: app\n"
                                                            "userPassword: Open-Sesame\n");
  ToolRun refused = Run({"import", "ACME", file});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(IsOneLine(refused.err)) << refused.err;
  EXPECT_NE(refused.err.find("line 12: unknown object class applicationProcess (--skip-unknown leaves it out)"),
            std::string::npos)
      << refused.err;

  const std::string noClass = WriteWorkFile("noclass.ldif", std::string(kSmallTree) +
                                                                "dn: cn=app,o=ACME\n"
                                                                "objectClass: organizationalRole\n"
                                                                "userPassword: Open-Sesame\n");
  ToolRun password = Run({"import", "ACME", noClass});
  EXPECT_EQ(password.exitCode, 1);
  EXPECT_NE(password.err.find("line 13: userPassword: a clear-text password is refused"), std::string::npos)
      << password.err;
  // The refusal must not echo the refused password.
  EXPECT_EQ(password.err.find("Open-Sesame"), std::string::npos);
  // Both refused imports must have left no tree behind.
  EXPECT_EQ(Run({"trees"}).out, "No trees in the client home.\n");

  // With --skip-unknown the class and the password value are left out but the entry is kept: 3
  // entries.
  ToolRun skipped = Run({"import", "--skip-unknown", "ACME", file});
  ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_EQ(skipped.out, "Imported " + file +
                             " into tree ACME.\n"
                             "Left out the unknown object class applicationProcess (on 1 entry).\n"
                             "Left out 1 userPassword value that cannot be checked at login (clear text, "
                             "unsalted or another scheme).\n");
  EXPECT_EQ(skipped.out.find("Open-Sesame"), std::string::npos);
  EXPECT_EQ(CountLinesStartingWith(Export("ACME"), "dn: "), 3);
}

// One bad entry for the import tests; the error may name either the entry's dn line or the bad
// line itself, and either one passes.
struct BadLdif {
  const char* name;
  std::string appended;  // an entry added after kGoodCorpEntries' 10 lines
  int entryLine;         // the line of the bad entry's "dn:"
  int badLine;           // the offending line itself
};

TEST_F(DirclientTool, TwoImportsIntoOneTreeAtOnceBothLand) {
  ImportDemo();
  // Each writer loads its own unit of users in one transaction; the second
  // waits for the first instead of failing or losing entries.
  auto unitLdif = [](const std::string& unit, int users) {
    std::string l = "dn: ou=" + unit + ",o=CORP\nobjectClass: organizationalUnit\nou: " + unit + "\n\n";
    for (int i = 0; i < users; ++i) {
      std::string cn = unit + "-" + std::to_string(i);
      l += "dn: cn=" + cn + ",ou=" + unit + ",o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: Load\n\n";
    }
    return l;
  };
  // Each unit adds its organizational unit and kUsers users, all in one import.
  const int kUsers = 1500;
  std::vector<std::string> files, dirs;
  for (const char* unit : {"east", "west"}) {
    files.push_back(WriteWorkFile(std::string(unit) + ".ldif", unitLdif(unit, kUsers)));
    dirs.push_back(work_ + "/" + unit);
    fs::create_directories(dirs.back());
  }
  std::vector<ToolRun> runs(2);
  std::vector<std::thread> writers;
  // Each writer gets its own work folder, since RunProgram's stream files would collide in one.
  for (size_t i = 0; i < 2; ++i)
    writers.emplace_back([&, i] { runs[i] = RunProgram(tool_, {"import", "CORP", files[i]}, "", dirs[i]); });
  for (auto& w : writers) w.join();
  for (const ToolRun& r : runs) EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string exported = Export("CORP");
  // Each file adds kUsers + 1 entries: 2 × 1501 = 3002 more than the demo tree.
  EXPECT_EQ(CountLinesStartingWith(exported, "dn: "),
            CountLinesStartingWith(ReadFile(DemoLdif()), "dn: ") + 2 * (kUsers + 1));
}

TEST_F(DirclientTool, BadLdifIsRefusedWithItsLineAndChangesNothing) {
  ImportDemo();
  const std::string before = Export("CORP");
  const BadLdif cases[] = {
      {"unknown attribute", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\ncn: x\nsn: X\nshoeSize: 44\n", 11, 15},
      {"unknown class", "dn: cn=x,o=CORP\nobjectClass: spaceship\ncn: x\n", 11, 12},
      {"line without colon", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\njust some words\n", 11, 13},
      {"malformed DN", "dn: cn=x,,o=\nobjectClass: inetOrgPerson\ncn: x\nsn: X\n", 11, 11},
      {"parent missing", "dn: cn=x,ou=Nowhere,o=CORP\nobjectClass: inetOrgPerson\ncn: x\nsn: X\n", 11, 11},
      {"member not in tree", "dn: cn=g,o=CORP\nobjectClass: groupOfNames\ncn: g\nmember: cn=ghost,o=CORP\n", 11, 14},
      {"not a boolean", "dn: cn=x,o=CORP\nobjectClass: inetOrgPerson\ncn: x\nsn: X\nloginDisabled: maybe\n", 11, 15},
  };
  for (const BadLdif& c : cases) {
    // Good entries first: the whole file must be refused, not just the bad entry.
    std::string path = WriteWorkFile("bad.ldif", kGoodCorpEntries + c.appended);
    ToolRun r = Run({"import", "CORP", path});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_TRUE(IsOneLine(r.err)) << c.name << ": " << r.err;
    // Either line number satisfies the check, since an error may be about the entry or about one
    // of its lines.
    bool named = r.err.find("line " + std::to_string(c.entryLine) + ":") != std::string::npos ||
                 r.err.find("line " + std::to_string(c.badLine) + ":") != std::string::npos;
    EXPECT_TRUE(named) << c.name << ": " << r.err;
    // The whole export is compared: the good entries before the bad one must not have landed
    // either.
    EXPECT_EQ(Export("CORP"), before) << c.name << " changed the tree";
  }
}

TEST_F(DirclientTool, BadLdifIntoANewTreeLeavesNoTree) {
  // The third line has no colon, so the import fails for a tree that did not exist before it.
  ToolRun r = Run({"import", "NEW", WriteWorkFile("bad.ldif", "dn: o=NEW\nobjectClass: organization\nfoo\n")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("line "), std::string::npos) << r.err;
  ToolRun trees = Run({"trees"});
  EXPECT_EQ(trees.out.find("NEW"), std::string::npos) << trees.out;
}

TEST_F(DirclientTool, MissingLdifFileIsOneClearLine) {
  ToolRun r = Run({"import", "CORP", work_ + "/absent.ldif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(IsOneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("absent.ldif"), std::string::npos) << r.err;
}

TEST_F(DirclientTool, ExportReimportsToTheSameObjects) {
  ImportDemo();
  // A password is set first, so the export can be checked for leaving the clear text out.
  ASSERT_EQ(Run({"passwd", "CORP", "admin.CORP"}, "s3cret\n").exitCode, 0);
  const std::string first = Export("CORP");
  EXPECT_EQ(first.find("s3cret"), std::string::npos);
  ToolRun r = Run({"import", "COPY", WriteWorkFile("corp-export.ldif", first)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The copy's export must match the source's exactly, so an export read back in loses nothing
  // that export writes.
  EXPECT_EQ(Export("COPY"), first);
  for (const char* name : {"jdoe.Sales.CORP", "Boston Engineers.Engineering.CORP", "FS1_DATA.CORP"}) {
    // show is also compared for three objects, as the tool displays them, beyond the export text.
    ToolRun a = Run({"show", "CORP", name});
    ToolRun b = Run({"show", "COPY", name});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out) << name;
  }
}

// ---- show ------------------------------------------------------------------------------

TEST_F(DirclientTool, ShowPrintsTheAttributesByDottedNameOrDn) {
  ImportDemo();
  ToolRun dotted = Run({"show", "CORP", "jdoe.Sales.CORP"});
  ASSERT_EQ(dotted.exitCode, 0) << dotted.err;
  for (const char* line : {"Object: jdoe.Sales.CORP", "Title: Sales Manager", "Given Name: John", "Surname: Doe",
                           "L: Amsterdam", "Group Membership: Sales Managers.Sales.CORP",
                           "Object Class: User"})
    EXPECT_NE(dotted.out.find(std::string(line) + "\n"), std::string::npos) << "missing " << line << "\n"
                                                                               << dotted.out;
  ToolRun dn = Run({"show", "CORP", "cn=jdoe,ou=Sales,o=CORP"});
  EXPECT_EQ(dn.exitCode, 0) << dn.err;
  // A DN and a dotted name for the same object must print the same text.
  EXPECT_EQ(dn.out, dotted.out);
}

TEST_F(DirclientTool, ShowOfAMissingObjectOrTreeFails) {
  ImportDemo();
  for (const auto& args : std::vector<std::vector<std::string>>{{"show", "CORP", "nobody.Sales.CORP"},
                                                                {"show", "NOTREE", "admin.CORP"}}) {
    ToolRun r = Run(args);
    // args[2] labels the case: the missing name or, for the missing tree, the name looked up in
    // it.
    EXPECT_EQ(r.exitCode, 1) << args[2];
    EXPECT_TRUE(IsOneLine(r.err)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// ---- passwords and logins ---------------------------------------------------------------

TEST_F(DirclientTool, LoginWithTheRightPasswordOnlyAndLogout) {
  ImportDemo();
  ToolRun set = Run({"passwd", "CORP", "admin.CORP"}, "Right-one\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;

  ToolRun wrong = Run({"login", "CORP", "admin.CORP"}, "wrong-one\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(IsOneLine(wrong.err)) << wrong.err;
  // A failed login must leave the tree logged out.
  EXPECT_NE(Run({"trees"}).out.find("CORP  not logged in"), std::string::npos);

  // The CR before the newline and the second line are ignored: only the first line, without its
  // line ending, is the password.
  ToolRun right = Run({"login", "CORP", "admin.CORP"}, "Right-one\r\nignored second line\n");
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_NE(Run({"trees"}).out.find("CORP  logged in as admin.CORP"), std::string::npos);

  ASSERT_EQ(Run({"logout", "CORP"}).exitCode, 0);
  EXPECT_NE(Run({"trees"}).out.find("CORP  not logged in"), std::string::npos);

  // No run may show either password on standard output or standard error.
  for (const ToolRun* r : {&set, &wrong, &right})
    for (const char* secret : {"Right-one", "wrong-one"}) {
      EXPECT_EQ(r->out.find(secret), std::string::npos);
      EXPECT_EQ(r->err.find(secret), std::string::npos);
    }
}

TEST_F(DirclientTool, PasswordInputThatIsMissingOrEmptyIsRefused) {
  ImportDemo();
  // Input without any line gives "no password"; a single empty line gives "empty password".
  ToolRun none = Run({"login", "CORP", "admin.CORP"}, "");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("no password"), std::string::npos) << none.err;
  ToolRun empty = Run({"passwd", "CORP", "admin.CORP"}, "\n");
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("empty password"), std::string::npos) << empty.err;
}

TEST_F(DirclientTool, PasswdForAMissingUserFails) {
  ImportDemo();
  ToolRun r = Run({"passwd", "CORP", "ghost.CORP"}, "whatever\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(IsOneLine(r.err)) << r.err;
}

// ---- trees and volumes ------------------------------------------------------------------------

TEST_F(DirclientTool, DefaultAndPreferredTreesAreShown) {
  ImportDemo();
  ASSERT_EQ(Run({"import", "ACME", "-"}, kSmallTree).exitCode, 0);
  ASSERT_EQ(Run({"default", "ACME"}).exitCode, 0);
  ASSERT_EQ(Run({"preferred", "CORP"}).exitCode, 0);
  ToolRun trees = Run({"trees"});
  // The whole listing is compared: each tree's login state and its default or preferred mark.
  EXPECT_EQ(trees.out, "ACME  not logged in  (default)\nCORP  not logged in  (preferred)\n");
  EXPECT_EQ(Run({"default", "NOTREE"}).exitCode, 1);
}

TEST_F(DirclientTool, TreesListsEveryTreeBesideOneThatCannotBeRead) {
  ImportDemo();
  ASSERT_EQ(Run({"import", "ACME", "-"}, kSmallTree).exitCode, 0);
  ASSERT_EQ(Run({"import", "ZETA", "-"}, "dn: o=ZETA\nobjectClass: organization\no: ZETA\n").exitCode, 0);
  ASSERT_EQ(Run({"default", "ACME"}).exitCode, 0);
  ASSERT_EQ(Run({"preferred", "ZETA"}).exitCode, 0);
  // The store file is named after the tree in lower case.
  const std::string corp = ClientHome() + "/corp.tree";
  // 100 zero bytes wipe the header, so SQLite sees no database; SQLite's known header text
  // followed by 4081 filler bytes fills 4096 bytes and keeps the header text while spoiling the
  // rest.
  const std::pair<std::string, std::string> damages[] = {
      {std::string(100, '\0'), "file is not a database"},
      {"SQLite format 3" + std::string(4081, 'x'), "database disk image is malformed"},
  };
  for (const auto& [damage, reason] : damages) {
    const std::string whole = ReadBytes(corp);
    WriteBytes(corp, 0, damage);
    const ToolRun trees = Run({"trees"});
    // One unreadable tree makes the command exit with 1, but the other trees are still listed
    // around it, with a reason and a hint for check.
    EXPECT_EQ(trees.exitCode, 1);
    EXPECT_EQ(trees.out, "ACME  not logged in  (default)\ncorp  cannot be read: the store " + corp +
                             " is damaged: " + reason + " (dirclient check corp tells more)\n"
                             "ZETA  not logged in  (preferred)\n");
    EXPECT_EQ(trees.err, "dirclient: trees of the client home that cannot be read: corp\n");
    // Puts the saved bytes back, so the next damage starts from an intact store and the final run
    // must exit with 0.
    std::ofstream(corp, std::ios::binary | std::ios::trunc) << whole;
  }
  EXPECT_EQ(Run({"trees"}).exitCode, 0);
}

TEST_F(DirclientTool, MapMakesTheVolumeReachable) {
  ImportDemo();
  std::string folder = work_ + "/volumes/DATA";
  fs::create_directories(folder);
  ToolRun r = Run({"map", folder, "\\\\FS1\\DATA", "CORP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The test's own process resolves the path through the library, which uses the same home, so
  // this reads the mapping the tool stored.
  EXPECT_EQ(fs::path(dirclient::ResolveUncPath("\\\\FS1\\DATA\\users\\jdoe")),
            fs::path(folder) / "users" / "jdoe");
  // The volume is valid, so the failure must come from the folder that does not exist.
  ToolRun missing = Run({"map", work_ + "/nope", "//FS1/DATA", "CORP"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("is not a folder"), std::string::npos) << missing.err;
}

TEST_F(DirclientTool, AddressRegistersAServerOfATree) {
  ImportDemo();
  ToolRun r = Run({"address", "10.0.0.1", "CORP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Address 10.0.0.1 reaches tree CORP.\n");
  // A host name instead of an address is refused.
  ToolRun bad = Run({"address", "fs1.corp", "CORP"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("not a server address"), std::string::npos) << bad.err;
  // An address for a tree not in the home is refused too.
  EXPECT_EQ(Run({"address", "10.0.0.1", "NOTREE"}).exitCode, 1);
}

// ---- a damaged store: check, rebuild ------------------------------------------

// Writes through SQLite without the store's layer, as an earlier build or the
// sqlite3 shell would: every page of the table it rewrites keeps the old
// checksum over new bytes.
void RewriteWithPlainSqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // An ASSERT in a void helper returns from the helper only; the calling test goes on.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Harms one leaf page of btree in place; the fixed seed picks the same place, or the same other
// page, on every run.
void HarmPage(const std::string& path, const std::string& btree, Harm harm) {
  const StoreImage image(path);
  const std::vector<StorePage> leaves = image.Pages(btree, "leaf");
  ASSERT_FALSE(leaves.empty()) << btree;
  std::mt19937 random(7);
  // The middle leaf, e.g. index 2 of 5 leaves, so neither the first nor the last page of the btree
  // is hit.
  const int64_t page = leaves[leaves.size() / 2].number;
  image.Write(page, image.Harmed(page, harm, random));
}

// One way of harming the store, with what check must propose and what rebuild, with and without
// --accept-as-is, must do about it.
struct TroubleCase {
  const char* what;
  std::function<void(const std::string& tree)> harm;
  const char* nextStep;        // how the check's last line begins
  bool rebuildMends;           // without the option
  bool rebuildNamesTheOption;  // when it refuses
  bool optionMends;
};

// Starts every test with the demo tree imported and tree_ naming its store file.
class StoreTroubleTest : public DirclientTool {
 protected:
  void SetUp() override {
    DirclientTool::SetUp();
    ImportDemo();
    tree_ = ClientHome() + "/corp.tree";
  }
  // The store's bytes, its log's too: what a look or a refusal must leave.
  std::string StoreBytes() const { return ReadBytes(tree_) + "|" + ReadBytes(tree_ + "-wal"); }
  std::string tree_;
};

TEST_F(StoreTroubleTest, CheckTellsTheKindOfTroubleAndRebuildMendsWhatItCanAndChangesNothingElse) {
  // From least to most harm: an index page and the meta key index, which rebuild mends; pages
  // written by plain SQLite, which only the option accepts; and a zeroed table page, which nothing
  // mends.
  const TroubleCase cases[] = {
      {"an index page harmed", [](const std::string& t) { HarmPage(t, "vals_norm", Harm::kInverted); },
       "Next: rebuild mends this", true, false, true},
      {"the meta key index harmed",
       [](const std::string& t) { HarmPage(t, "sqlite_autoindex_meta_1", Harm::kZeroed); },
       "Next: rebuild mends this", true, false, true},
      {"pages written by plain SQLite",
       [](const std::string& t) { RewriteWithPlainSqlite(t, "UPDATE objects SET mtime = mtime + 1"); },
       "Next: rebuild with the option accepts pages written by another program", false, true, true},
      {"a table page zeroed", [](const std::string& t) { HarmPage(t, "vals", Harm::kZeroed); },
       "Next: the tables are damaged: restore from an export", false, false, false},
  };
  const std::string exported = Export("CORP");
  const std::string whole = ReadBytes(tree_);
  for (const TroubleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same unharmed bytes, so the harms of earlier cases do not add up.
    std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;
    c.harm(tree_);
    const std::string harmed = StoreBytes();

    const ToolRun check = Run({"check", "CORP"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("\n" + std::string(c.nextStep)), std::string::npos) << check.out;
    EXPECT_TRUE(IsOneLine(check.err)) << check.err;
    // check must only read: the bytes of store and log stay as they were.
    EXPECT_TRUE(StoreBytes() == harmed) << "the check changed the store";

    const ToolRun rebuild = Run({"rebuild", "CORP"});
    EXPECT_EQ(rebuild.exitCode, c.rebuildMends ? 0 : 1) << rebuild.err;
    if (!c.rebuildMends) {
      EXPECT_TRUE(StoreBytes() == harmed) << "a refused rebuild changed the store";
      // The refusal names the option exactly when the case says it should.
      EXPECT_EQ(rebuild.err.find("--accept-as-is") != std::string::npos, c.rebuildNamesTheOption) << rebuild.err;
      const ToolRun asIs = Run({"rebuild", "--accept-as-is", "CORP"});
      EXPECT_EQ(asIs.exitCode, c.optionMends ? 0 : 1) << asIs.err;
      if (c.optionMends)
        EXPECT_EQ(CountLinesStartingWith(asIs.out, "Accepted "), 1) << asIs.out;
      else
        EXPECT_TRUE(StoreBytes() == harmed) << "a refused rebuild changed the store";
    }
    // Cases the option cannot mend end here; the rest must be whole again, give the same export
    // and leave no rebuild file.
    if (!c.optionMends) continue;
    EXPECT_EQ(Run({"check", "CORP"}).out, "Tree CORP is whole.\n");
    EXPECT_EQ(Export("CORP"), exported);
    EXPECT_FALSE(fs::exists(tree_ + ".rebuild"));
  }
}

// Writes of another program, page 1 among the pages of some (the file's
// size, the schema): check proposes the option for each, and a plain
// rebuild that refuses names it, also when the store cannot be opened with
// its pages checked.
TEST_F(StoreTroubleTest, APlainRebuildNamesTheOptionWheneverCheckProposesIt) {
  // Row updates, an insert, a delete, a new table, a header field and a VACUUM that rewrites the
  // pages: each is a write the store's own layer did not make.
  const char* const writes[] = {
      "UPDATE objects SET mtime = mtime + 1",
      "INSERT INTO vals(obj, attr, syntax, data, norm) SELECT id, 'title', 3, '0:1:5:Clerk', 'clerk' FROM objects "
      "WHERE rdn = 'admin'",
      "DELETE FROM vals WHERE id = (SELECT max(id) FROM vals WHERE attr = 'title')",
      "CREATE TABLE notes(text)",
      "PRAGMA user_version = 5",
      "VACUUM",
  };
  const std::string whole = ReadBytes(tree_);
  for (const char* sql : writes) {
    SCOPED_TRACE(sql);
    std::ofstream(tree_, std::ios::binary | std::ios::trunc) << whole;
    RewriteWithPlainSqlite(tree_, sql);
    const std::string harmed = StoreBytes();
    const ToolRun check = Run({"check", "CORP"});
    EXPECT_NE(check.out.find("\nNext: rebuild with the option accepts pages written by another program"),
              std::string::npos)
        << check.out;
    const ToolRun rebuild = Run({"rebuild", "CORP"});
    EXPECT_EQ(rebuild.exitCode, 1);
    // The exact end of the refusal, which names the option.
    EXPECT_NE(rebuild.err.find("; rebuild --accept-as-is takes them as they stand"), std::string::npos) << rebuild.err;
    EXPECT_TRUE(StoreBytes() == harmed) << "a refused rebuild changed the store";
  }
}

TEST_F(StoreTroubleTest, ARebuildKeepsTheOwnerGroupAndModeOfTheTreeFile) {
  // A mode of its own for the tree file, so keeping it is visible after the rebuild.
  ASSERT_EQ(chmod(tree_.c_str(), 0640), 0);
  // Root rebuilding the home of the user the programs run as.
  const bool root = geteuid() == 0;
  // As root, the home goes to an owner and group other than root's; otherwise the test's own ids
  // are expected.
  const uid_t owner = root ? 4321 : geteuid();
  const gid_t group = root ? 4322 : getegid();
  if (root) {
    // lchown changes links themselves rather than what they point to.
    for (const auto& e : fs::recursive_directory_iterator(ClientHome()))
      ASSERT_EQ(lchown(e.path().c_str(), owner, group), 0) << e.path();
  }
  const ToolRun r = Run({"rebuild", "CORP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(stat(tree_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, owner);
  EXPECT_EQ(info.st_gid, group);
  // The skip comes after the checks, so a run without root still checks the mode and its own ids
  // but is reported as skipped.
  if (!root) GTEST_SKIP() << "the owner of another user's home is kept only where root runs the test";
}

TEST_F(StoreTroubleTest, TheFilesOfAKilledRebuildAreNamedByCheckAndRemovedByTheNextRebuild) {
  const char* const left[] = {".rebuild", ".rebuild-wal", ".rebuild-shm", ".rebuild-journal"};
  // Four leftovers holding junk text, as a killed rebuild could leave them.
  for (const char* suffix : left) std::ofstream(tree_ + suffix) << "half a store";
  const ToolRun check = Run({"check", "CORP"});
  // Leftovers alone do not make check fail: exit 0, the files named, and the tree whole.
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out,
            "Left by a rebuild that did not end: corp.tree.rebuild, corp.tree.rebuild-wal, corp.tree.rebuild-shm, "
            "corp.tree.rebuild-journal (the next rebuild removes them; they may also be deleted).\n"
            "Tree CORP is whole.\n");
  const ToolRun rebuild = Run({"rebuild", "CORP"});
  EXPECT_EQ(rebuild.exitCode, 0) << rebuild.err;
  for (const char* suffix : left) EXPECT_FALSE(fs::exists(tree_ + suffix)) << suffix;
  EXPECT_EQ(Run({"check", "CORP"}).out, "Tree CORP is whole.\n");
}

// The lock is the one a rebuild holds on its file for its whole run.
TEST_F(StoreTroubleTest, AProgramThatMeetsARebuildIsToldTheTreeIsBeingRebuilt) {
  // O_CLOEXEC keeps the locked descriptor out of the tool that RunProgram forks and runs, so only
  // the test holds the lock.
  const int fd = open((tree_ + ".rebuild").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string busy = "dirclient: the store " + tree_ +
                           " is busy (another program held it too long): the tree is being rebuilt (dirclient "
                           "rebuild); try again when it ends\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "CORP", "admin.CORP"},
                                               {"passwd", "CORP", "admin.CORP"}, {"rebuild", "CORP"}}) {
    // passwd reads the new password from standard input; the other commands do not use it.
    const ToolRun r = Run(args, "new-password\n");
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.err, busy) << args[0];
  }
  // Closing the descriptor releases the lock; the .rebuild file stays, yet the tree opens again.
  close(fd);
  EXPECT_EQ(Run({"show", "CORP", "admin.CORP"}).exitCode, 0);
}

}  // namespace
