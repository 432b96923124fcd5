// The program's version block: ProductName, LegalCopyright and FileVersion,
// embedded in the Tarnel binary (its section ".tarnel_version") and read
// back from the program file, as the about box shows them.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

class VersionBlockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The values of the version block of the program file at path (the running
/// program's own file when path is empty). Throws VersionBlockError when the
/// file cannot be read, is no ELF file or holds no version block.
std::map<std::string, std::string> ReadVersionBlock(const std::string& path = "");

/// The value of key; "" when the block lacks it.
std::string VersionValue(const std::map<std::string, std::string>& block, const std::string& key);
