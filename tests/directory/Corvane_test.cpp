// The icon library as the program sees it through Corv: the strip's format,
// the names it knows, and one distinct picture per name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "directory/Corv.h"
#include "platform/iconlib/CorvaneApi.h"
#include "tests/directory/IconLibraryFiles.h"

namespace {

// Little-endian 32-bit read at byte offset at; the top byte is cast first so that shifting a value
// of 128 or more into bit 31 stays unsigned. For example, bytes 36 00 00 00 give 54.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Little-endian 16-bit read; for example, bytes 20 00 at offset 28 give 32, the bits per pixel.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A 32-bit bottom-up BMP as the library writes it.
struct Bmp {
  explicit Bmp(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
  // Width lies at offset 18 and height at offset 22 of the info header; a positive height means
  // the rows are stored bottom-up.
  uint32_t Width() const { return Le32(data, 18); }
  int32_t Height() const { return static_cast<int32_t>(Le32(data, 22)); }
  uint32_t Pixel(uint32_t x, uint32_t y) const {  // y = 0 is the top row
    // Offset 10 holds the start of the pixel data, and top row y is stored as row Height-1-y, four
    // bytes per pixel. For example, with height 16, x=3 and y=0 the pixel lies (15*Width+3)*4
    // bytes past that start.
    return Le32(data, Le32(data, 10) + ((Height() - 1 - y) * Width() + x) * 4);
  }
  // Icon index covers columns index*16 to index*16+15; its 256 pixels are gathered top row first,
  // so two icons can be compared as vectors.
  std::vector<uint32_t> Icon(uint32_t index) const {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) pixels.push_back(Pixel(index * 16 + x, y));
    return pixels;
  }
  std::vector<uint8_t> data;
};

class CorvaneTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite from the build's bin folder; SetUp fails each test if that
  // load failed.
  static void SetUpTestSuite() { module_ = LoadIconLibraryFrom(BuildBinDir().string() + "/"); }
  static void TearDownTestSuite() { FreeIconLibrary(module_); }
  void SetUp() override { ASSERT_NE(module_, nullptr) << IconLibrary(); }

  template <class Fn>
  static Fn Routine(const char* name) {
    // Calls the library's exports directly rather than through Corv; the result is null when the
    // export is absent.
    return reinterpret_cast<Fn>(dlsym(module_, name));
  }
  static int32_t IconCount() { return Routine<corv_get_icons_fn>("get_icons")(); }
  static Bmp Strip() {
    std::vector<uint8_t> stream;
    // EXPECT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(GetIconsImage(stream), 0);
    return Bmp(std::move(stream));
  }

  static CorvModule module_;
};
CorvModule CorvaneTest::module_ = nullptr;

TEST_F(CorvaneTest, StripIsOneRowOf16By16IconsIn32BitBmp) {
  const Bmp strip = Strip();
  ASSERT_GT(strip.data.size(), 54u);
  EXPECT_EQ(strip.data[0], 'B');
  EXPECT_EQ(strip.data[1], 'M');
  // Offset 2 holds the file size, which must equal the number of bytes received.
  EXPECT_EQ(Le32(strip.data, 2), strip.data.size());
  EXPECT_EQ(strip.Width(), 16u * static_cast<uint32_t>(IconCount()));
  EXPECT_EQ(strip.Height(), 16);
  EXPECT_EQ(Le16(strip.data, 28), 32);
  // The data offset plus 16 rows of Width four-byte pixels must reach exactly the end; 32-bit rows
  // never need padding.
  EXPECT_EQ(Le32(strip.data, 10) + strip.Width() * 16 * 4, strip.data.size());
}

TEST_F(CorvaneTest, IconZeroIsLeftmostAndEachSliceIsThatIcon) {
  const Bmp strip = Strip();
  auto getImage = Routine<corv_get_image_fn>("get_image");
  auto freeImage = Routine<corv_free_image_fn>("free_image");
  ASSERT_NE(getImage, nullptr);
  for (int32_t i = 0; i < IconCount(); ++i) {
    void* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(getImage(i, &data, &size), 0);
    // The buffer from get_image is copied before free_image releases it.
    Bmp one(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size));
    freeImage(data);
    EXPECT_EQ(one.Icon(0), strip.Icon(static_cast<uint32_t>(i))) << "icon " << i;
  }
  void* data = nullptr;
  int32_t size = 0;
  // One past the last index and -1 are both refused.
  EXPECT_NE(getImage(IconCount(), &data, &size), 0);
  EXPECT_NE(getImage(-1, &data, &size), 0);
}

