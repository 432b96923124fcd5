// The demo of `make demo`: tarnelc with "/v" over demo/groups.txt on a fresh
// copy of the demo tree, with the demo's Tarnel.ini and mappings.dat. The
// demo is what a newcomer sees first, so its groups must show every kind of
// marked entry, and a second run must find every group in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/client/DirClientAdmin.h"
#include "tests/e2e/TarnelcFixture.h"

namespace {

using Lines = std::vector<std::string>;

class TarnelcDemoTest : public TarnelcTest {
 protected:
  void SeedDirectory() override {
    const char* source = std::getenv("TARNEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TARNEL_SOURCE_DIR names the source tree";
    demo_ = std::string(source) + "/demo";
    for (const char* file : {"Tarnel.ini", "mappings.dat"}) WriteProgramFile(file, DemoFile(file));
    ASSERT_NO_FATAL_FAILURE(ImportTree("CORP", DemoFile("corp.ldif")));
    ASSERT_NO_FATAL_FAILURE(LoginAs("CORP", "admin.CORP", "corp-demo"));
  }

  std::string DemoFile(const std::string& name) const {
    std::ifstream in(demo_ + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ChildResult RunDemo() { return Run({"@" + demo_ + "/groups.txt", "/v"}); }

  /// The lines after "Process: " + group up to the next "Process: " line.
  static Lines BlockOf(const Lines& out, const std::string& group) {
    auto start = std::find(out.begin(), out.end(), "Process: " + group);
    if (start == out.end()) return {"(no Process line for " + group + ")"};
    auto end = std::find_if(start + 1, out.end(), [](const std::string& l) { return l.rfind("Process: ", 0) == 0; });
    return Lines(start + 1, end);
  }

  static std::string Export() {
    std::ostringstream out;
    dirclient::ExportLdif("CORP", out);
    return out.str();
  }

  std::string demo_;
};

TEST_F(TarnelcDemoTest, FirstRunMarksAppliesAndReportsEveryKindOfEntry) {
  ChildResult r = RunDemo();
  ASSERT_EQ(r.exitCode, 0) << (r.err.empty() ? "" : r.err[0]);
  EXPECT_TRUE(r.err.empty());

  // One "Process: " line per line of the file, in file order; the empty line
  // and the group that does not exist are reported and the run goes on.
  Lines processed;
  for (const std::string& line : r.out)
    if (line.rfind("Process: ", 0) == 0) processed.push_back(line.substr(9));
  std::ifstream file(demo_ + "/groups.txt");
  Lines fileLines;
  for (std::string line; std::getline(file, line);) fileLines.push_back(line);
  EXPECT_EQ(processed, fileLines);
  EXPECT_EQ(BlockOf(r.out, ""), (Lines{"Object not found!"}));
  EXPECT_EQ(BlockOf(r.out, "Former Staff.CORP"), (Lines{"Object not found!"}));

  // Sync with both lists: a member the query no longer finds goes, an excluded
  // one goes, an always-included member stays although the query misses him.
  EXPECT_EQ(BlockOf(r.out, "Boston Engineers.Engineering.CORP"),
            (Lines{"   Add   ajackson.Engineering.CORP", "   Rem   dwilson.Engineering.CORP",
                   "   Ok   ewilliams.Engineering.CORP", "   Incl  gking.IT.CORP", "   Ok   mbrown.Engineering.CORP",
                   "   Excl  mthomas.Engineering.CORP", "   Ok   rjohnson.Engineering.CORP",
                   "   Add   sdavis.Engineering.CORP"}));
  EXPECT_EQ(Values("Boston Engineers.Engineering.CORP", "Member"),
            (Lines{"ajackson.Engineering.CORP", "ewilliams.Engineering.CORP", "gking.IT.CORP",
                   "mbrown.Engineering.CORP", "rjohnson.Engineering.CORP", "sdavis.Engineering.CORP"}));
  // The other two sides follow (later groups of the file add both users elsewhere too).
  const std::string boston = "Boston Engineers.Engineering.CORP";
  const Lines ajackson = Values("ajackson.Engineering.CORP", "Security Equals");
  EXPECT_NE(std::find(ajackson.begin(), ajackson.end(), boston), ajackson.end());
  const Lines mthomas = Values("mthomas.Engineering.CORP", "Group Membership");
  EXPECT_EQ(std::find(mthomas.begin(), mthomas.end(), boston), mthomas.end());

  // Two queries, Sync with the always-include list.
  EXPECT_EQ(BlockOf(r.out, "Lisbon Office.CORP"),
            (Lines{"   Ok   acosta.Sales.CORP", "   Add   bmartins.Support.CORP", "   Add   crocha.Support.CORP",
                   "   Add   fdias.Sales.CORP", "   Add   hsousa.Support.CORP", "   Rem   jgarcia.Support.CORP",
                   "   Add   lalves.Support.CORP", "   Add   mpereira.Sales.CORP", "   Ok   mrodrigues.Support.CORP",
                   "   Ok   psilva.Sales.CORP", "   Add   rferreira.Sales.CORP", "   Incl  rsantos.Finance.CORP",
                   "   Add   soliveira.Support.CORP"}));

  // Add mode keeps a former manager; a workstation group gets workstations.
  const Lines managers = BlockOf(r.out, "All Managers.CORP");
  EXPECT_NE(std::find(managers.begin(), managers.end(), "   Ok   lalves.Support.CORP"), managers.end());
  EXPECT_EQ(BlockOf(r.out, "Sales Workstations.Workstations.CORP"),
            (Lines{"   Rem   ENG01.Workstations.CORP", "   Ok   SLS01.Workstations.CORP",
                   "   Ok   SLS02.Workstations.CORP", "   Add   SLS03.Workstations.CORP",
                   "   Add   SLS04.Workstations.CORP"}));
}

TEST_F(TarnelcDemoTest, SecondRunFindsEveryGroupInStep) {
  ASSERT_EQ(RunDemo().exitCode, 0);
  const std::string after = Export();
  ChildResult r = RunDemo();
  EXPECT_EQ(r.exitCode, 0);
  for (const std::string& line : r.out) {
    EXPECT_NE(line.rfind("   Add", 0), 0u) << line;
    EXPECT_NE(line.rfind("   Rem", 0), 0u) << line;
  }
  EXPECT_EQ(Export(), after);
}

}  // namespace
