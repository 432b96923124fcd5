// The program body run in-process with swapped streams.
#include "cli/UpdaterMain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/GroupProcessing.h"
#include "directory/NWBase.h"
#include "platform/client/DirClientTest.h"
#include "tests/support/ClientHome.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Splits at each newline. A final newline yields no trailing empty line, because getline fails at
// end of input.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// LDIF for tree CORP: the organization and the single user admin, whom SetUp logs in as.
const char* const kTwoUsers = R"(version: 1

dn: o=CORP
objectClass: organization
o: CORP

dn: cn=admin,o=CORP
objectClass: inetOrgPerson
cn: admin
sn: Admin
)";

class UpdaterMainTest : public ClientHomeTest {
 protected:
  void SetUp() override {
    ClientHomeTest::SetUp();
    // Returns early if the base fixture failed to prepare the client home, since every step below
    // needs it.
    if (HasFatalFailure()) return;
    programDir_ = ClientHome() + "/program/";
    fs::create_directories(programDir_);
    // Writes the two files UpdaterMain reads from the program folder. One test removes
    // mappings.dat to make a run throw.
    std::ofstream(programDir_ + "Tarnel.ini") << "[CORP]\nAttribute=L\n";
    std::ofstream(programDir_ + "mappings.dat") << "sn=Surname\n";
    ImportTree("CORP", kTwoUsers);
    LoginAs("CORP", "admin.CORP", "secret");
  }

  int Run(const Lines& args) {
    // Both streams are emptied so each Run sees only its own output.
    out_.str("");
    err_.str("");
    return UpdaterMain(args, programDir_, out_, err_);
  }
  /// Standard output after the three banner lines.
  Lines Out() const {
    Lines all = SplitLines(out_.str());
    // Output shorter than the banner counts as empty.
    return all.size() < 3 ? Lines{} : Lines(all.begin() + 3, all.end());
  }
  Lines Err() const { return SplitLines(err_.str()); }

  std::string programDir_;
  std::ostringstream out_, err_;
};

TEST_F(UpdaterMainTest, WritesEverythingThroughTheGivenStreams) {
  // "/t" alone, with no group, prints the usage text followed by the test-run note and returns 0.
  EXPECT_EQ(Run({"/t"}), 0);
  const Lines out = Out();
  // The twelve usage lines, a blank line and the test-run note.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0], "Use one of following commandlines:");
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(out[13], "Test run, no updates done!");
  EXPECT_TRUE(Err().empty());
  EXPECT_EQ(SplitLines(out_.str()).at(0), "Tarnel-commandline utility 1.02");
}

TEST_F(UpdaterMainTest, ExceptionIsReportedOnTheErrorStreamWithExitCodeOne) {
  fs::remove(programDir_ + "mappings.dat");
  // With mappings.dat gone the run throws. The message names the file and goes to the error stream
  // as one line, and nothing follows the banner on standard output.
  EXPECT_EQ(Run({"nobody.CORP"}), 1);
  EXPECT_TRUE(Out().empty());
  ASSERT_EQ(Err().size(), 1u);
  EXPECT_NE(Err()[0].find("mappings.dat"), std::string::npos);
  // The clean-up ran: a second run in the same process starts afresh.
  std::ofstream(programDir_ + "mappings.dat") << "";
  // An empty mappings file is enough for the run to go on to the lookup.
  EXPECT_EQ(Run({"nobody.CORP"}), 0);
  EXPECT_EQ(Out(), (Lines{"Object not found!"}));
}

