// IniFile: a Windows-style settings file.
//
// "[Section]" lines open sections; "key=value" lines below them hold values.
// Section and key names compare without regard to case; blanks around names
// and values are dropped. A missing or unreadable file reads as empty, but a
// file that is there and could not be read is never written; a folder, FIFO
// or device throws NotAFileError (Files.h) unread. Any other line (comments,
// junk) is kept as it stands when the file is written back, and so is the
// order of every line, and a UTF-8 byte-order mark at the start, which is no
// part of the first line. A NUL byte ends its line's content. The file is
// read as its saves left it (ReadSavedFileText, Files.h): through a copy that
// a save cut off left beside it, while the file is what that save could have
// left.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A settings file that could not be written.
class IniWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }
  /// The value of key in section (its first line when written twice), or def
  /// when the key is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  bool SectionExists(const std::string& section) const;
  /// Section names in file order (each once).
  std::vector<std::string> ReadSections() const;
  /// Key names of a section in file order, one per line: a key written twice
  /// comes twice. (A section's lines may be one value each whatever the key.)
  std::vector<std::string> ReadSection(const std::string& section) const;
  /// (key, value) of every key line of a section, in file order, repeated
  /// keys included; the caller decides what a repeated key means.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

  /// Why a file that is there could not be read; "" when it was read or is missing.
  const std::string& ReadFailure() const { return readFailure_; }

  /// Sets the value and writes the file at once: an existing key is changed in
  /// place, a new key goes to its section's end, a new section to the file's
  /// end. Throws IniWriteError when the file cannot be written, and, leaving
  /// it untouched, when it could not be read (the error names ReadFailure).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

 private:
  struct Line {
    std::string raw;      // the line as read (or as written by us)
    std::string section;  // the section this line belongs to ("" before any)
    std::string key;      // non-empty for key=value lines
    std::string value;
    bool isSection = false;
  };
  void Parse(std::string_view content);
  long FindKey(const std::string& section, const std::string& key) const;
  void Save() const;

  std::string path_;
  std::vector<Line> lines_;
  std::string eol_ = "\n";  // a file written with CR LF keeps them
  std::string mark_;        // the byte-order mark the file began with
  std::string readFailure_;
};
