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
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/DirClientAdmin.h"
#include "platform/client/Ldif.h"
#include "platform/client/Sql.h"
#include "platform/client/Store.h"
#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoreFile.h"
#include "tests/support/StoreFormats.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kDamageError = "Netware error -704 (0xFFFFFD40)";

int EnvNumber(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

// A table or index of a store, made by this build (format 5) or upgraded
// from an earlier format.
struct Campaign {
  const char* tree;
  int format;
};

void PrintTo(const Campaign& c, std::ostream* os) { *os << c.tree << " " << c.format; }

constexpr int kThisFormat = 5;

class DamageCampaignTest : public BigUnitTest, public testing::WithParamInterface<Campaign> {
 protected:
  void SetUp() override {
    BigUnitTest::SetUp();
    if (HasFatalFailure()) return;
    groupFile_ = WriteWorkFile("groups.txt", "SalesManagers.CORP\nBigManagers.CORP\nAllManagers.CORP\n");
    if (GetParam().format < kThisFormat) {
      MakeEarlierFormat(tree_, GetParam().format);
      {
        // The upgrade, before the first write of a program.
        dirclient::TreeStore st(tree_, "CORP", false);
        dirclient::Transaction write(st.Database());
        write.Commit();
      }
      ASSERT_EQ(ReadBytes(tree_).at(kReserveByte), 8) << "no reserved bytes for the checksums";
    }
    image_ = std::make_unique<StoreImage>(tree_);
    ASSERT_EQ(HalfMembers(tree_), Lines{});
  }

  ChildResult RunStep(int step) { return RunCampaignStep(step, groupFile_); }

  std::vector<StorePage> PickPages(std::mt19937& random, int perType) {
    std::vector<StorePage> picked;
    for (const char* type : {"leaf", "internal", "overflow"}) {
      std::vector<StorePage> pages = image_->Pages(GetParam().tree, type);
      std::shuffle(pages.begin(), pages.end(), random);
      if (static_cast<int>(pages.size()) > perType) pages.resize(static_cast<size_t>(perType));
      picked.insert(picked.end(), pages.begin(), pages.end());
    }
    return picked;
  }

  // A run on the damaged store gives the whole store's output, or stops
  // with the damage after a part of it.
  void ExpectWholeOrDamage(const ChildResult& whole, const ChildResult& run, int step) {
    if (run.exitCode == 0) {
      EXPECT_NE(step, kCheckStep) << "the check missed the damage";
      EXPECT_EQ(run.out, whole.out);
      EXPECT_EQ(run.err, whole.err);
      return;
    }
    EXPECT_EQ(run.exitCode, 1);
    const std::string damaged = "the store " + tree_ + " is damaged: ";
    if (step >= 3) {
      ASSERT_EQ(run.err.size(), 1u);
      EXPECT_TRUE(run.err[0].starts_with("dirclient: " + damaged)) << run.err[0];
      // The check says what it found and ends with the next step.
      if (step == kCheckStep) {
        ASSERT_FALSE(run.out.empty());
        EXPECT_TRUE(run.out.back().starts_with("Next: ")) << run.out.back();
        return;
      }
    } else {
      ASSERT_EQ(run.err.size(), 2u);
      EXPECT_EQ(run.err[0], kDamageError);
      EXPECT_TRUE(run.err[1].starts_with(damaged)) << run.err[1];
    }
    ASSERT_LE(run.out.size(), whole.out.size());
    EXPECT_EQ(run.out, Lines(whole.out.begin(), whole.out.begin() + static_cast<ptrdiff_t>(run.out.size())));
  }

  std::string groupFile_;
  std::unique_ptr<StoreImage> image_;
};

TEST_P(DamageCampaignTest, EveryRunGivesTheWholeOutputOrReportsTheDamage) {
  const unsigned seed = DamageSeed("damage campaign on " + std::string(GetParam().tree) + " (format " +
                                   std::to_string(GetParam().format) + ")");
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  std::vector<ChildResult> whole;
  for (int step = 0; step < kCampaignSteps; ++step) {
    whole.push_back(RunStep(step));
    ASSERT_EQ(whole.back().exitCode, 0) << CampaignStepName(step);
    image_->PutBackWhole();
  }
  const std::vector<StorePage> pages = PickPages(random, EnvNumber("TARNEL_DAMAGE_PAGES", 2));
  ASSERT_FALSE(pages.empty());
  int reported = 0;
  for (const StorePage& page : pages) {
    for (Harm harm : kHarms) {
      const std::string bytes = image_->Harmed(page.number, harm, random);
      for (int step = 0; step < kCampaignSteps; ++step) {
        SCOPED_TRACE(std::string(CampaignStepName(step)) + " on " + page.type + " page " +
                     std::to_string(page.number) + ", " + HarmName(harm));
        image_->Write(page.number, bytes);
        const ChildResult run = RunStep(step);
        ExpectWholeOrDamage(whole[static_cast<size_t>(step)], run, step);
        reported += step != kCheckStep && run.exitCode != 0;

        // The page put back: nothing else of the store was harmed.
        image_->PutBack(page.number);
        EXPECT_NO_THROW(dirclient::Db(tree_, false).CheckWhole());
        EXPECT_EQ(HalfMembers(tree_), Lines{});
        image_->PutBackWhole();
      }
    }
  }
  // Indexes that no run here reads (objects_class, vals_num) need not be
  // found by the runs; the check found every one.
  RecordProperty("runs_that_met_the_damage", reported);
}

std::vector<Campaign> Campaigns() {
  std::vector<Campaign> all;
  for (const char* tree :
       {"sqlite_schema", "meta", "sqlite_autoindex_meta_1", "objects", "sqlite_autoindex_objects_1",
        "objects_child", "objects_class", "vals", "vals_obj", "vals_norm", "vals_num", "vals_ref"})
    all.push_back({tree, kThisFormat});
  // A store upgraded from each earlier format: the tables and the indexes
  // every run reads.
  for (int format = 1; format < kThisFormat; ++format)
    for (const char* tree : {"objects", "vals", "vals_obj", "vals_ref"}) all.push_back({tree, format});
  return all;
}

std::string CampaignName(const testing::TestParamInfo<Campaign>& info) {
  return std::string(info.param.tree) + "_format" + std::to_string(info.param.format);
}

INSTANTIATE_TEST_SUITE_P(Trees, DamageCampaignTest, testing::ValuesIn(Campaigns()), CampaignName);

// The same harms to the pages of a table, each taken by rebuild
// --accept-as-is where it accepts them: then the store either reads whole
// to every program (check, export, show of every object, a test run of
// every group), or check says the tables are damaged and the option is
// refused, the file left as it is. No program ever answers with a text of
// the C++ library.
class AcceptedDamageTest : public DamageCampaignTest {
 protected:
  static bool HoldsLibraryText(const std::string& text) {
    for (const char* word : {"basic_string", "std::", "what()", "substr", "stoi", "out_of_range", "terminate"})
      if (text.find(word) != std::string::npos) return true;
    return false;
  }
  static void ExpectOwnTexts(const ChildResult& run, const std::string& what) {
    for (const Lines* lines : {&run.out, &run.err})
      for (const std::string& line : *lines) EXPECT_FALSE(HoldsLibraryText(line)) << what << ": " << line;
  }

  // Every program on the accepted store reads it whole.
  void ExpectReadWhole() {
    const ChildResult exported = Dirclient({"export", "CORP"});
    ExpectOwnTexts(exported, "export");
    ASSERT_EQ(exported.exitCode, 0) << (exported.err.empty() ? "" : exported.err[0]);
    Lines names;
    for (const std::string& line : exported.out) {
      std::string name;
      if (line.starts_with("dn: "))
        names.push_back(line.substr(4));
      else if (line.starts_with("dn:: ") && dirclient::Base64Decode(line.substr(5), name))
        names.push_back(name);
    }
    EXPECT_EQ(std::to_string(names.size()), QueryStoreFile(tree_, "SELECT count(*) FROM objects").at(0))
        << "the export left objects out";
    for (const std::string& name : names) {
      try {
        dirclient::ShowObject("CORP", name);
      } catch (const dirclient::AdminError& e) {
        ADD_FAILURE() << "show " << name << ": " << e.what();
      }
    }
    for (const char* group : {"SalesManagers.CORP", "AllManagers.CORP", "Listed.CORP", "TwoQueries.CORP",
                              "NoQuery.CORP", "BigManagers.CORP"}) {
      const ChildResult run = Run({group, "/t"});
      ExpectOwnTexts(run, group);
      EXPECT_EQ(run.exitCode, 0) << group << ": " << (run.err.empty() ? "" : run.err.back());
    }
  }
  // The page campaign's harms of page, then kBitFlips pages with one bit
  // changed each (SQLite finds most of those whole: the bit is in a row).
  static constexpr int kBitFlips = 4;
  std::vector<std::pair<std::string, std::string>> HarmsOf(const StorePage& page, std::mt19937& random) {
    std::vector<std::pair<std::string, std::string>> harms;
    for (Harm harm : kHarms) harms.emplace_back(HarmName(harm), image_->Harmed(page.number, harm, random));
    const std::string kept = ReadBytes(tree_).substr(static_cast<size_t>((page.number - 1) * kPageSize), kPageSize);
    for (int i = 0; i < kBitFlips; ++i) {
      const size_t bit = std::uniform_int_distribution<size_t>(0, kPageSize * 8 - 1)(random);
      std::string flipped = kept;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      harms.emplace_back("bit " + std::to_string(bit) + " changed", flipped);
    }
    return harms;
  }
  static constexpr size_t kPageSize = 4096;
};

TEST_P(AcceptedDamageTest, EveryAcceptedStoreReadsWholeOrCheckSaysTheTablesAreDamaged) {
  const unsigned seed = DamageSeed("accepted damage campaign on " + std::string(GetParam().tree));
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  int accepted = 0;
  int readWhole = 0;
  for (const StorePage& page : PickPages(random, EnvNumber("TARNEL_DAMAGE_PAGES", 2))) {
    for (const auto& [harm, bytes] : HarmsOf(page, random)) {
      SCOPED_TRACE(page.type + " page " + std::to_string(page.number) + ", " + harm);
      image_->Write(page.number, bytes);
      const std::string harmed = ReadBytes(tree_);
      const ChildResult taken = Dirclient({"rebuild", "--accept-as-is", "CORP"});
      ExpectOwnTexts(taken, "rebuild --accept-as-is");
      if (taken.exitCode != 0) {
        EXPECT_TRUE(ReadBytes(tree_) == harmed) << "a refused rebuild changed the store";
      } else {
        ++accepted;
        const ChildResult check = Dirclient({"check", "CORP"});
        ExpectOwnTexts(check, "check");
        if (check.exitCode == 0) {
          ++readWhole;
          ExpectReadWhole();
        } else {
          ASSERT_FALSE(check.out.empty());
          EXPECT_TRUE(check.out.back().starts_with("Next: the tables are damaged: restore from an export"))
              << check.out.back();
          const std::string rebuilt = ReadBytes(tree_);
          const ChildResult again = Dirclient({"rebuild", "--accept-as-is", "CORP"});
          ExpectOwnTexts(again, "rebuild --accept-as-is again");
          EXPECT_EQ(again.exitCode, 1);
          EXPECT_TRUE(ReadBytes(tree_) == rebuilt) << "a refused rebuild changed the store";
        }
      }
      image_->PutBackWhole();
    }
  }
  RecordProperty("stores_accepted", accepted);
  RecordProperty("stores_read_whole", readWhole);
}

INSTANTIATE_TEST_SUITE_P(Tables, AcceptedDamageTest,
                         testing::Values(Campaign{"vals", kThisFormat}, Campaign{"objects", kThisFormat},
                                         Campaign{"meta", kThisFormat}),
                         CampaignName);

}  // namespace
