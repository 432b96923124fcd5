// A file's bytes, whole or in part, for tests that harm files and compare them.
#pragma once

#include <cstdint>
#include <string>

/// The file's bytes ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
/// Writes bytes over the file's own at offset.
void WriteBytes(const std::string& path, int64_t offset, const std::string& bytes);
