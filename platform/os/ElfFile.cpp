#include "platform/os/ElfFile.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

#include "platform/os/Files.h"

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
// The loader refuses another machine's library with an error of its own;
// on a machine not named here that check is left to it.
constexpr uint16_t kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__s390x__)
    EM_S390;
#else
    EM_NONE;
#endif

/// count entries of entrySize bytes from offset lie inside size bytes.
bool Fits(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t size) {
  return offset <= size && count * entrySize <= size - offset;  // count and entrySize are 16-bit
}

bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

template <class T>
T At(const std::string& bytes, uint64_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

bool HeaderFits(const Ehdr& eh) {
  return std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == kClass &&
         eh.e_ident[EI_DATA] == kByteOrder && eh.e_ident[EI_VERSION] == EV_CURRENT &&
         eh.e_version == EV_CURRENT && eh.e_type == ET_DYN &&
         (kMachine == EM_NONE || eh.e_machine == kMachine) && eh.e_ehsize >= sizeof(Ehdr);
}

bool SegmentsFit(const std::string& bytes, const Ehdr& eh) {
  const uint64_t size = bytes.size();
  if (eh.e_phnum == 0 || eh.e_phnum == PN_XNUM || eh.e_phentsize != sizeof(Phdr)) return false;
  if (!Fits(eh.e_phoff, eh.e_phnum, sizeof(Phdr), size)) return false;
  bool loadable = false;
  for (uint64_t i = 0; i < eh.e_phnum; ++i) {
    const auto ph = At<Phdr>(bytes, eh.e_phoff + i * sizeof(Phdr));
    if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC) continue;
    if (!Fits(ph.p_offset, ph.p_filesz, size) || ph.p_filesz > ph.p_memsz) return false;
    loadable = loadable || ph.p_type == PT_LOAD;
  }
  return loadable;
}

bool SectionsFit(const std::string& bytes, const Ehdr& eh) {
  const uint64_t size = bytes.size();
  if (eh.e_shoff == 0) return eh.e_shnum == 0;  // no section table, as a stripped file may have
  if (eh.e_shentsize != sizeof(Shdr) || !Fits(eh.e_shoff, 1, sizeof(Shdr), size)) return false;
  // A count too large for the header is the first section's size.
  const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : At<Shdr>(bytes, eh.e_shoff).sh_size;
  return count <= size / sizeof(Shdr) && Fits(eh.e_shoff, count, sizeof(Shdr), size);
}

}  // namespace

bool IsWholeSharedLibrary(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadFileText(path);
  } catch (const FileError&) {
    return false;
  }
  if (bytes.size() < sizeof(Ehdr)) return false;
  const auto eh = At<Ehdr>(bytes, 0);
  return HeaderFits(eh) && SegmentsFit(bytes, eh) && SectionsFit(bytes, eh);
}