TEST_F(CorvaneTest, EveryIconIsAPictureOfItsOwn) {
  const Bmp strip = Strip();
  std::set<std::vector<uint32_t>> seen;
  for (int32_t i = 0; i < IconCount(); ++i) {
    const std::vector<uint32_t> icon = strip.Icon(static_cast<uint32_t>(i));
    size_t opaque = 0;
    // Alpha is the top byte, and only 0xFF counts as opaque; each icon needs more than 20 opaque
    // pixels of its 256 and at least one that is not opaque.
    for (uint32_t p : icon) opaque += (p >> 24) == 0xFF;
    EXPECT_GT(opaque, 20u) << "icon " << i << " is nearly empty";
    EXPECT_LT(opaque, icon.size()) << "icon " << i << " has no transparent pixel";
    // insert reports false when the same pixel pattern was already seen.
    EXPECT_TRUE(seen.insert(icon).second) << "icon " << i << " repeats an earlier one";
  }
}

// The names the program asks for, in the case it uses and in others.
const char* const kAskedNames[] = {
    "tree root", "TREE ROOT", "Unknown2", "unknown2", "User", "user", "Person", "Organizational Person",
    "User-posixAccount", "user-POSIXACCOUNT", "User-apple", "Person-posixAccount", "Person-apple",
    "Organizational Person-posixAccount", "Organizational Person-apple", "Group", "Workstation Group",
    "zenWorkstationGroup", "ZENWORKSTATIONGROUP", "Organizational Unit", "organizational unit",
};

TEST_F(CorvaneTest, KnowsTheNamesTheProgramAsksForWithoutRegardToCase) {
  auto getIconName = Routine<corv_get_icon_name_fn>("get_icon_name");
  for (const char* name : kAskedNames) {
    const int32_t index = GetIconNumber(name);
    ASSERT_GE(index, 0) << name;
    char back[257] = {};
    // Reading the name back gives the library's own spelling, which can differ in case from the
    // name asked for, hence strcasecmp.
    ASSERT_EQ(getIconName(index, back, sizeof back), 0);
    EXPECT_TRUE(strcasecmp(back, name) == 0) << name << " gave " << back;
  }
  EXPECT_EQ(GetIconNumber("tree root"), GetIconNumber("Tree Root"));
  EXPECT_NE(GetIconNumber("User"), GetIconNumber("User-posixAccount"));
  EXPECT_NE(GetIconNumber("User-apple"), GetIconNumber("User-posixAccount"));
  EXPECT_NE(GetIconNumber("Unknown"), GetIconNumber("Unknown2"));
  EXPECT_LT(GetIconNumber("No Such Class"), 0);
  // A trailing blank makes a different, unknown name.
  EXPECT_LT(GetIconNumber("User "), 0);
}

TEST_F(CorvaneTest, HasAnIconForEveryClassOfTheSchema) {
  const char* source = std::getenv("TARNEL_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "TARNEL_SOURCE_DIR not set";
  std::ifstream schema(std::string(source) + "/platform/client/schema.txt");
  ASSERT_TRUE(schema) << "schema.txt not found";
  int classes = 0;
  for (std::string line; std::getline(schema, line);) {
    // Only lines starting with "C|" describe classes; the name runs up to the next '|', so
    // "C|User|..." gives "User", and without a second '|' the rest of the line is taken.
    if (line.rfind("C|", 0) != 0) continue;
    const std::string name = line.substr(2, line.find('|', 2) - 2);
    ++classes;
    EXPECT_GE(GetIconNumber(name), 0) << "no icon for the class " << name;
  }
  // More than 15 classes guards against a schema read that matched almost no line.
  EXPECT_GT(classes, 15);
}

TEST_F(CorvaneTest, OutBuffersAreNeverOverrun) {
  auto getIconName = Routine<corv_get_icon_name_fn>("get_icon_name");
  char small[4] = {'x', 'x', 'x', 'x'};
  // Size 3 is stated for a four-byte array; the untouched fourth byte shows that nothing is
  // written past the stated size.
  EXPECT_EQ(getIconName(GetIconNumber("Organizational Unit"), small, 3), CORV_ERR_TOO_SMALL);
  EXPECT_EQ(small[3], 'x');
  // A null buffer is refused with an error.
  EXPECT_NE(getIconName(0, nullptr, 10), 0);
}

}  // namespace
