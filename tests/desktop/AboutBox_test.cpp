// The about box: its fade, the version block, the system lines and links.
#include "desktop/AboutBox.h"

#include <gmock/gmock.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "tests/desktop/DesktopFixture.h"

using testing::ElementsAre;

// Each test builds the program with its windows and takes the about box from it. No tree is
// imported: these tests touch only the program file, the system readers and the box's own widgets.
class AboutBoxTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // MakeProgram returns false when the icon library is missing. The assertion then ends SetUp
    // before the About window, which CreateWindows makes, is read.
    ASSERT_TRUE(MakeProgram());
    about = program->About.get();
  }

  /// Shows the box without its own timer, so that each tick is the test's.
  void ShowStill() {
    about->show();
    about->findChild<QTimer*>("Timer1")->stop();
  }
  QLabel* Label(const char* name) { return about->findChild<QLabel*>(name); }

  TAbout* about = nullptr;
};

// Each tick adds 4, so 62 ticks give 62 × 4 = 248. The 63rd tick gives 255 rather than 252, and
// the fade stops there.
TEST_F(AboutBoxTest, FadesInByFourIn63TicksThenStops) {
  ShowStill();
  std::vector<int> seen;
  for (int tick = 0; tick < 63; ++tick) {
    about->Timer1Timer();
    seen.push_back(about->AlphaBlendValue());
  }
  EXPECT_EQ(seen[0], 4);
  EXPECT_EQ(seen[61], 248);
  EXPECT_EQ(seen[62], 255);
  EXPECT_FALSE(about->FadeRunning());
}

// The close button sets the step (Tag) to -4, so tick n gives 255 − 4n. The 63rd tick gives 255 −
// 252 = 3, and the 64th tick finds 3 and closes the box as accepted.
TEST_F(AboutBoxTest, FadeOutFrom255ClosesAtTheTickThatFinds3) {
  ShowStill();
  while (about->AlphaBlendValue() != 255) about->Timer1Timer();
  about->findChild<QPushButton*>("BitBtnWithColor1")->click();
  EXPECT_EQ(about->Tag, -4);
  int ticks = 0;
  std::vector<int> seen;
  while (about->isVisible() && ticks < 100) {
    about->Timer1Timer();
    seen.push_back(about->AlphaBlendValue());
    ++ticks;
  }
  EXPECT_EQ(ticks, 64);
  EXPECT_EQ(seen.front(), 251);
  EXPECT_EQ(seen[62], 3);
  EXPECT_EQ(about->result(), QDialog::Accepted);
}

// At 100 (25 ticks of 4), a second click still leaves the step at -4, and no result is set yet.
// The fall runs 96, 92, …, 4 in 24 ticks, and the 25th tick finds 4 and closes the box.
TEST_F(AboutBoxTest, CloseDuringFadeInAt100FallsToFourAndCloses) {
  ShowStill();
  for (int tick = 0; tick < 25; ++tick) about->Timer1Timer();
  ASSERT_EQ(about->AlphaBlendValue(), 100);
  about->BitBtn1Click();
  about->BitBtn1Click();  // twice: the step stays -4
  EXPECT_EQ(about->result(), 0);
  std::vector<int> seen;
  while (about->isVisible() && seen.size() < 100) {
    about->Timer1Timer();
    seen.push_back(about->AlphaBlendValue());
  }
  EXPECT_EQ(seen.front(), 96);
  EXPECT_EQ(seen[seen.size() - 2], 4);
  EXPECT_EQ(seen.size(), 25u);  // 96, 92, ..., 4, then the tick that finds 4
}

TEST_F(AboutBoxTest, VersionBlockOfTheProgramFile) {
  ShowStill();
  EXPECT_EQ(Label("Label4")->text(), "Tarnel");
  EXPECT_EQ(Label("Label3")->text(), "(c) the Tarnel developers");
  EXPECT_EQ(Label("Label1")->text(), "Build: 1.0.3.0");
  EXPECT_TRUE(Label("Label3")->isVisible());
}

TEST_F(AboutBoxTest, ProgramFileWithoutVersionBlockHidesTwoLabelsAndStillFades) {
  about->VersionFile = ProgramDir() + "Tarnel.ini";
  ShowStill();
  EXPECT_FALSE(Label("Label3")->isVisible());
  EXPECT_FALSE(Label("Label1")->isVisible());
  EXPECT_TRUE(Label("Label4")->isVisible());
  EXPECT_EQ(Label("Label4")->text(), "Tarnel");
  about->Timer1Timer();
  EXPECT_EQ(about->AlphaBlendValue(), 4);
}

// Both system readers are replaced, so the lines depend only on these values. Memory: 1 << 30
// bytes is 1073741824 / 1024 = 1048576 KB.
TEST_F(AboutBoxTest, SystemLinesFromTheSystemsVersionAndMemory) {
  about->ReadOsVersion = [] {
    OsVersionInfo os;
    os.platform = OsPlatform::NtFamily;
    os.major = 6;
    os.minor = 1;
    os.build = 2600;
    os.name = "Linux 6.1.2600-18-amd64";
    return os;
  };
  about->ReadMemory = [] { return MemoryStatus{uint64_t{1} << 30, 0}; };
  ShowStill();
  EXPECT_EQ(Label("lblWindowsVersion")->text(), "Linux 6.1 (Build 2600: SP18)");
  EXPECT_EQ(Label("lblMemory")->text(), "1048576 KB");
}

// A service level of 0 drops the ": SP" part. MemoryLine truncates when dividing by 1024, so 1023
// bytes shows 0 KB.
TEST(AboutBoxLines, VersionLineWithAndWithoutServiceLevel) {
  EXPECT_EQ(WindowsVersionLine({"Windows XP", 2600, 2}), "Windows XP (Build 2600: SP2)");
  EXPECT_EQ(WindowsVersionLine({"Windows XP", 2600, 0}), "Windows XP (Build 2600)");
  EXPECT_EQ(WindowsVersionLine(SystemVersionOf(OsVersionInfo{OsPlatform::NtFamily, 6, 1, 0, "Linux 6.1.0"})),
            "Linux 6.1 (Build 0)");
  EXPECT_EQ(MemoryLine(1023), "0 KB");
}

// The forum label's visibility is decided again on each show, so reshowing after ForumURL is set
// makes it appear.
TEST_F(AboutBoxTest, ForumLinkHiddenWhileItsAddressIsEmpty) {
  about->ForumURL = "";
  ShowStill();
  EXPECT_FALSE(Label("forum")->isVisible());
  about->hide();
  about->ForumURL = "https://forum.example/";
  ShowStill();
  EXPECT_TRUE(Label("forum")->isVisible());
}

// Label5 opens as a mailto link, and Label10Click opens the text of the label it is handed. The
// forum address is 22 + 300 = 322 characters long and reaches the message interface cut to 259.
TEST_F(AboutBoxTest, LinksOpenThroughTheMessageInterface) {
  about->ForumURL = "https://forum.example/" + std::string(300, 'x');
  ShowStill();
  about->Label5Click();
  about->Label10Click(Label("Label18"));
  about->forumClick();
  auto links = messages.Texts("link");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0], "mailto:" + Label("Label5")->text().toStdString());
  EXPECT_EQ(links[1], Label("Label18")->text().toStdString());
  EXPECT_EQ(links[2].size(), 259u);
}
