#include "platform/base/IniFile.h"

#include <sstream>

#include "platform/base/StringList.h"
#include "platform/os/Files.h"

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string content;
  try {
    content = ReadSavedFileText(path_);
  } catch (const NotAFileError&) {
    throw;  // a folder, FIFO or device is refused unread, never taken for an empty file
  } catch (const MissingFileError&) {
    return;  // empty
  } catch (const FileError& e) {
    readFailure_ = e.what();  // empty too, but never written over
    return;
  }
  const std::string_view text = WithoutByteOrderMark(content);
  if (text.size() < content.size()) mark_ = kUtf8ByteOrderMark;
  if (text.find("\r\n") != std::string::npos) eol_ = "\r\n";
  Parse(text);
}

void IniFile::Parse(std::string_view content) {
  std::string section;
  std::istringstream lines{std::string(content)};
  std::string raw;
  while (std::getline(lines, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.raw = raw;
    // A NUL ends what the line says; the bytes after it are kept but not read.
    const std::string text = Trim(raw.substr(0, raw.find('\0')));
    if (text.size() >= 2 && text.front() == '[' && text.find(']') != std::string::npos) {
      section = Trim(text.substr(1, text.find(']') - 1));
      line.isSection = true;
    } else if (const size_t eq = text.find('='); eq != std::string::npos && eq > 0 && text[0] != ';') {
      line.key = Trim(text.substr(0, eq));
      line.value = Trim(text.substr(eq + 1));
    }
    line.section = section;
    lines_.push_back(std::move(line));
  }
}

long IniFile::FindKey(const std::string& section, const std::string& key) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (!l.key.empty() && SameText(l.section, section) && SameText(l.key, key)) return static_cast<long>(i);
  }
  return -1;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const long i = FindKey(section, key);
  return i < 0 ? def : lines_[static_cast<size_t>(i)].value;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) >= 0;
}

bool IniFile::SectionExists(const std::string& section) const {
  for (const Line& l : lines_)
    if (l.isSection && SameText(l.section, section)) return true;
  return false;
}

std::vector<std::string> IniFile::ReadSections() const {
  StringList seen;
  for (const Line& l : lines_)
    if (l.isSection && !seen.Contains(l.section)) seen.Add(l.section);
  return seen.Texts();
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  for (const auto& kv : ReadSectionValues(section)) keys.push_back(kv.first);
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Line& l : lines_)
    if (!l.key.empty() && SameText(l.section, section)) out.emplace_back(l.key, l.value);
  return out;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  const std::string cleanValue = value.substr(0, value.find_first_of("\r\n"));
  Line line;
  line.section = section;
  line.key = key;
  line.value = cleanValue;
  line.raw = key + "=" + cleanValue;
  if (const long i = FindKey(section, key); i >= 0) {
    line.section = lines_[static_cast<size_t>(i)].section;
    lines_[static_cast<size_t>(i)] = std::move(line);
  } else if (SectionExists(section)) {
    // After the section's last key line (blank lines and comments after it stay behind it).
    size_t at = 0;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (SameText(lines_[i].section, section) && (lines_[i].isSection || !lines_[i].key.empty())) at = i + 1;
    lines_.insert(lines_.begin() + static_cast<long>(at), std::move(line));
  } else {
    Line header;
    header.isSection = true;
    header.section = section;
    header.raw = "[" + section + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
  }
  Save();
}

// A write that fails part-way (full disk, size limit) leaves the old file
// whole, and no link beside it is written through. A file that is there but
// could not be read would lose every line this object never saw: it is not
// written at all.
void IniFile::Save() const {
  if (!readFailure_.empty())
    throw IniWriteError("cannot write " + path_ + ", it could not be read: " + readFailure_);
  std::string text = mark_;
  for (const Line& l : lines_) text += l.raw + eol_;
  try {
    ReplaceFile(path_, text);
  } catch (const FileError&) {
    throw IniWriteError("cannot write " + path_);
  }
}
