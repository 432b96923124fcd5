// Start-up, options, tree choice, usage text, clean-up and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/client/DirClientAdmin.h"
#include "tests/e2e/TarnelcFixture.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the shared fixture, so these tests get their own suite name while using the
// fixture's Run, Snapshot, WithBanner and Usage.
class TarnelcStartupTest : public TarnelcTest {};

// Only the refused-change tests use these users: their snapshots show that neither side of a
// membership changed.
const std::string kBob = "bob.Sales.CORP", kCarl = "carl.Sales.CORP";

// Takes a by value, so the caller's list is left alone and the result is a followed by b; for
// example, Concat({"x"}, {"y", "z"}) gives {"x", "y", "z"}.
Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// why names the case in each failure message, because all cases share one set of assertions.
struct UsageCase {
  const char* why;
  std::vector<std::string> args;
};

// Each case is refused before any group is touched. Some leave no name or two names. Others leave
// one name but use an option without its partner ("/pt" needs "/tree", and "/a", "/e" and "/i"
// need "/f"), give an option twice, or give an unknown one. In every case the usage text comes
// with exit code 0 and nothing on standard error.
TEST_F(TarnelcStartupTest, UsageTextWhenNotExactlyOneArgumentRemains) {
  const UsageCase cases[] = {
      {"no arguments", {}},
      {"two groups", {"SalesManagers.CORP", "AllManagers.CORP"}},
      {"/pt without /tree", {"/pt", "SalesManagers.CORP"}},
      {"/tree without a value", {"/tree", "SalesManagers.CORP"}},
      {"/a without /f", {"SalesManagers.CORP", "/a"}},
      {"/e without /f", {"SalesManagers.CORP", "/e=ExGroup.CORP"}},
      {"/i without /f", {"/i=InGroup.CORP", "SalesManagers.CORP"}},
      {"/v twice", {"/v", "SalesManagers.CORP", "/V"}},
      {"an unknown slash argument", {"/x", "SalesManagers.CORP"}},
      {"only options", {"/v", "/sq"}},
  };
  // Taken once before the loop, so a change made by any case shows up in the single comparison
  // after it.
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const UsageCase& c : cases) {
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.why;
    EXPECT_EQ(r.out, WithBanner(Usage())) << c.why;
    EXPECT_TRUE(r.err.empty()) << c.why;
  }
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// "/t" alone still prints the test-run trailer after the usage text, so the trailer does not
// depend on a group having been processed.
TEST_F(TarnelcStartupTest, TestRunAloneGivesUsageAndTheTestRunLines) {
  ChildResult r = Run({"/t"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner(Concat(Usage(), {"", "Test run, no updates done!"})));
}

// When the only argument is something that would otherwise be read as an option, or is empty, it
// is treated as the group name and then not found. This differs from the usage case, where "/x"
// came next to a real group name.
TEST_F(TarnelcStartupTest, LoneLeftOverArgumentIsTakenAsGroupName) {
  for (const char* arg : {"/pt", "/x", "/tree", ""}) {
    ChildResult r = Run({arg});
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_EQ(r.out, WithBanner({"Object not found!"})) << arg;
  }
}

TEST_F(TarnelcStartupTest, TreeOptionMustNameAConnectedTree) {
  ImportTree("OTHER", "version: 1\n\ndn: o=OTHER\nobjectClass: organization\no: OTHER\n");
  struct Case {
    std::string arg;
    std::string name;
  };
  // "/TREE" shows that the option name is matched in any case. The message repeats the tree name
  // as written, and an empty "/tree=" value counts as a value, unlike a bare "/tree".
  const Case cases[] = {{"/tree=OTHER", "OTHER"}, {"/TREE=Nowhere", "Nowhere"}, {"/tree=", ""}};
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const Case& c : cases) {
    ChildResult r = Run({c.arg, "SalesManagers.CORP", "/v"});
    EXPECT_EQ(r.exitCode, 0) << c.arg;
    EXPECT_EQ(r.out, WithBanner({"Sorry you aren't connected to the tree: " + c.name})) << c.arg;
  }
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// OTHER gets a login user whose security equals its root, one Manager (zoe) and a group Bosses.
// Bosses stores a query and "s:0" in the L attribute, the same form the other tests use with
// Attribute=L.
TEST_F(TarnelcStartupTest, TreeOptionWorksOnTheNamedTreeAndPtMakesItPreferred) {
  ImportTree("OTHER",
             "version: 1\n\n"
             "dn: o=OTHER\nobjectClass: organization\no: OTHER\n\n"
             "dn: cn=root,o=OTHER\nobjectClass: inetOrgPerson\ncn: root\nsn: Root\nsecurityEquals: o=OTHER\n\n"
             "dn: cn=zoe,o=OTHER\nobjectClass: inetOrgPerson\ncn: zoe\nsn: Zed\ntitle: Manager\n\n"
             "dn: cn=Bosses,o=OTHER\nobjectClass: groupOfNames\ncn: Bosses\n"
             "l: q:ldap:///o=other??sub?(title=Manager)\nl: s:0\n");
  // Logging in is what makes OTHER a connected tree; without it the run would end with the
  // not-connected message checked above.
  LoginAs("OTHER", "root.OTHER", "secret");
  // The tree name in other case passes the test.
  ChildResult r = Run({"/tree=other", "Bosses.OTHER", "/v", "/pt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"   Add   zoe.OTHER"}));
  // "/pt" leaves its trace in the client: after the run, ListTrees must report OTHER as the
  // preferred tree.
  bool preferred = false;
  for (const dirclient::TreeStatus& t : dirclient::ListTrees()) {
    if (t.name == "OTHER") preferred = t.isPreferred;
  }
  EXPECT_TRUE(preferred);
  // The groups of the default tree are not reached through the other tree.
  EXPECT_EQ(Run({"/tree=OTHER", "SalesManagers.CORP"}).out, WithBanner({"Object not found!"}));
}

// The client home is missing in two ways: the variable is unset, or it names a folder that does
// not exist. Both give the same message with exit code 0, which differs from the file errors below
// that give 1.
TEST_F(TarnelcStartupTest, NoClientHomeMeansNoClient) {
  ChildOptions unset;
  unset.unsetEnv = {"DIRCLIENT_HOME"};
  ChildOptions missing;
  missing.setEnv = {"DIRCLIENT_HOME=" + ClientHome() + "/does-not-exist"};
  for (const ChildOptions& o : {unset, missing}) {
    ChildResult r = Run({"SalesManagers.CORP", "/v"}, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, WithBanner({"Novell Client not installed?"}));
  }
}

// The missing file is reported on standard error alone, with exit code 1. The banner is all that
// reaches standard output, and the group is left as it was.
TEST_F(TarnelcStartupTest, MissingMappingsEndsWithExitCodeOneAndTheMessageOnStandardError) {
  RemoveProgramFile("mappings.dat");
  const Lines before = Snapshot("SalesManagers.CORP");
  ChildResult r = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({}));
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_NE(r.err[0].find("mappings.dat"), std::string::npos) << r.err[0];
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// A group file or mappings.dat that opens but cannot be read is no empty
// file: the run ends with the reason on standard error, nothing changed.
TEST_F(TarnelcStartupTest, UnreadableGroupFileOrMappingsEndWithExitCodeOne) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;
    std::string why;
  };
  // Without this path (outside Linux, for example) the cases cannot be built, so the test is
  // skipped rather than failed.
  const std::string unreadable = "/proc/self/mem";  // opens; reading address 0 fails
  if (!fs::exists(unreadable)) GTEST_SKIP() << "no " << unreadable;
  const std::string mappings = ProgramDir() + "/mappings.dat";
  // The order matters because each prepare step changes the program folder for good. The
  // group-file case comes first, while mappings.dat is still intact, so its error can only come
  // from the "@" file. The third case replaces the link left by the second.
  const Case cases[] = {
      {"groupFile", [] {}, {"@" + unreadable, "/v"}, std::strerror(EIO)},
      {"mappings",
       [&] {
         // The old file must go first, because create_symlink fails when the path already exists.
         fs::remove(mappings);
         fs::create_symlink(unreadable, mappings);
       },
       {"SalesManagers.CORP", "/v"},
       std::strerror(EIO)},
      {"mappingsFolder",
       [&] {
         fs::remove(mappings);
         // fs::remove deletes the link from the previous case, not the file it points to.
         fs::create_directory(mappings);
       },
       {"SalesManagers.CORP", "/v"},
       "It is a folder, not a file"},
  };
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const Case& c : cases) {
    c.prepare();
    ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    ASSERT_EQ(r.err.size(), 1u) << c.name;
    EXPECT_NE(r.err[0].find(c.why), std::string::npos) << c.name << ": " << r.err[0];
    EXPECT_EQ(Snapshot("SalesManagers.CORP"), before) << c.name;
  }
}

