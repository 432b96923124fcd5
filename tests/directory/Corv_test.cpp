/*
 * Tests how the icon library is found and loaded relative to a program folder, which folder the
 * library is told about, and how the icon calls behave when the library is absent, not a library,
 * an older build or a partial build. Each test copies built library files into a fresh TempFolder
 * layout and loads through Load. It then checks the outcome through IconLibraryPath, GetIconNumber
 * and GetIconsImage. CorvTest holds the loaded module in module_; Load frees the previous module
 * before loading, so one test can load several times and TearDown frees only the last. The
 * library's own "path" value is read through dlsym to see which folder it was given.
 */
#include "directory/Corv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/iconlib/CorvaneApi.h"
#include "tests/directory/IconLibraryFiles.h"
#include "tests/support/CaseNames.h"

namespace {

// Loads through Corv and frees whatever was loaded when the test ends.
class CorvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test copies the built library, so a missing build output stops each test here, with
    // the expected location in the message.
    ASSERT_TRUE(std::filesystem::exists(IconLibrary())) << IconLibrary() << ": build the corvane targets first";
  }
  void TearDown() override { FreeIconLibrary(module_); }

  CorvModule Load(const std::string& programDir) {
    // Freeing first keeps an earlier module from staying bound when a test loads a second time.
    FreeIconLibrary(module_);
    module_ = LoadIconLibraryFrom(programDir);
    return module_;
  }
  /// The folder the library was told by set_path (asked from the library).
  std::string LibraryPathSetting() const {
    // get_value is an optional export; without it a marker string comes back, so a comparison
    // fails with a readable message instead of crashing.
    auto getValue = reinterpret_cast<corv_get_value_fn>(dlsym(module_, "get_value"));
    if (getValue == nullptr) return "<no get_value>";
    char buffer[4096] = {};
    // A nonzero status gets its own marker, telling it apart from a missing routine; the
    // zero-filled buffer keeps the text terminated.
    if (getValue("path", buffer, sizeof buffer) != 0) return "<get_value failed>";
    return buffer;
  }

  TempFolder temp_;
  CorvModule module_ = nullptr;
};

TEST_F(CorvTest, LoadsTheLibraryBesideTheProgramAndTellsItThatFolder) {
  const std::string tool = temp_.Folder("Apps/Tool");
  temp_.Put(IconLibrary(), "Apps/Tool");
  // Both folders hold a copy; the expectations below show that the program folder is tried before
  // Apps/libs.
  temp_.Put(IconLibrary(), "Apps/libs");  // the program folder wins

  ASSERT_NE(Load(tool), nullptr);
  // Folder returns its path with a final "/", so the expected file path is that text followed
  // directly by the file name.
  EXPECT_EQ(IconLibraryPath(tool), tool + "Corvane.dll");
  // The library is told the folder it was loaded from, trailing "/" included, not the file's path.
  EXPECT_EQ(LibraryPathSetting(), tool);
  // A nonnegative index shows that the routines were bound by the load.
  EXPECT_GE(GetIconNumber("User"), 0);
}

TEST_F(CorvTest, FallsBackToTheLibsFolderBesideTheProgramFolder) {
  const std::string tool = temp_.Folder("Apps/Tool");
  // Only the libs folder inside the program folder's parent holds the library.
  const std::string libs = temp_.Folder("Apps/libs");
  temp_.Put(IconLibrary(), "Apps/libs");

  ASSERT_NE(Load(tool), nullptr);
  EXPECT_EQ(IconLibraryPath(tool), libs + "Corvane.dll");
  EXPECT_EQ(LibraryPathSetting(), libs);
}

