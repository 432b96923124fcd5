// The check that a library file is whole before the system's loader maps it:
// the built icon library passes, damaged copies of it do not.
#include "platform/os/ElfFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads every byte of the file; a missing or unreadable file gives an empty string, which SetUp's
// size check then rejects.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ElfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test needs TARNEL_BIN_DIR; without it, SetUp stops every test before any check runs.
    const char* bin = std::getenv("TARNEL_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "TARNEL_BIN_DIR names the build's bin folder";
    library_ = std::string(bin) + "/Corvane.dll";
    whole_ = ReadBytes(library_);
    // A library over 8192 bytes keeps each truncation size and header offset used below inside the
    // file.
    ASSERT_GT(whole_.size(), 8192u) << library_;
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the new folder.
    std::string pattern = (fs::temp_directory_path() / "tarnel-elf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& bytes) const {
    // Each call overwrites the same Corvane.dll in the test folder, so every copy keeps the
    // library's name.
    const std::string path = dir_ + "/Corvane.dll";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  /// whole_ with the bytes [from, from + count) inverted.
  std::string Inverted(size_t from, size_t count) const {
    std::string bytes = whole_;
    // The size bound lets count be npos, which inverts everything from `from` to the end.
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
  }
  /// whole_ with the 16-bit field at offset set to value.
  std::string WithField(size_t offset, uint16_t value) const {
    std::string bytes = whole_;
    // Writes the value in the host's byte order, which matches the library's on the machine that
    // built it; offset + 2 must lie within whole_.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
  }

  std::string library_, whole_, dir_;
};

TEST_F(ElfFileTest, TheBuiltLibraryAndAWholeCopyPass) {
  EXPECT_TRUE(IsWholeSharedLibrary(library_));
  EXPECT_TRUE(IsWholeSharedLibrary(Write(whole_)));
}

TEST_F(ElfFileTest, ATruncatedCopyFails) {
  // Cuts range from nothing, through the magic alone, to one byte short of and exactly the 64-byte
  // header, to one byte short of the whole file.
  for (size_t size :
       {size_t{0}, size_t{4}, size_t{63}, size_t{64}, size_t{4096}, whole_.size() / 2, whole_.size() - 1}) {
    EXPECT_FALSE(IsWholeSharedLibrary(Write(whole_.substr(0, size)))) << size << " of " << whole_.size();
  }
}

TEST_F(ElfFileTest, InvertedBytesInTheHeadersFail) {
  const struct {
    const char* what;
    size_t from, count;
  } cases[] = {{"the whole file", 0, std::string::npos},
               {"the ELF header", 0, 64},
               {"the class byte", 4, 1},
               {"the byte order", 5, 1},
               {"the program header table's place", 32, 8},
               {"the section header table's place", 40, 8},
               {"the first program headers", 64, 224}};
  for (const auto& c : cases) EXPECT_FALSE(IsWholeSharedLibrary(Write(Inverted(c.from, c.count)))) << c.what;
}

// Offsets of the 64-bit ELF header: e_type 16, e_machine 18.
TEST_F(ElfFileTest, AnotherKindOfFileFails) {
  // In a 32-bit ELF header these fields sit at other offsets.
  if (sizeof(void*) != 8) GTEST_SKIP() << "the header offsets are those of a 64-bit library";
  EXPECT_FALSE(IsWholeSharedLibrary(Write(WithField(16, 1)))) << "a relocatable object";
  EXPECT_FALSE(IsWholeSharedLibrary(Write(WithField(16, 2)))) << "an executable";
  EXPECT_FALSE(IsWholeSharedLibrary(Write(WithField(18, 0x1234)))) << "another machine";
  // A file without the ELF magic must fail as well.
  EXPECT_FALSE(IsWholeSharedLibrary(Write("MZ this is no library\n")));
}

TEST_F(ElfFileTest, AMissingFileOrOneThatIsNoRegularFileFails) {
  EXPECT_FALSE(IsWholeSharedLibrary(dir_ + "/missing.dll"));
  EXPECT_FALSE(IsWholeSharedLibrary(dir_));
  // A device that never ends its reads must be refused without being read through.
  EXPECT_FALSE(IsWholeSharedLibrary("/dev/zero"));
  const std::string fifo = dir_ + "/fifo.dll";
  // A FIFO would block an open or read, so it must fail without hanging.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(IsWholeSharedLibrary(fifo));
}

}  // namespace