// The two earliest ends leave the client as they found it; every later end,
// the exception included, frees the context and shuts both libraries down.
TEST_F(UpdaterMainTest, OnlyTheTwoEarliestEndsSkipTheCleanUp) {
  struct Case {
    const char* why;
    const char* fault;  // operation whose first call fails, or nullptr
    Lines args;
    Lines out;
    int exitCode;
    bool cleanedUp;
  };
  // The two fault cases fail the first ClientCallsInit or DirContextCreate call. The other cases
  // run without a fault and end at later points.
  const Case cases[] = {
      {"no client", "ClientCallsInit", {"admin.CORP"}, {"Novell Client not installed?"}, 0, false},
      {"no context", "DirContextCreate", {"admin.CORP"}, {"Error getting context handle, program stops"}, 0, false},
      {"unconnected tree", nullptr, {"/tree=NOWHERE", "admin.CORP"},
       {"Sorry you aren't connected to the tree: NOWHERE"}, 0, true},
      {"usage", nullptr, {"admin.CORP", "/x"}, UsageLines(), 0, true},
      {"a group", nullptr, {"admin.CORP"}, {"Query 1 not valid"}, 0, true},
      // Reading the members of a missing include group raises the directory error.
      {"exception", nullptr, {"admin.CORP", "/f=ldap:///o=corp??sub?(sn=Admin)", "/i=Nobody.CORP"}, {}, 1, true},
  };
  for (const Case& c : cases) {
    DirClientClearFaults();
    if (c.fault) DirClientInjectFault(c.fault, 1, -1);
    EXPECT_EQ(Run(c.args), c.exitCode) << c.why;
    EXPECT_EQ(Out(), c.out) << c.why;
    // Only the case with exit code 1 writes to the error stream, and it writes one line.
    EXPECT_EQ(Err().size(), c.exitCode == 1 ? 1u : 0u) << c.why;
    const int shutDown = c.cleanedUp ? 1 : 0;
    // Each of the three clean-up calls runs once when the run cleans up and not at all otherwise.
    EXPECT_EQ(DirClientCallCount("DirContextFree"), shutDown) << c.why;
    EXPECT_EQ(DirClientCallCount("ClientExtTerm"), shutDown) << c.why;
    EXPECT_EQ(DirClientCallCount("ClientCallsTerm"), shutDown) << c.why;
    // Each run starts the client afresh, as a new process would.
    DirClientClearFaults();
    // ASSERT, because every later case needs an initialised client.
    ASSERT_EQ(ClientCallsInit(nullptr, nullptr), 0);
  }
}

TEST_F(UpdaterMainTest, ConnectedTreesAreSorted) {
  ImportTree("ALPHA", "version: 1\n\ndn: o=ALPHA\nobjectClass: organization\no: ALPHA\n\n"
                      "dn: cn=a,o=ALPHA\nobjectClass: inetOrgPerson\ncn: a\nsn: A\n");
  ImportTree("ZULU", "version: 1\n\ndn: o=ZULU\nobjectClass: organization\no: ZULU\n");
  LoginAs("ALPHA", "a.ALPHA", "pw");
  bool ok = false;
  // ok reports whether a context was created; the context is freed before the check.
  TDirContext ctx = CreateContext(false, false, ok);
  ASSERT_TRUE(ok);
  // CORP is logged in to by SetUp and ALPHA just above, and the two come back in sorted order.
  StringList trees = GetConnectedTrees(ctx);
  DirContextFree(ctx);
  // ZULU exists but the workstation is not logged in to it.
  EXPECT_EQ(trees.Texts(), (Lines{"ALPHA", "CORP"}));
}

// An empty value gives no queries. A final ";" ends the last query without starting a new one, so
// "a;" gives one query. An empty piece before a ";" is kept, as in "a;;b", ";" and "a;;".
TEST(QueriesFromOption, CutsTheValueAtEverySemicolon) {
  struct Case {
    std::string value;
    Lines queries;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b", {"a", "b"}},
      {"a;", {"a"}},
      {"a;;b", {"a", "", "b"}},
      {";", {""}},
      {"a;;", {"a", ""}},
  };
  std::ostringstream out, err;
  Console console(out, err);
  for (const Case& c : cases) {
    // A fresh Updater for each case, so queries do not pile up across cases.
    Updater u(console);
    u.opts.FilterOption = c.value;
    QueriesFromOption(u);
    EXPECT_EQ(u.state.Queries.Texts(), c.queries) << c.value;
  }
}

TEST(QueriesFromOption, ListsApplyExactlyWhenTheirGroupsWereGiven) {
  std::ostringstream out, err;
  Console console(out, err);
  Updater u(console);
  u.opts.FilterOption = "q";
  u.opts.ExcludeGroup = "ex.corp";
  // Preset to true to show that QueriesFromOption clears it because no include group was given,
  // while UseExcludes is set because an exclude group was.
  u.state.UseIncludes = true;
  u.state.AddMode = true;
  QueriesFromOption(u);
  EXPECT_TRUE(u.state.UseExcludes);
  EXPECT_FALSE(u.state.UseIncludes);
  EXPECT_TRUE(u.state.AddMode);  // "/a" decides, for every group
}

}  // namespace
