// The start-up, caption and shut-down of the main window.
#include <gmock/gmock.h>

#include <QString>

#include "desktop/MainWindow.h"
#include "desktop/ObjectPicker.h"
#include "tests/desktop/DesktopFixture.h"

using testing::ElementsAre;
using testing::IsEmpty;

class StartUpTest : public DesktopTest {};

TEST_F(StartUpTest, DemoTreeStartsWithTreeNameInCaption) {
  UseDemoTree();
  StartProgram();
  EXPECT_THAT(messages.events, IsEmpty()) << messages.Dump();
  EXPECT_EQ(program->state.TreeName, "CORP");
  EXPECT_TRUE(program->Form1->windowTitle().startsWith("Tarnel v1.03 - CORP"));
  EXPECT_TRUE(program->cForm->FIconsLoaded);
  ASSERT_NE(program->state.AttrMap, nullptr);
}

TEST_F(StartUpTest, MissingIconLibraryEndsBeforeAnyWindow) {
  EXPECT_FALSE(MakeProgram(ProgramDir()));
  EXPECT_THAT(messages.Texts("message"), ElementsAre("Error: can't find Corvane.dll"));
  EXPECT_EQ(program->Form1, nullptr);
}
