// The tree of the damage and upgrade tests: the unit Big beside the small
// tree CORP, in a store file of its own that no program holds open.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/TarnelcFixture.h"

/// Users in the unit Big of BigUnitLdif.
constexpr int kBigUsers = 1500;

/// The header byte of a store file that counts the bytes kept at the end
/// of each page: 8 where they hold the checksums, 0 in earlier formats.
constexpr int kReserveByte = 20;

/// The unit Big: kBigUsers users, every other one a manager, and the group
/// BigManagers (Sync, the managers of Big) whose members are every fourth
/// user and the one after it: a run keeps, removes and adds a quarter each.
std::string BigUnitLdif();

/// Tree CORP with the unit Big, all of its store in its file.
class BigUnitTest : public TarnelcTest {
 protected:
  void SetUp() override;
  /// Runs the built dirclient with args.
  ChildResult Dirclient(const std::vector<std::string>& args);

  /// The runs of the damage campaigns, each on the store as it is now: a
  /// Sync run, a test run, a run over groupFile, an export, and last the
  /// check of the whole store, which reads every page.
  static constexpr int kCampaignSteps = 5;
  static constexpr int kExportStep = 3;
  static constexpr int kCheckStep = 4;
  ChildResult RunCampaignStep(int step, const std::string& groupFile);
  static const char* CampaignStepName(int step);
  /// The seed of a campaign's random picks: TARNEL_DAMAGE_SEED when set (to
  /// repeat a campaign), else a fresh one; printed after what, and recorded.
  unsigned DamageSeed(const std::string& what);

  std::string tree_;  // the store file
  std::string bin_;   // the built programs' folder
};
