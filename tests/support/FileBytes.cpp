/*
 * Reads a whole file into a string and overwrites bytes of a file in place; neither call reports a
 * failure, so a file that cannot be read gives "".
 */
#include "tests/support/FileBytes.h"

#include <fstream>
#include <iterator>

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, int64_t offset, const std::string& bytes) {
  // Opened for input as well, so the file is neither created nor truncated.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
