// Damage in the write-ahead log that a killed run left: committed frames,
// picked at random (the first, one in the middle, the last commit's), their
// page or their header inverted in part, zeroed, or overwritten by another
// frame's. The next program recovers the log; every run then either gives
// the undamaged store's output exactly or reports the damage with exit code
// 1, never an earlier state of the store with exit code 0. A log whose tail
// was cut short, as a crash leaves it, opens as SQLite recovers it.
//
// The frames and harms are picked with a seed that the test prints;
// TARNEL_DAMAGE_SEED repeats a campaign.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoreFile.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr int64_t kLogHeader = 32;
constexpr int64_t kFrameHeader = 24;

// The store's three files as a kill left them.
struct KilledStore {
  std::string tree, log, index;
};

class LogDamageCampaignTest : public BigUnitTest {
 protected:
  void SetUp() override {
    BigUnitTest::SetUp();
    if (HasFatalFailure()) return;
    groupFile_ = WriteWorkFile("groups.txt", "SalesManagers.CORP\nBigManagers.CORP\nAllManagers.CORP\n");
  }

  std::string LogPath() const { return tree_ + "-wal"; }
  std::string IndexPath() const { return tree_ + "-shm"; }

  // A Sync killed in the middle of its changes, so that its log holds at
  // least a few commits; the whole run's store put back for every try.
  void KillASync(std::mt19937& random) {
    const std::string whole = ReadBytes(tree_);
    const auto start = Clock::now();
    ASSERT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    for (int attempt = 0; attempt < 20; ++attempt) {
      RemoveStore();
      WriteWhole(tree_, whole);
      ChildOptions kill;
      kill.killAfter = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(took.count() * 3 / 10, took.count() * 9 / 10)(random));
      if (!Run({"BigManagers.CORP", "/v"}, kill).killed) continue;
      if (CommitFrames(ReadBytes(LogPath())).size() >= 6) {
        killed_ = {ReadBytes(tree_), ReadBytes(LogPath()), ReadBytes(IndexPath())};
        return;
      }
    }
    FAIL() << "no kill left a log of six commits";
  }

  void RemoveStore() {
    for (const std::string& path : {tree_, LogPath(), IndexPath()}) fs::remove(path);
  }

  static void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // The killed store's files as they were, written anew (as a program that
  // was killed a moment ago left them).
  void PutBackKilled() {
    RemoveStore();
    WriteWhole(tree_, killed_.tree);
    WriteWhole(LogPath(), killed_.log);
    if (!killed_.index.empty()) WriteWhole(IndexPath(), killed_.index);
  }

  int64_t PageSize() const { return 4096; }
  int64_t FrameSize() const { return PageSize() + kFrameHeader; }
  int64_t FrameAt(int64_t frame) const { return kLogHeader + (frame - 1) * FrameSize(); }

  std::vector<int64_t> CommitFrames(const std::string& log) const {
    std::vector<int64_t> commits;
    for (int64_t f = 1; FrameAt(f) + FrameSize() <= static_cast<int64_t>(log.size()); ++f) {
      const char* h = log.data() + FrameAt(f);
      if (h[4] | h[5] | h[6] | h[7]) commits.push_back(f);
    }
    return commits;
  }

  ChildResult RunStep(int step) { return RunCampaignStep(step, groupFile_); }

  // The whole output, or the damage reported when the store is opened.
  void ExpectWholeOrDamage(const ChildResult& whole, const ChildResult& run, int step) {
    if (run.exitCode == 0) {
      EXPECT_NE(step, kCheckStep) << "the check missed the damage";
      EXPECT_EQ(run.out, whole.out) << "an earlier state of the store, read as if whole";
      EXPECT_EQ(run.err, whole.err);
      return;
    }
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.err.empty());
    const std::string damaged = "the store " + tree_ + " is damaged: ";
    bool named = false;
    for (const std::string& line : run.err) named = named || line.find(damaged) != std::string::npos;
    EXPECT_TRUE(named) << run.err.back();
    if (step == kCheckStep) {  // it says what it found and ends with the next step
      ASSERT_FALSE(run.out.empty());
      EXPECT_TRUE(run.out.back().starts_with("Next: ")) << run.out.back();
      return;
    }
    ASSERT_LE(run.out.size(), whole.out.size());
    EXPECT_EQ(run.out, Lines(whole.out.begin(), whole.out.begin() + static_cast<ptrdiff_t>(run.out.size())));
  }

  std::string groupFile_;
  KilledStore killed_;
};

enum class FramePart { kPage, kHeader };
enum class FrameHarm { kInverted, kZeroed, kOtherFrames };

const char* PartName(FramePart p) { return p == FramePart::kPage ? "page" : "header"; }
const char* FrameHarmName(FrameHarm h) {
  return h == FrameHarm::kInverted ? "8 bytes inverted" : h == FrameHarm::kZeroed ? "zeroed" : "another frame's";
}

