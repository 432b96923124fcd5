// Tarnel on a tree store with one page damaged the ways disks, crashes and
// misdirected writes damage files (bytes inverted, the page zeroed, another
// page's bytes over it), every page of the file in turn. Each step of the
// user's way (start-up, group choice, Execute, Update group) either does what
// it does on the whole store or shows the damage, and what comes after it is
// not steered by what it read: Execute shows no wrong member list, and Update
// group leaves every member whole on all three sides once the page is put back.
//
// The harms are picked with a seed that the test prints; TARNEL_DAMAGE_SEED repeats them.
#include <gmock/gmock.h>

#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "desktop/MemberList.h"
#include "platform/client/DirClient.h"
#include "platform/client/Sql.h"
#include "tests/desktop/MainWindowFixture.h"
#include "tests/support/StoreFile.h"

using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Key;
using testing::SizeIs;
using testing::StartsWith;

namespace {

const char* const kTeam = "Team.STAFF.CORP";
const char* const kStaff[] = {"ann", "ben", "cas", "dan", "eva", "fay"};

// Enough objects beside the group's that the tables and the values' indexes
// span interior and leaf pages, most of which Execute and Update never read.
std::string WithBulkUnit(const std::string& ldif) {
  std::string out = ldif + "\ndn: ou=BULK,o=CORP\nobjectClass: organizationalUnit\nou: BULK\n";
  for (int i = 0; i < 150; ++i) {
    const std::string cn = "b" + std::to_string(1000 + i);
    out += "\ndn: cn=" + cn + ",ou=BULK,o=CORP\nobjectClass: inetOrgPerson\ncn: " + cn + "\nsn: Bulk " + cn +
           "\ntitle: " + (i % 2 ? "Manager" : "Clerk") + "\ndescription: one of the bulk users\n";
  }
  return out;
}

// Where on the user's way the damage showed.
enum class Met { kStartUp, kGroupChoice, kExecute, kUpdate, kNowhere };
const char* const kMetNames[] = {"start-up", "group choice", "Execute", "Update group", "nowhere"};

using MemberRows = std::vector<std::pair<std::string, int>>;  // text, marker

}  // namespace

class DamagedStoreTest : public MainWindowTest {
 protected:
  void SeedTree() override {
    ImportTree("CORP", WithBulkUnit(kGroupLdif));
    LoginAs("CORP", "admin.CORP", "test-password");
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    EndProgram();  // all of the store in its file
    path_ = ClientHome() + "/corp.tree";
    image_ = std::make_unique<StoreImage>(path_);

    // The way on the whole store.
    Restart();
    ChooseGroup(kTeam);
    loaded_ = Members();
    form->BitBtn1Click();
    whole_ = Members();
    before_ = Sides();
    form->BitBtn2Click();
    after_ = Sides();
    ASSERT_THAT(messages.events, IsEmpty()) << messages.Dump();
    ASSERT_NE(before_, after_);
    EndProgram();
    halves_ = HalfMembers(path_);  // a workstation group's members have no equivalence
    image_->PutBackWhole();
  }

  void Restart() {
    messages.events.clear();
    StartProgram();
    form = program->Form1.get();
  }

  MemberRows Members() {
    MemberRows rows;
    auto* clb = Child<QListWidget>("clb");
    for (int i = 0; i < clb->count(); ++i)
      rows.emplace_back(clb->item(i)->text().toStdString(), clb->item(i)->data(kMarkerRole).toInt());
    return rows;
  }

  /// Each user of STAFF with the sides of Team's membership it has.
  std::vector<std::string> Sides() {
    const std::vector<std::string> members = Values(kTeam, "Member");
    std::vector<std::string> sides;
    for (const char* user : kStaff) {
      const std::string name = std::string(user) + ".STAFF.CORP";
      auto has = [](const std::vector<std::string>& values, const std::string& v) {
        return std::find(values.begin(), values.end(), v) != values.end();
      };
      sides.push_back(name + ":" + (has(members, name) ? " Member" : "") +
                      (has(Values(name, "Group Membership"), kTeam) ? " Group Membership" : "") +
                      (has(Values(name, "Security Equals"), kTeam) ? " Security Equals" : ""));
    }
    return sides;
  }

