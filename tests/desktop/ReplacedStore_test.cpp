// A tree's store file removed, or replaced by another file, while Tarnel has
// it open: what a save writes would go into a file nobody opens again, so
// every save (the query editor's, the Exclude and Static lists', Update
// group) reports the store's failure and nothing is saved or shown as saved.
#include <gmock/gmock.h>

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "directory/NWBase.h"
#include "platform/client/DirClient.h"
#include "platform/client/DirErrors.h"
#include "tests/desktop/MainWindowFixture.h"

namespace fs = std::filesystem;

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

const char* const kTeam = "Team.STAFF.CORP";

enum class Swap { kUntouched, kRemoved, kReplaced };
enum class Save { kQuery, kExcludes, kIncludes, kUpdateGroup };

const char* const kSwapNames[] = {"Untouched", "Removed", "Replaced"};

struct SaveCase {
  const char* label;
  Save save;
  const char* button;
  const char* attr;     // the value of Team it writes
  const char* written;  // the value it writes there
};

// Update group writes Member first: its first change, ben added, is what is looked for.
const SaveCase kSaves[] = {
    {"Query", Save::kQuery, "BitBtn3", "L", "q:ldap:///ou=staff.o=corp??sub?(cn=ann)"},
    {"Excludes", Save::kExcludes, "BitBtn8", "See Also", "ben.STAFF.CORP"},
    {"Includes", Save::kIncludes, "BitBtn12", "Owner", "ben.STAFF.CORP"},
    {"UpdateGroup", Save::kUpdateGroup, "BitBtn2", "Member", "ben.STAFF.CORP"},
};

}  // namespace

/// The store's file as the program first opens it, kept to be put over the open one.
class StoreSwapTest : public MainWindowTest {
 protected:
  void SeedTree() override {
    MainWindowTest::SeedTree();
    ClientCallsTerm(nullptr);  // all of the store in its file
    path_ = ClientHome() + "/corp.tree";
    copy_ = ReadFile(path_);
  }

  void SwapFile(Swap swap) {
    if (swap == Swap::kRemoved) {
      for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_ + suffix);
    } else if (swap == Swap::kReplaced) {
      // A copy of the store as it was, renamed over the open file.
      std::ofstream(path_ + ".copy", std::ios::binary) << copy_;
      fs::rename(path_ + ".copy", path_);
    }
  }

  std::string path_;
  std::string copy_;
};

class ReplacedStoreTest : public StoreSwapTest,
                          public testing::WithParamInterface<std::tuple<SaveCase, Swap>> {
 protected:
  /// The user's edit that the save then writes; nothing written yet.
  void Edit(Save save) {
    switch (save) {
      case Save::kQuery:
        Child<QLineEdit>("edit3a")->setText("(cn=ann)");
        break;
      case Save::kExcludes:
        AnswerPicker("ben.STAFF.CORP");
        form->BitBtn5Click();
        break;
      case Save::kIncludes:
        AnswerPicker("ben.STAFF.CORP");
        form->BitBtn9Click();
        break;
      case Save::kUpdateGroup:
        form->BitBtn1Click();
        break;
    }
  }
};

TEST_P(ReplacedStoreTest, TheSaveReportsTheStoreWithItsLineAndSavesNothing) {
  const auto [c, swap] = GetParam();
  ChooseGroup(kTeam);
  const std::vector<std::string> stored = Values(kTeam, c.attr);
  ASSERT_THAT(stored, Not(Contains(c.written)));
  Edit(c.save);
  ASSERT_THAT(messages.events, IsEmpty()) << messages.Dump();
  SwapFile(swap);

  Child<QPushButton>(c.button)->click();
  if (swap == Swap::kUntouched) {
    EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
    EXPECT_FALSE(Enabled(c.button));
    EXPECT_THAT(Values(kTeam, c.attr), Contains(c.written));
    return;
  }
  EXPECT_THAT(messages.Texts("error"),
              ElementsAre(DirErrorText(DERR_STORE_FAILED) + "\n" + path_ +
                          " cannot be read or written: the file was removed or replaced while it was open"));
  EXPECT_THAT(messages.Texts("message"), IsEmpty());
  // The edit stays unsaved: Save is still there to press.
  if (c.save != Save::kUpdateGroup) {
    EXPECT_TRUE(Enabled(c.button));
  }

  // Nothing reached the file now at the path, and none was made there.
  EndProgram();
  if (swap == Swap::kRemoved) {
    EXPECT_FALSE(fs::exists(path_));
    return;
  }
  StartProgram();
  form = program->Form1.get();
  EXPECT_EQ(Values(kTeam, c.attr), stored);
}

INSTANTIATE_TEST_SUITE_P(Saves, ReplacedStoreTest,
                         testing::Combine(testing::ValuesIn(kSaves),
                                          testing::Values(Swap::kUntouched, Swap::kRemoved, Swap::kReplaced)),
                         [](const testing::TestParamInfo<std::tuple<SaveCase, Swap>>& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  kSwapNames[static_cast<int>(std::get<1>(info.param))];
                         });

// A save made before the file was replaced is in the store's log, which is
// the log of the file that was opened. Once Tarnel has ended, the file now at
// the path must read as it was put there, not with the other file's changes.
TEST_F(StoreSwapTest, AReplacedStoreDoesNotTakeOnTheChangesOfTheFileItReplaced) {
  ChooseGroup(kTeam);
  const std::vector<std::string> stored = Values(kTeam, "L");
  Child<QLineEdit>("edit3a")->setText("(cn=eva)");
  form->BitBtn3Click();
  ASSERT_THAT(messages.events, IsEmpty()) << messages.Dump();
  ASSERT_NE(Values(kTeam, "L"), stored);

  SwapFile(Swap::kReplaced);
  EndProgram();
  StartProgram();
  form = program->Form1.get();
  EXPECT_EQ(Values(kTeam, "L"), stored);
}
