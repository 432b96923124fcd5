// A store damaged the ways disks, crashes and misdirected writes damage
// files: pages of every table and index, picked at random, each inverted in
// part, zeroed, or overwritten by another page of the file. Every run on it
// either gives the undamaged store's output exactly, or reports the damage
// with exit code 1 after no more than the undamaged run prints first; with
// the page put back the store is whole and every member has all three sides.
//
// The pages are picked with a seed that each test prints; TARNEL_DAMAGE_SEED
// repeats a campaign, TARNEL_DAMAGE_PAGES sets the pages of each kind picked
// per table or index (2).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/Sql.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/CaseNames.h"
#include "tests/support/StoreFile.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int kUsers = 1500;
constexpr const char* kDamageError = "Netware error -704 (0xFFFFFD40)";

// The unit Big: kUsers users, every other one a manager, and the group
// BigManagers (Sync, the managers of Big) whose members are every fourth
// user and the one after it: a run keeps, removes and adds a quarter each.
std::string BigUnitLdif() {
  std::string ldif = "version: 1\n\ndn: ou=Big,o=CORP\nobjectClass: organizationalUnit\nou: Big\n";
  std::string members;
  for (int i = 0; i < kUsers; ++i) {
    const std::string cn = "u" + std::to_string(10000 + i);
    ldif += "\ndn: cn=" + cn + ",ou=Big,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn +
            "\nsn: User\ntitle: " + (i % 2 == 0 ? "Manager" : "Clerk") + "\n";
    if (i % 4 < 2) members += "member: cn=" + cn + ",ou=Big,o=CORP\n";
  }
  return ldif +
         "\ndn: cn=BigManagers,o=CORP\nobjectClass: groupOfNames\ncn: BigManagers\n"
         "l: q:ldap:///ou=big.o=corp??sub?(title=Manager)\nl: s:0\n" +
         members;
}

int EnvNumber(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

// One run of a program on the store: what it printed and how it ended.
struct RunResult {
  int exitCode;
  Lines out;
  Lines err;
};

class DamageCampaignTest : public TarnelcTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    TarnelcTest::SetUp();
    if (HasFatalFailure()) return;
    ImportTree("CORP", BigUnitLdif());
    ClientCallsTerm(nullptr);  // all of the store in its file
    tree_ = ClientHome() + "/corp.tree";
    bin_ = std::getenv("TARNEL_BIN_DIR");
    groupFile_ = WriteWorkFile("groups.txt", "SalesManagers.CORP\nBigManagers.CORP\nAllManagers.CORP\n");
    image_ = std::make_unique<StoreImage>(tree_);
    ASSERT_EQ(HalfMembers(tree_), Lines{});
  }

  // The four runs of the campaign, each from the store as it is now.
  RunResult RunStep(int step) {
    ChildResult r;
    switch (step) {
      case 0:
        r = Run({"BigManagers.CORP", "/v"});
        break;
      case 1:
        r = Run({"BigManagers.CORP", "/t"});
        break;
      case 2:
        r = Run({"@" + groupFile_, "/v"});
        break;
      default:
        r = RunChild(bin_ + "/dirclient", {"export", "CORP"});
    }
    return {r.exitCode, r.out, r.err};
  }

  static const char* StepName(int step) {
    static const char* const names[] = {"Sync run", "test run", "group file run", "export"};
    return names[step];
  }

  std::vector<StorePage> PickPages(std::mt19937& random, int perType) {
    std::vector<StorePage> picked;
    for (const char* type : {"leaf", "internal", "overflow"}) {
      std::vector<StorePage> pages = image_->Pages(GetParam(), type);
      std::shuffle(pages.begin(), pages.end(), random);
      if (static_cast<int>(pages.size()) > perType) pages.resize(static_cast<size_t>(perType));
      picked.insert(picked.end(), pages.begin(), pages.end());
    }
    return picked;
  }

  // A run on the damaged store gives the whole store's output, or stops
  // with the damage after a part of it.
  void ExpectWholeOrDamage(const RunResult& whole, const RunResult& run, int step) {
    if (run.exitCode == 0) {
      EXPECT_EQ(run.out, whole.out);
      EXPECT_EQ(run.err, whole.err);
      return;
    }
    EXPECT_EQ(run.exitCode, 1);
    const std::string damaged = "the store " + tree_ + " is damaged: ";
    if (step == 3) {
      ASSERT_EQ(run.err.size(), 1u);
      EXPECT_TRUE(run.err[0].starts_with("dirclient: " + damaged)) << run.err[0];
    } else {
      ASSERT_EQ(run.err.size(), 2u);
      EXPECT_EQ(run.err[0], kDamageError);
      EXPECT_TRUE(run.err[1].starts_with(damaged)) << run.err[1];
    }
    ASSERT_LE(run.out.size(), whole.out.size());
    EXPECT_EQ(run.out, Lines(whole.out.begin(), whole.out.begin() + static_cast<ptrdiff_t>(run.out.size())));
  }

  std::string tree_;
  std::string bin_;
  std::string groupFile_;
  std::unique_ptr<StoreImage> image_;
};

TEST_P(DamageCampaignTest, EveryRunGivesTheWholeOutputOrReportsTheDamage) {
  const unsigned seed = static_cast<unsigned>(EnvNumber("TARNEL_DAMAGE_SEED", std::random_device{}()));
  std::cout << "damage campaign on " << GetParam() << ": TARNEL_DAMAGE_SEED=" << seed << "\n";
  RecordProperty("TARNEL_DAMAGE_SEED", std::to_string(seed));
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  std::vector<RunResult> whole;
  for (int step = 0; step < 4; ++step) {
    whole.push_back(RunStep(step));
    ASSERT_EQ(whole.back().exitCode, 0) << StepName(step);
    image_->PutBackWhole();
  }
  const std::vector<StorePage> pages = PickPages(random, EnvNumber("TARNEL_DAMAGE_PAGES", 2));
  ASSERT_FALSE(pages.empty());
  int reported = 0;
  for (const StorePage& page : pages) {
    for (Harm harm : kHarms) {
      const std::string bytes = image_->Harmed(page.number, harm, random);
      for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(std::string(StepName(step)) + " on " + page.type + " page " +
                     std::to_string(page.number) + ", " + HarmName(harm));
        image_->Write(page.number, bytes);
        const RunResult run = RunStep(step);
        ExpectWholeOrDamage(whole[static_cast<size_t>(step)], run, step);
        reported += run.exitCode != 0;

        // The page put back: nothing else of the store was harmed.
        image_->PutBack(page.number);
        EXPECT_NO_THROW(dirclient::Db(tree_, false).CheckWhole());
        EXPECT_EQ(HalfMembers(tree_), Lines{});
        image_->PutBackWhole();
      }
    }
  }
  // Most of these pages are read by some run: the campaign measured something.
  // No run looks objects up by class alone or values by number: damage there
  // is read by nothing, and changes nothing.
  if (GetParam() != std::string("objects_class") && GetParam() != std::string("vals_num")) {
    EXPECT_GT(reported, 0);
  }
}

// Every table and index of the store.
INSTANTIATE_TEST_SUITE_P(Trees, DamageCampaignTest,
                         testing::Values("sqlite_schema", "meta", "sqlite_autoindex_meta_1", "objects",
                                         "sqlite_autoindex_objects_1", "objects_child", "objects_class",
                                         "vals", "vals_obj", "vals_norm", "vals_num", "vals_ref"),
                         ValueCaseName());

}  // namespace