// A FIFO would block the start for good, a device never end the read: either
// is refused unread, with the report and exit code of a file that cannot be read.
TEST_F(TarnelcStartupTest, SettingsOrMappingsThatAreNoFileEndTheRunAtOnce) {
  struct Case {
    const char* name;
    const char* special;  // "fifo", or the device a link points to
  };
  // Each file is tried with both kinds of special file, so the check covers the settings file as
  // well as the mappings.
  const Case cases[] = {{"Tarnel.ini", "fifo"}, {"mappings.dat", "fifo"}, {"mappings.dat", "/dev/zero"},
                        {"Tarnel.ini", "/dev/zero"}};
  const Lines before = Snapshot("SalesManagers.CORP");
  for (const Case& c : cases) {
    const std::string path = ProgramDir() + "/" + c.name;
    // The real file is moved aside and put back at the end of each pass, so every case starts from
    // the fixture's own files.
    fs::rename(path, path + ".keep");
    // A FIFO with no writer makes a blocking open for reading wait forever, so only a check made
    // before the read lets the run end.
    if (std::string(c.special) == "fifo")
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_symlink(c.special, path);
    // If the child is still running after 60 seconds it is killed and r.killed is set, so a
    // blocking read shows up as a failure and not as a hung suite.
    ChildOptions bounded;
    bounded.timeout = std::chrono::seconds(60);  // a read that blocks fails the test instead of hanging it
    ChildResult r = Run({"SalesManagers.CORP", "/v"}, bounded);
    EXPECT_FALSE(r.killed) << c.name << " " << c.special << " did not end";
    EXPECT_EQ(r.exitCode, 1) << c.name << " " << c.special;
    EXPECT_EQ(r.out, WithBanner({})) << c.name << " " << c.special;
    ASSERT_EQ(r.err.size(), 1u) << c.name << " " << c.special;
    // The report must quote the full path of the refused file.
    EXPECT_NE(r.err[0].find("\"" + path + "\""), std::string::npos) << r.err[0];
    EXPECT_NE(r.err[0].find("not a regular file"), std::string::npos) << r.err[0];
    fs::remove(path);
    fs::rename(path + ".keep", path);
  }
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);
}