TEST_F(LogDamageCampaignTest, EveryRunGivesTheWholeOutputOrReportsTheDamage) {
  const unsigned seed = DamageSeed("log damage campaign");
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  KillASync(random);
  if (HasFatalFailure()) return;

  std::vector<ChildResult> whole;
  for (int step = 0; step < kCampaignSteps; ++step) {
    PutBackKilled();
    whole.push_back(RunStep(step));
    ASSERT_EQ(whole.back().exitCode, 0) << CampaignStepName(step);
  }
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  const int64_t middle = std::uniform_int_distribution<int64_t>(commits[commits.size() / 2 - 1] + 1,
                                                                commits[commits.size() / 2])(random);
  const int64_t frames[] = {1, middle, commits.back()};
  for (int64_t frame : frames) {
    for (FramePart part : {FramePart::kPage, FramePart::kHeader}) {
      const int64_t at = FrameAt(frame) + (part == FramePart::kPage ? kFrameHeader : 0);
      const int64_t size = part == FramePart::kPage ? PageSize() : kFrameHeader;
      for (FrameHarm harm : {FrameHarm::kInverted, FrameHarm::kZeroed, FrameHarm::kOtherFrames}) {
        std::string bytes = killed_.log.substr(static_cast<size_t>(at), static_cast<size_t>(size));
        if (harm == FrameHarm::kInverted) {
          const size_t from = std::uniform_int_distribution<size_t>(0, bytes.size() - 8)(random);
          for (size_t i = from; i < from + 8; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        } else if (harm == FrameHarm::kZeroed) {
          bytes.assign(bytes.size(), '\0');
        } else {
          int64_t other = frame;
          while (other == frame) other = std::uniform_int_distribution<int64_t>(1, commits.back())(random);
          const int64_t otherAt = at - FrameAt(frame) + FrameAt(other);
          bytes = killed_.log.substr(static_cast<size_t>(otherAt), static_cast<size_t>(size));
        }
        for (int step = 0; step < kCampaignSteps; ++step) {
          SCOPED_TRACE(std::string(CampaignStepName(step)) + " on frame " + std::to_string(frame) + " of " +
                       std::to_string(commits.back()) + ", its " + PartName(part) + " " + FrameHarmName(harm));
          PutBackKilled();
          WriteBytes(LogPath(), at, bytes);
          ExpectWholeOrDamage(whole[static_cast<size_t>(step)], RunStep(step), step);
        }
      }
    }
  }
  // Undamaged, the killed run's store recovers whole.
  PutBackKilled();
  EXPECT_EQ(RunStep(kCheckStep).exitCode, 0);
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

TEST_F(LogDamageCampaignTest, ATornTailOpensAsSQLiteRecoversIt) {
  const unsigned seed = DamageSeed("torn log tail");
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  KillASync(random);
  if (HasFatalFailure()) return;
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  for (int round = 0; round < 4; ++round) {
    // Within the last three commits' frames, the index left or not.
    const int64_t from = FrameAt(commits[commits.size() - 4] + 1);
    const int64_t to = static_cast<int64_t>(killed_.log.size()) - 1;
    const int64_t cut = std::uniform_int_distribution<int64_t>(from, to)(random);
    const bool withIndex = round % 2 == 0;
    SCOPED_TRACE("cut at " + std::to_string(cut) + (withIndex ? ", with the index" : ", without the index"));
    PutBackKilled();
    if (!withIndex) fs::remove(IndexPath());
    fs::resize_file(LogPath(), static_cast<uintmax_t>(cut));
    const ChildResult check = RunStep(kCheckStep);
    EXPECT_EQ(check.exitCode, 0) << (check.err.empty() ? "" : check.err.back());
    EXPECT_EQ(RunStep(1).exitCode, 0);
    EXPECT_EQ(HalfMembers(tree_), Lines{});
  }
}

// The way back from damage in the log is the administrator's: check says
// what SQLite's recovery would drop, a plain rebuild refuses and changes
// nothing, and the option takes the store as SQLite recovers it.
TEST_F(LogDamageCampaignTest, IsTakenAsSQLiteRecoversItOnlyByTheRebuildsOption) {
  const unsigned seed = DamageSeed("log damage taken as it stands");
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  KillASync(random);
  if (HasFatalFailure()) return;
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  const size_t kept = commits.size() / 2;  // commits before the harmed frame
  PutBackKilled();
  std::string page = killed_.log.substr(static_cast<size_t>(FrameAt(commits[kept]) + kFrameHeader), 8);
  for (char& c : page) c = static_cast<char>(~c);
  WriteBytes(LogPath(), FrameAt(commits[kept]) + kFrameHeader, page);
  const std::string tree = ReadBytes(tree_);
  const std::string log = ReadBytes(LogPath());

  const ChildResult check = Dirclient({"check", "CORP"});
  EXPECT_EQ(check.exitCode, 1);
  const std::string dropped = std::to_string(commits.size() - kept) + " committed transactions (" +
                              std::to_string(commits.back() - commits[kept - 1]) + " frames)";
  ASSERT_FALSE(check.out.empty());
  EXPECT_NE(check.out[0].find("The write-ahead log is damaged: " + dropped), std::string::npos) << check.out[0];
  const ChildResult refused = Dirclient({"rebuild", "CORP"});
  EXPECT_EQ(refused.exitCode, 1);
  ASSERT_FALSE(refused.err.empty());
  EXPECT_NE(refused.err[0].find("--accept-as-is"), std::string::npos) << refused.err[0];
  EXPECT_EQ(ReadBytes(tree_), tree);
  EXPECT_EQ(ReadBytes(LogPath()), log);

  const ChildResult accepted = Dirclient({"rebuild", "--accept-as-is", "CORP"});
  EXPECT_EQ(accepted.exitCode, 0) << (accepted.err.empty() ? "" : accepted.err[0]);
  EXPECT_EQ(accepted.out.back(), "Dropped " + dropped + " of the damaged write-ahead log.");
  EXPECT_EQ(Dirclient({"check", "CORP"}).exitCode, 0);
  EXPECT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

}  // namespace
