/*
 * Lays out and reads back the copy that a save in place keeps beside a file. CopyBeforeSaveText
 * writes a header line with three sizes, followed by the old, next and under contents. SplitCopy
 * takes that header apart again with ReadNumber. ReadThroughCopyBeforeSave reads the copy through
 * ReadCopy, then compares the file with its parts, using IsCutOffWrite to choose the content it
 * returns and whether the copy stands or is stale.
 */
#include "platform/os/CopyBeforeSave.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "platform/os/FileHandle.h"

namespace {

constexpr std::string_view kHeaderStart = "tarnel-before-save old=";

std::string Header(size_t old, size_t next, size_t under) {
  return std::string(kHeaderStart) + std::to_string(old) + " new=" + std::to_string(next) +
         " under=" + std::to_string(under) + "\n";
}

// Consumes the literal before, then decimal digits, so "old=12 new=..." yields 12 and leaves "
// new=...". On failure, text may already have lost its prefix.
bool ReadNumber(std::string_view& text, std::string_view before, size_t& number) {
  if (text.substr(0, before.size()) != before) return false;
  text.remove_prefix(before.size());
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (err != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

struct CopyParts {
  std::string_view old, next, under;
};

// False for a copy without a header of its own (an earlier build's, the old
// content alone): the header is read back only when it is written exactly as
// Header writes it and its sizes add up to the copy's.
bool SplitCopy(std::string_view copy, CopyParts& parts) {
  size_t old = 0, next = 0, under = 0;
  std::string_view rest = copy;
  if (!ReadNumber(rest, kHeaderStart, old) || !ReadNumber(rest, " new=", next) ||
      !ReadNumber(rest, " under=", under))
    return false;
  // Rebuilding the header rejects any spelling Header never writes. For example, "old=012" parses
  // as 12, but the rebuilt "old=12" differs from it.
  const std::string header = Header(old, next, under);
  if (copy.substr(0, header.size()) != header || copy.size() - header.size() != old + next + under)
    return false;
  parts.old = copy.substr(header.size(), old);
  parts.next = copy.substr(header.size() + old, next);
  parts.under = copy.substr(header.size() + old + next, under);
  return true;
}

bool ReadCopy(const std::string& path, std::string& copy) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO from blocking the open
  // before S_ISREG rejects it.
  const FileHandle file(::open(CopyBeforeSave(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ReadToEnd(file.Get(), copy);
}

}  // namespace

std::string CopyBeforeSaveText(std::string_view old, std::string_view next, std::string_view under) {
  std::string text = Header(old.size(), next.size(), under.size());
  text.append(old).append(next).append(under);
  return text;
}

bool IsCutOffWrite(std::string_view file, std::string_view under, std::string_view next) {
  // Example: under "abcdef" and next "XY" accept "XYcdef". Its length, 6, lies between 2 and 6,
  // and each byte matches next or under at its index.
  if (file.size() < std::min(under.size(), next.size()) || file.size() > std::max(under.size(), next.size()))
    return false;
  for (size_t i = 0; i < file.size(); ++i)
    if (!(i < next.size() && file[i] == next[i]) && !(i < under.size() && file[i] == under[i])) return false;
  return true;
}

SavedContent ReadThroughCopyBeforeSave(const std::string& path, std::string file) {
  std::string copy;
  if (!ReadCopy(path, copy)) return {std::move(file), CopyFound::kNone};
  CopyParts parts;
  if (!SplitCopy(copy, parts)) {
    // A copy without a header holds only the old content, so it is taken when the file equals it
    // or is empty.
    if (file == copy || (file.empty() && !copy.empty())) return {std::move(copy), CopyFound::kStands};
    return {std::move(file), CopyFound::kStale};
  }
  if (file == parts.next) return {std::move(file), CopyFound::kStands};
  if (IsCutOffWrite(file, parts.under, parts.next)) return {std::string(parts.old), CopyFound::kStands};
  return {std::move(file), CopyFound::kStale};
}