// A missing include group is an error from the directory: exit code 1 and one error line. A
// missing target group instead prints "Object not found!" and exits with 0.
TEST_F(TarnelcStartupTest, DirectoryErrorEndsTheRunWithExitCodeOne) {
  // The include group does not exist: reading its members fails.
  ChildResult r = Run({"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(title=Manager)", "/i=Nobody.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({}));
  EXPECT_EQ(r.err, (Lines{"Netware error -601 (0xFFFFFDA7)"}));
}

TEST_F(TarnelcStartupTest, UserWhoMayNotChangeTheTreeIsStoppedAtTheFirstAddition) {
  // anna is no supervisor: adding bob to the group is refused, which ends the
  // run with no line for bob and before carl's entry.
  LoginAs("CORP", "anna.Sales.CORP", "secret");
  // The user objects are in the snapshot as well, so a back link written on either side before the
  // refusal would show up.
  const Lines before = Concat(Snapshot("SalesManagers.CORP"), Concat(Snapshot(kBob), Snapshot(kCarl)));
  ChildResult r = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({"   Ok   anna.Sales.CORP"}));
  EXPECT_EQ(r.err, (Lines{"Netware error -672 (0xFFFFFD60)"}));
  EXPECT_EQ(Concat(Snapshot("SalesManagers.CORP"), Concat(Snapshot(kBob), Snapshot(kCarl))), before);
}

// The query keeps anna, so the first real change is carl's removal; it is refused with the same
// error, and no Rem line is printed.
TEST_F(TarnelcStartupTest, RefusedRemovalEndsTheRunWithItsErrorAndNoRemLine) {
  // The query finds anna alone: carl is to go, and his removal is refused.
  LoginAs("CORP", "anna.Sales.CORP", "secret");
  const Lines before = Concat(Snapshot("SalesManagers.CORP"), Snapshot(kCarl));
  ChildResult r = Run({"SalesManagers.CORP", "/f=ldap:///o=corp??sub?(cn=anna)", "/v"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({"   Ok   anna.Sales.CORP"}));
  EXPECT_EQ(r.err, (Lines{"Netware error -672 (0xFFFFFD60)"}));
  EXPECT_EQ(Concat(Snapshot("SalesManagers.CORP"), Snapshot(kCarl)), before);
}

// A group read from a file is announced with a Process line even without "/v". Only the first
// group's line appears, because the error from the missing exclude group ends the run before
// AllManagers is reached.
TEST_F(TarnelcStartupTest, DirectoryErrorInAGroupFileStopsTheLaterGroups) {
  WriteWorkFile("groups.txt", "SalesManagers.CORP\nAllManagers.CORP\n");
  const Lines before = Snapshot("AllManagers.CORP");
  ChildResult r = Run({"@groups.txt", "/f=ldap:///o=corp??sub?(title=Manager)", "/e=Nobody.CORP"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, WithBanner({"Process: SalesManagers.CORP"}));
  EXPECT_EQ(r.err.size(), 1u);
  EXPECT_EQ(Snapshot("AllManagers.CORP"), before);
}

// This runs in three steps. Without a path section the run stops with exit code 0. With one,
// Tarnel.ini is copied to the shared folder and mappings.dat is looked for there, so its absence
// gives exit code 1. Finally, an empty shared mappings.dat is enough because schema lines fill the
// map, and the stale copy still names L, so the stored query is found.
TEST_F(TarnelcStartupTest, OnANetworkVolumeTheSettingsComeFromTheDataFolder) {
  // The program folder is the mapped volume \\FS1\DATA.
  dirclient::MapVolume(ProgramDir(), "FS1", "DATA", "CORP");
  const Lines before = Snapshot("SalesManagers.CORP");
  ChildResult noPath = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(noPath.exitCode, 0);
  EXPECT_EQ(noPath.out, WithBanner({"Program is installed on a Netware volume, set [netware] section!"}));
  EXPECT_EQ(Snapshot("SalesManagers.CORP"), before);

  // The data folder gets a copy of Tarnel.ini; mappings.dat is looked for there.
  WriteProgramFile("Tarnel.ini", "[NETWORK]\npath=\\\\FS1\\DATA\\shared\\\n[CORP]\nAttribute=L\n");
  ChildResult noMap = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(noMap.exitCode, 1);
  EXPECT_EQ(noMap.out, WithBanner({}));
  ASSERT_EQ(noMap.err.size(), 1u);
  EXPECT_NE(noMap.err[0].find("shared/mappings.dat"), std::string::npos) << noMap.err[0];
  EXPECT_TRUE(fs::exists(ProgramDir() + "/shared/Tarnel.ini"));

  // The copy is not refreshed: the program folder's later query attribute is not seen.
  WriteProgramFile("shared/mappings.dat", "");
  WriteProgramFile("Tarnel.ini", "[NETWORK]\npath=\\\\FS1\\DATA\\shared\\\n[CORP]\nAttribute=Description\n");
  ChildResult run = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, WithBanner({"   Ok   anna.Sales.CORP", "   Add   bob.Sales.CORP", "   Rem   carl.Sales.CORP"}));
}

// The [CORP] section names the attribute that holds a group's queries. Description holds none,
// which is reported as an invalid first query with exit code 0.
TEST_F(TarnelcStartupTest, SettingsComeFromTheProgramFolder) {
  // Another query attribute for the tree: the groups store nothing there.
  WriteProgramFile("Tarnel.ini", "[CORP]\nAttribute=Description\n");
  ChildResult r = Run({"SalesManagers.CORP", "/v"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, WithBanner({"Query 1 not valid"}));
}

}  // namespace
