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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/BigUnit.h"
#include "tests/e2e/TarnelcFixture.h"
#include "tests/support/BootTime.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoreFile.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr int64_t kLogHeader = 32;
constexpr int64_t kFrameHeader = 24;

// The log index's header: two equal copies of 48 bytes, in the machine's
// own byte order, summed over their first 40 bytes.
constexpr size_t kIndexHeader = 48;
constexpr size_t kIndexSumAt = 40;
constexpr size_t kIndexMaxFrameAt = 16;  // the last frame of the last published commit
constexpr size_t kIndexPagesAt = 20;     // the store's size in pages after it
constexpr size_t kIndexFrameSumAt = 24;  // that frame's sum

uint32_t Native4(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

uint32_t BigEndian4(const std::string& bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void PutNative4(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// The last frame of the last commit that the index names; 0 when its two
// copies differ (a writer stopped while it published a commit).
int64_t PublishedEnd(const std::string& index) {
  if (index.size() < 2 * kIndexHeader ||
      index.compare(0, kIndexHeader, index, kIndexHeader, kIndexHeader) != 0)
    return 0;
  return Native4(index, kIndexMaxFrameAt);
}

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
  // least a few commits, the last of them published in the index; the whole
  // run's store put back for every try. (A kill between a commit's write and
  // its publication is rare; the unpublished commit has a test of its own.)
  // The kill comes within the run as long as the last one took: a run that
  // ends before it says how long runs take now, one killed before its
  // commits that they take longer, as on a busy machine.
  void KillASync(std::mt19937& random) {
    const std::string whole = ReadBytes(tree_);
    auto start = Clock::now();
    ASSERT_EQ(Run({"BigManagers.CORP", "/v"}).exitCode, 0);
    int64_t took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    for (int attempt = 0; attempt < 40; ++attempt) {
      RemoveStore();
      WriteWhole(tree_, whole);
      ChildOptions kill;
      kill.killAfter = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(took * 3 / 10, took * 9 / 10)(random));
      start = Clock::now();
      if (!Run({"BigManagers.CORP", "/v"}, kill).killed) {
        took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        continue;
      }
      const std::vector<int64_t> commits = CommitFrames(ReadBytes(LogPath()));
      if (commits.size() < 6) took = took * 5 / 4;
      if (commits.size() >= 6 && PublishedEnd(ReadBytes(IndexPath())) == commits.back()) {
        killed_ = {ReadBytes(tree_), ReadBytes(LogPath()), ReadBytes(IndexPath())};
        return;
      }
    }
    FAIL() << "no kill left a log of six commits";
  }

  // The killed store's index as if its writer had been stopped after it
  // wrote the commit that follows the one ending at frame, before it
  // published that commit.
  void PublishOnlyUpTo(int64_t frame) {
    std::string& index = killed_.index;
    const std::string header = killed_.log.substr(static_cast<size_t>(FrameAt(frame)), kFrameHeader);
    PutNative4(index, kIndexMaxFrameAt, static_cast<uint32_t>(frame));
    PutNative4(index, kIndexPagesAt, BigEndian4(header, 4));
    PutNative4(index, kIndexFrameSumAt, BigEndian4(header, 16));
    PutNative4(index, kIndexFrameSumAt + 4, BigEndian4(header, 20));
    uint32_t sum[2] = {0, 0};
    for (size_t i = 0; i < kIndexSumAt; i += 8) {
      sum[0] += Native4(index, i) + sum[1];
      sum[1] += Native4(index, i + 4) + sum[0];
    }
    PutNative4(index, kIndexSumAt, sum[0]);
    PutNative4(index, kIndexSumAt + 4, sum[1]);
    index.replace(kIndexHeader, kIndexHeader, index, 0, kIndexHeader);
  }

  // The seed of the test's picks, printed and traced for the rest of the
  // test, and a Sync killed with picks of it.
  std::mt19937 KillASyncWithSeed(const std::string& what) {
    const unsigned seed = DamageSeed(what);
    seedTrace_.emplace(__FILE__, __LINE__, "TARNEL_DAMAGE_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    KillASync(random);
    return random;
  }

  // Inverts 8 bytes of the killed store's log, in the log file.
  void InvertInLog(int64_t at) {
    std::string bytes = killed_.log.substr(static_cast<size_t>(at), 8);
    for (char& c : bytes) c = static_cast<char>(~c);
    WriteBytes(LogPath(), at, bytes);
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

  // Every step, each on the killed store put back anew; each ends well.
  std::vector<ChildResult> RunEveryStepOnTheKilledStore() {
    std::vector<ChildResult> results;
    for (int step = 0; step < kCampaignSteps; ++step) {
      PutBackKilled();
      results.push_back(RunStep(step));
      EXPECT_EQ(results.back().exitCode, 0) << CampaignStepName(step);
    }
    return results;
  }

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
  std::optional<testing::ScopedTrace> seedTrace_;
};

enum class FramePart { kPage, kHeader };
enum class FrameHarm { kInverted, kZeroed, kOtherFrames };

const char* PartName(FramePart p) { return p == FramePart::kPage ? "page" : "header"; }
const char* FrameHarmName(FrameHarm h) {
  return h == FrameHarm::kInverted ? "8 bytes inverted" : h == FrameHarm::kZeroed ? "zeroed" : "another frame's";
}

// A case's name: "<step> on frame <frame> of <last>, its <part> <harm>".
std::string OnFrame(const char* step, int64_t frame, int64_t last, FramePart part, const char* harm) {
  return std::string(step) + " on frame " + std::to_string(frame) + " of " + std::to_string(last) + ", its " +
         PartName(part) + " " + harm;
}

TEST_F(LogDamageCampaignTest, EveryRunGivesTheWholeOutputOrReportsTheDamage) {
  std::mt19937 random = KillASyncWithSeed("log damage campaign");
  if (HasFatalFailure()) return;

  const std::vector<ChildResult> whole = RunEveryStepOnTheKilledStore();
  if (HasFailure()) return;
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
          SCOPED_TRACE(OnFrame(CampaignStepName(step), frame, commits.back(), part, FrameHarmName(harm)));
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

// The log's header: every bit of its 32 bytes flipped, and each byte
// inverted, with the index the killed Sync left and without it. SQLite
// ignores a log whose header fails its own sum, and with it every commit.
// Each harm meets one of the runs in turn (every run opens the store the
// same way), and the check every harm. The sanitizers make every run
// several times slower: there every seventh harm is tried (the check's own
// test in the client tests takes every one in process).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kHeaderHarmStride = 7;
#else
constexpr int kHeaderHarmStride = 1;
#endif

TEST_F(LogDamageCampaignTest, AHarmedHeaderGivesTheWholeOutputOrReportsTheDamage) {
  KillASyncWithSeed("log header campaign");
  if (HasFatalFailure()) return;
  const std::vector<ChildResult> whole = RunEveryStepOnTheKilledStore();
  if (HasFailure()) return;
  ASSERT_GE(CommitFrames(killed_.log).size(), 3u);
  const KilledStore withIndex = killed_;
  int turn = 0;
  for (const bool index : {true, false}) {
    killed_ = withIndex;
    if (!index) killed_.index.clear();
    for (int64_t at = 0; at < kLogHeader; ++at) {
      for (int harm = 0; harm <= 8; ++harm) {  // bits 0 to 7, then the byte inverted
        std::string byte = killed_.log.substr(static_cast<size_t>(at), 1);
        byte[0] = static_cast<char>(harm < 8 ? byte[0] ^ (1 << harm) : ~byte[0]);
        const int tried = turn++;
        if (tried % kHeaderHarmStride != 0) continue;
        const int run = tried / kHeaderHarmStride % (kCampaignSteps - 1);
        for (const int step : {run, static_cast<int>(kCheckStep)}) {
          SCOPED_TRACE(std::string(CampaignStepName(step)) + " on header byte " + std::to_string(at) +
                       (harm < 8 ? ", bit " + std::to_string(harm) : ", inverted") +
                       (index ? ", with the index" : ", without the index"));
          PutBackKilled();
          WriteBytes(LogPath(), at, byte);
          ExpectWholeOrDamage(whole[static_cast<size_t>(step)], RunStep(step), step);
        }
      }
    }
  }
}

TEST_F(LogDamageCampaignTest, ATornTailOpensAsSQLiteRecoversIt) {
  std::mt19937 random = KillASyncWithSeed("torn log tail");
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

bool ChangesMembers(const ChildResult& run) {
  for (const std::string& line : run.out)
    if (line.starts_with("   Add") || line.starts_with("   Rem")) return true;
  return false;
}

// A commit does not sync the log: a power loss may lose a frame (zeros, or
// the frame of the log's previous generation that was there) while later
// commits reached the disk. Written before the system started, the log
// opens at the last whole commit before that frame: every program reads it,
// check says what the recovery drops, and the next Sync makes the group
// converge. Written in this boot, the same log is damage.
TEST_F(LogDamageCampaignTest, AFrameLostInAPowerLossOpensAtTheLastWholeCommitBeforeIt) {
  ASSERT_GT(BootTime(), 0);
  std::mt19937 random = KillASyncWithSeed("power loss");
  if (HasFatalFailure()) return;
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  const size_t kept = std::uniform_int_distribution<size_t>(1, commits.size() - 2)(random);
  const int64_t frame = std::uniform_int_distribution<int64_t>(commits[kept - 1] + 1, commits[kept])(random);
  for (const bool zeros : {true, false}) {
    std::string bytes = killed_.log.substr(static_cast<size_t>(FrameAt(frame)), static_cast<size_t>(FrameSize()));
    if (zeros)
      bytes.assign(bytes.size(), '\0');
    else
      bytes[8] = static_cast<char>(bytes[8] - 1);  // the first salt, as the generation before had it
    SCOPED_TRACE("frame " + std::to_string(frame) + " of " + std::to_string(commits.back()) +
                 (zeros ? " zeros" : " of the previous generation"));
    const auto lose = [&](bool beforeBoot) {
      PutBackKilled();
      WriteBytes(LogPath(), FrameAt(frame), bytes);
      if (!beforeBoot) return;
      ChangedBeforeBoot(LogPath());
      ChangedBeforeBoot(IndexPath());
    };
    lose(false);
    EXPECT_EQ(RunStep(kCheckStep).exitCode, 1) << "written in this boot, the lost frame is damage";

    lose(true);
    const ChildResult check = RunStep(kCheckStep);
    EXPECT_EQ(check.exitCode, 0) << (check.err.empty() ? "" : check.err.back());
    // A commit frame lost as zeros is no commit the recovery can count.
    const size_t lostCommits = commits.size() - kept - (zeros && frame == commits[kept] ? 1 : 0);
    const std::string dropped = "drops " + std::to_string(lostCommits) +
                                (lostCommits == 1 ? " committed transaction (" : " committed transactions (") +
                                std::to_string(commits.back() - commits[kept - 1]) + " frames) after it.";
    ASSERT_FALSE(check.out.empty());
    EXPECT_TRUE(check.out[0].ends_with(dropped)) << check.out[0];
    for (int step = 1; step < kCheckStep; ++step) {
      lose(true);
      const ChildResult look = RunStep(step);
      EXPECT_EQ(look.exitCode, 0) << CampaignStepName(step) << ": " << (look.err.empty() ? "" : look.err.back());
    }
    lose(true);
    EXPECT_EQ(RunStep(0).exitCode, 0);
    const ChildResult again = RunStep(0);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_FALSE(ChangesMembers(again)) << "the Sync after the power loss left the group out of step";
    EXPECT_EQ(RunStep(kCheckStep).exitCode, 0);
    EXPECT_EQ(HalfMembers(tree_), Lines{});
  }
}

// A writer killed after it wrote its commit's frames and before it published
// the commit in the index was never told that the commit holds. Its commit
// frame damaged is a tail that a crash may leave: SQLite's recovery ends the
// log before the commit, the store as a kill a moment sooner left it. An
// earlier frame of that commit damaged, while its commit frame holds, is
// damage as anywhere else. Undamaged, the commit is recovered whole.
TEST_F(LogDamageCampaignTest, ADamagedCommitNotYetPublishedOpensAsAKillBeforeItLeftTheStore) {
  std::mt19937 random = KillASyncWithSeed("damaged unpublished commit");
  if (HasFatalFailure()) return;
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  const int64_t published = commits[commits.size() - 2];
  const std::vector<ChildResult> whole = RunEveryStepOnTheKilledStore();
  PublishOnlyUpTo(published);
  const KilledStore unpublished = killed_;
  killed_.log.resize(static_cast<size_t>(FrameAt(published + 1)));
  const std::vector<ChildResult> before = RunEveryStepOnTheKilledStore();
  if (HasFailure()) return;
  ASSERT_NE(before[kExportStep].out, whole[kExportStep].out)
      << "the last commit changed nothing the export shows";
  {  // the published commit's frame damaged is damage: the index names it
    PutBackKilled();
    InvertInLog(FrameAt(published) + kFrameHeader);
    EXPECT_EQ(RunStep(kCheckStep).exitCode, 1) << "the index written for the test was not taken";
  }
  killed_ = unpublished;
  const std::vector<ChildResult> recovered = RunEveryStepOnTheKilledStore();
  for (int step = 0; step < kCampaignSteps; ++step)
    EXPECT_EQ(recovered[static_cast<size_t>(step)].out, whole[static_cast<size_t>(step)].out)
        << CampaignStepName(step) << " on the undamaged log";
  std::vector<int64_t> frames = {commits.back()};
  if (commits.back() > published + 1)
    frames.push_back(std::uniform_int_distribution<int64_t>(published + 1, commits.back() - 1)(random));
  for (int64_t frame : frames) {
    for (FramePart part : {FramePart::kPage, FramePart::kHeader}) {
      for (int step = 0; step < kCampaignSteps; ++step) {
        SCOPED_TRACE(OnFrame(CampaignStepName(step), frame, commits.back(), part, "inverted"));
        PutBackKilled();
        InvertInLog(FrameAt(frame) + (part == FramePart::kPage ? kFrameHeader : 0));
        const ChildResult run = RunStep(step);
        if (frame != commits.back()) {
          ExpectWholeOrDamage(before[static_cast<size_t>(step)], run, step);
          continue;
        }
        EXPECT_EQ(run.exitCode, 0) << (run.err.empty() ? "" : run.err.back());
        EXPECT_EQ(run.out, before[static_cast<size_t>(step)].out);
      }
    }
  }
  EXPECT_EQ(HalfMembers(tree_), Lines{});
}

// The way back from damage in the log is the administrator's: check says
// what SQLite's recovery would drop, a plain rebuild refuses and changes
// nothing, and the option takes the store as SQLite recovers it.
TEST_F(LogDamageCampaignTest, IsTakenAsSQLiteRecoversItOnlyByTheRebuildsOption) {
  KillASyncWithSeed("log damage taken as it stands");
  if (HasFatalFailure()) return;
  const std::vector<int64_t> commits = CommitFrames(killed_.log);
  const size_t kept = commits.size() / 2;  // commits before the harmed frame
  PutBackKilled();
  InvertInLog(FrameAt(commits[kept]) + kFrameHeader);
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
