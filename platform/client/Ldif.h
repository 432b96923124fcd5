// The LDIF text format as ImportLdif reads and ExportLdif writes it.
//
// Read: records separated by blank lines; "#" comment lines; a line starting
// with one space continues the line before it (also a comment); "version: 1"
// before the first record; each record "dn: DN" (or "dn:: BASE64") followed
// by "type: value" or "type:: BASE64" lines, an empty value written "type:".
// "changetype: add" is accepted and dropped; other change types, values from
// URLs ("type:< URL") and attribute options other than ";binary" are refused.
// Lines may end in CR LF.
//
// Written (ExportLdif): "version: 1", then per object a blank line, "dn:",
// its objectClass lines (LDAP class names) and its other values by schema
// attribute name, values in stored order, nothing folded; a value that is
// not plain printable text goes as base64. Inside a value of several "#"
// fields an object's DN writes "#" as "\23". A value naming an object that
// is gone is left out.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace dirclient {

struct LdifAttrLine {
  int line = 0;      // where the line starts in the input, from 1
  std::string type;  // as written, without options
  std::string value;
};

struct LdifRecord {
  int line = 0;  // the line of "dn:"
  std::string dn;
  std::vector<LdifAttrLine> attrs;
};

/// The records of an input one at a time, so that a big file is never held
/// whole.
class LdifRecordReader {
 public:
  explicit LdifRecordReader(std::istream& in);
  ~LdifRecordReader();
  LdifRecordReader(const LdifRecordReader&) = delete;
  LdifRecordReader& operator=(const LdifRecordReader&) = delete;

  /// The next record into out; false at the end of the input. Throws
  /// AdminError "line N: reason".
  bool Next(LdifRecord& out);

 private:
  struct State;
  std::istream& in_;
  std::unique_ptr<State> state_;
};

/// Reads every record of in; throws AdminError "line N: reason".
std::vector<LdifRecord> ReadLdifRecords(std::istream& in);

/// "type: value", or "type:: BASE64" when the value needs it, without folding.
std::string LdifLine(const std::string& type, const std::string& value);

std::string Base64Encode(const std::string& bytes);
/// False for text that is not base64 (blanks are skipped).
bool Base64Decode(const std::string& text, std::string& out);

}  // namespace dirclient