  /// Each error shown is the damaged-store error with the store's line.
  void ExpectDamageShown() {
    EXPECT_THAT(messages.Texts("error"),
                AllOf(SizeIs(1), Each(StartsWith("Netware error -704 (0xFFFFFD40)\nthe store " + path_ +
                                                 " is damaged: "))))
        << messages.Dump();
    EXPECT_THAT(messages.Texts("message"), IsEmpty()) << messages.Dump();
  }

  /// The user's way on the store as it is now: start-up, Team chosen, Execute
  /// and Update group, up to the first step that shows the damage.
  Met Walk() {
    Restart();
    if (!messages.events.empty()) return Met::kStartUp;
    ChooseGroup(kTeam);
    if (!messages.events.empty() || Text("Edit1") != kTeam) return Met::kGroupChoice;
    EXPECT_EQ(Members(), loaded_);
    form->BitBtn1Click();
    if (!messages.events.empty()) {
      // No wrong member list: the group's members as loaded, or none.
      const MemberRows shown = Members();
      if (!shown.empty()) {
        EXPECT_EQ(shown, loaded_);
      }
      // Whatever Update group is left to do changes nothing.
      Child<QPushButton>("BitBtn2")->click();
      return Met::kExecute;
    }
    EXPECT_EQ(Members(), whole_);
    form->BitBtn2Click();
    return messages.events.empty() ? Met::kNowhere : Met::kUpdate;
  }

  /// After Update group met the damage: every user as before or as after,
  /// and the users changed come first in the list's order.
  void ExpectMembersWhole(const std::vector<std::string>& sides) {
    bool unchangedSeen = false;
    for (size_t i = 0; i < sides.size(); ++i) {
      if (before_[i] == after_[i]) {
        EXPECT_EQ(sides[i], before_[i]);
      } else if (sides[i] == after_[i]) {
        EXPECT_FALSE(unchangedSeen) << sides[i] << ": changed after a user left unchanged";
      } else {
        EXPECT_EQ(sides[i], before_[i]);
        unchangedSeen = true;
      }
    }
  }

  std::string path_;
  std::unique_ptr<StoreImage> image_;
  MemberRows loaded_;
  MemberRows whole_;
  std::vector<std::string> before_;
  std::vector<std::string> after_;
  StoreRows halves_;
};

TEST_F(DamagedStoreTest, EachStepDoesItsWholeWorkOrShowsTheDamageAndLeavesEveryMemberWhole) {
  const char* seedText = std::getenv("TARNEL_DAMAGE_SEED");
  const auto seed =
      static_cast<unsigned>(seedText && *seedText ? std::atoi(seedText) : std::random_device{}());
  std::cout << "damaged store in Tarnel: TARNEL_DAMAGE_SEED=" << seed << "\n";
  RecordProperty("TARNEL_DAMAGE_SEED", std::to_string(seed));
  SCOPED_TRACE("TARNEL_DAMAGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  std::map<std::string, int> met;
  for (int64_t page = 1; page <= image_->PageCount(); ++page) {
    const std::string btree = image_->BtreeOf(page);
    for (Harm harm : kHarms) {
      SCOPED_TRACE("page " + std::to_string(page) + " of " + btree + ", " + HarmName(harm));
      image_->Write(page, image_->Harmed(page, harm, random));
      const Met where = Walk();
      ++met[std::string(kMetNames[static_cast<int>(where)]) + " met " + btree];
      if (where != Met::kNowhere) ExpectDamageShown();
      EndProgram();

      // The page put back: the store is whole, and only Update group changed it.
      image_->PutBack(page);
      EXPECT_NO_THROW(dirclient::Db(path_, false).CheckWhole());
      EXPECT_EQ(HalfMembers(path_), halves_);
      Restart();
      const std::vector<std::string> sides = Sides();
      if (where == Met::kUpdate)
        ExpectMembersWhole(sides);
      else
        EXPECT_EQ(sides, where == Met::kNowhere ? after_ : before_);
      EndProgram();
      image_->PutBackWhole();
    }
  }
  for (const auto& [what, count] : met) std::cout << "  " << what << ": " << count << "\n";
  // The damage reached the steps this test is about: Execute's reads, and
  // Update group's writes on pages Execute does not read.
  EXPECT_THAT(met, Contains(Key(HasSubstr("Execute met vals_norm"))));
  EXPECT_THAT(met, Contains(Key(HasSubstr("Update group met vals_ref"))));
}