// Each layout has the library somewhere, but neither beside the program
// (Apps/Tool) nor in Apps/libs.
class CorvNotElsewhereTest : public CorvTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorvNotElsewhereTest, IsNotLookedForAnywhereElse) {
  const std::string tool = temp_.Folder("Apps/Tool");
  temp_.Put(IconLibrary(), GetParam());
  // Also the current folder is no place to look in.
  char* old = getcwd(nullptr, 0);
  // Making the copy's folder current shows that a load by bare or relative name would have found
  // it; the old folder is restored right after the load, before the expectations.
  ASSERT_EQ(chdir((temp_.Path() / GetParam()).c_str()), 0);
  CorvModule loaded = Load(tool);
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(loaded, nullptr);
  // With nothing loaded, lookups give a negative index and the image call reports
  // kErrIconRoutineMissing without appending anything.
  EXPECT_LT(GetIconNumber("User"), 0);
  std::vector<uint8_t> stream;
  EXPECT_EQ(GetIconsImage(stream), kErrIconRoutineMissing);
  EXPECT_TRUE(stream.empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, CorvNotElsewhereTest,
                         ::testing::Values("Apps/Tool/libs", "Apps", "libs", "Other", "Apps/Tool/sub"),
                         ValueCaseName());

TEST_F(CorvTest, PathOfTheRootFolderBecomesTheRelativeLibsFolder) {
  // The expectation holds only while no library file lies in the root folder, so in that case the
  // test is skipped instead of failing.
  if (std::filesystem::exists("/Corvane.dll")) GTEST_SKIP() << "a Corvane.dll lies in /";
  EXPECT_EQ(IconLibraryPath("/"), "libs/Corvane.dll");
}

TEST_F(CorvTest, PathWithoutAnyFolderNeverGoesToTheSearchPath) {
  // "" is the current folder: when the file is missing, the libs folder of its
  // parent is as relative as it gets; a bare file name would be searched for.
  const std::string path = IconLibraryPath("");
  // A path containing a slash is opened as given; only a name without one makes the dynamic loader
  // search its own list of folders.
  EXPECT_NE(path.find('/'), std::string::npos) << path;
}

TEST_F(CorvTest, AFileThatIsNoLibraryIsNotLoaded) {
  const std::string tool = temp_.Folder("Apps/Tool");
  // A plain text file under the library's file name must be refused by the loader, leaving every
  // routine unbound.
  FILE* f = fopen((tool + "Corvane.dll").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not a library", f);
  fclose(f);
  EXPECT_EQ(Load(tool), nullptr);
  EXPECT_LT(GetIconNumber("User"), 0);
}

TEST_F(CorvTest, FreeingUnbindsTheRoutines) {
  temp_.Put(IconLibrary(), "Apps/Tool");
  ASSERT_NE(Load(temp_.Folder("Apps/Tool")), nullptr);
  ASSERT_GE(GetIconNumber("Group"), 0);
  FreeIconLibrary(module_);
  // Cleared so TearDown does not free the same module a second time.
  module_ = nullptr;
  EXPECT_LT(GetIconNumber("Group"), 0);
  std::vector<uint8_t> stream;
  EXPECT_EQ(GetIconsImage(stream), kErrIconRoutineMissing);
}

TEST_F(CorvTest, VersionOneLibraryIsUsedLikeVersionThree) {
  ASSERT_TRUE(std::filesystem::exists(IconLibraryVariant("v1")));
  temp_.Put(IconLibrary(), "full/Tool");
  temp_.Put(IconLibraryVariant("v1"), "v1/Tool");

  ASSERT_NE(Load(temp_.Folder("full/Tool")), nullptr);
  std::vector<uint8_t> fullStrip;
  ASSERT_EQ(GetIconsImage(fullStrip), 0);
  const int fullUser = GetIconNumber("User");

  const std::string v1 = temp_.Folder("v1/Tool");
  ASSERT_NE(Load(v1), nullptr);
  std::vector<uint8_t> v1Strip;
  EXPECT_EQ(GetIconsImage(v1Strip), 0);
  // Identical strip bytes and the same index show that the version-1 library gives the program the
  // same results as the full build.
  EXPECT_EQ(v1Strip, fullStrip);
  EXPECT_EQ(GetIconNumber("User"), fullUser);
  EXPECT_EQ(dlsym(module_, "get_value"), nullptr);  // it lacks the optional routines
}

TEST_F(CorvTest, MissingRoutinesReportAnErrorInsteadOfCrashing) {
  ASSERT_TRUE(std::filesystem::exists(IconLibraryVariant("bare")));
  temp_.Put(IconLibraryVariant("bare"), "Apps/Tool");
  // The bare variant exports only its version routine; loading still succeeds, and each icon call
  // then reports an error.
  ASSERT_NE(Load(temp_.Folder("Apps/Tool")), nullptr);  // set_path is missing too
  std::vector<uint8_t> stream;
  EXPECT_EQ(GetIconsImage(stream), kErrIconRoutineMissing);
  EXPECT_TRUE(stream.empty());
  EXPECT_LT(GetIconNumber("User"), 0);
}

TEST_F(CorvTest, StreamIsAppendedTo) {
  temp_.Put(IconLibrary(), "Apps/Tool");
  ASSERT_NE(Load(temp_.Folder("Apps/Tool")), nullptr);
  // The three bytes already present stay in front and the image begins at index 3 with its 'B','M'
  // signature, so the strip is appended, not written over.
  std::vector<uint8_t> stream = {1, 2, 3};
  ASSERT_EQ(GetIconsImage(stream), 0);
  ASSERT_GT(stream.size(), 5u);
  EXPECT_EQ(stream[0], 1);
  EXPECT_EQ(stream[3], 'B');
  EXPECT_EQ(stream[4], 'M');
}

TEST_F(CorvTest, OverlongNameIsPassedWholeAndFindsNothing) {
  temp_.Put(IconLibrary(), "Apps/Tool");
  ASSERT_NE(Load(temp_.Folder("Apps/Tool")), nullptr);
  // The empty name, 300 letters, and a known name followed by 300 blanks all give a negative
  // index; the padded case shows that trailing blanks are not trimmed.
  EXPECT_LT(GetIconNumber(std::string(300, 'U')), 0);
  EXPECT_LT(GetIconNumber("User" + std::string(300, ' ')), 0);
  EXPECT_LT(GetIconNumber(""), 0);
}

}  // namespace
