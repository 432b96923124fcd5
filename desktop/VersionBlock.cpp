/*
 * Embeds the version block in its own ELF section and reads it back from a program file.
 * ReadWholeFile loads the whole file. SectionBytes walks the 64-bit section header table, using At
 * for each bounds-checked read, to find the section by name. ReadVersionBlock splits that
 * section's bytes at NULs into name and value pairs, and VersionValue looks up one of them.
 */
#include "desktop/VersionBlock.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Name and value pairs, each text ended by NUL. Kept in its own section, so
// that the reader finds it by name and nothing else in the file is taken for it.
extern "C" __attribute__((used, section(".tarnel_version"))) const char kTarnelVersionBlock[] =
    "ProductName\0Tarnel\0"
    "LegalCopyright\0(c) the Tarnel developers\0"
    "FileVersion\0"
    "1.0.3.0";

namespace {

// Must equal the section attribute on kTarnelVersionBlock, or every read ends in "no version
// block".
const char* const kSectionName = ".tarnel_version";

std::vector<char> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VersionBlockError("cannot read " + path);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a T with memcpy, so an unaligned offset is fine. The test subtracts only after checking
// offset <= size, so a huge offset cannot wrap around: offset 100 in a 90-byte file throws at
// once.
template <class T>
T At(const std::vector<char>& file, uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T))
    throw VersionBlockError("truncated program file");
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

/// The bytes of the section called name in a 64-bit ELF file.
std::string SectionBytes(const std::vector<char>& file, const char* name) {
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64) {
    throw VersionBlockError("not a program file");
  }
  auto header = At<Elf64_Ehdr>(file, 0);
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    throw VersionBlockError("no section table");
  }
  // The section-name string table; each section's sh_name is an offset into its bytes.
  auto names = At<Elf64_Shdr>(file, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr));
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    auto section = At<Elf64_Shdr>(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr));
    uint64_t nameAt = names.sh_offset + section.sh_name;
    if (nameAt >= file.size()) continue;
    const char* sectionName = file.data() + nameAt;
    size_t room = file.size() - nameAt;
    // A name with no NUL before the file's end makes strnlen return room; it is skipped, so strcmp
    // never reads past the buffer.
    if (strnlen(sectionName, room) == room || std::strcmp(sectionName, name) != 0) continue;
    // A matching section whose bytes run past the file ends the search with "no version block"
    // instead of returning part of it.
    if (section.sh_offset > file.size() || file.size() - section.sh_offset < section.sh_size) break;
    return std::string(file.data() + section.sh_offset, section.sh_size);
  }
  throw VersionBlockError("no version block");
}

}  // namespace

std::map<std::string, std::string> ReadVersionBlock(const std::string& path) {
  // An empty path reads /proc/self/exe, the running program's own file.
  std::string bytes = SectionBytes(ReadWholeFile(path.empty() ? "/proc/self/exe" : path), kSectionName);
  std::map<std::string, std::string> block;
  size_t at = 0;
  // Example with the bytes "A\0x\0B\0y" (7 bytes): keyEnd 1 and valueEnd 3 give A=x; at becomes 4;
  // keyEnd 5 and no later NUL give valueEnd 7, so B=y; at becomes 8 and the loop ends.
  while (at < bytes.size()) {
    size_t keyEnd = bytes.find('\0', at);
    // Trailing text with no NUL after it is a key without a value and is dropped.
    if (keyEnd == std::string::npos) break;
    size_t valueEnd = bytes.find('\0', keyEnd + 1);
    if (valueEnd == std::string::npos) valueEnd = bytes.size();
    std::string key = bytes.substr(at, keyEnd - at);
    // Empty keys, such as NUL padding, are skipped; a repeated key keeps its last value.
    if (!key.empty()) block[key] = bytes.substr(keyEnd + 1, valueEnd - keyEnd - 1);
    at = valueEnd + 1;
  }
  return block;
}

std::string VersionValue(const std::map<std::string, std::string>& block, const std::string& key) {
  auto it = block.find(key);
  return it == block.end() ? std::string() : it->second;
}
