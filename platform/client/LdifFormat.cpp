// The LDIF text format: records, lines and base64 (see Ldif.h).
#include <istream>
#include <memory>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/Ldif.h"
#include "platform/client/Schema.h"
#include "platform/client/Values.h"

namespace dirclient {

namespace {

// The base64 alphabet, indexed by a 6-bit value: 0 to 25 are upper-case letters, 26 to 51
// lower-case, 52 to 61 digits, then '+' and '/'.
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every parse error goes through here, so all messages read "line N: reason"; being noreturn, a
// call can end a branch.
[[noreturn]] void Fail(int line, const std::string& reason) {
  throw AdminError("line " + std::to_string(line) + ": " + reason);
}

// ';' passes here so that an option reaches the ";binary" check in Line instead of failing as a
// bad character.
bool IsTypeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ';';
}

// Builds records from logical (unfolded, non-comment) lines.
class RecordBuilder {
 public:
  // Splits at the first colon only, so "cn: a:b" gives type "cn" and value "a:b", and in "dn::
  // Y249YQ==" the second colon starts the value and marks it as base64.
  void Line(const std::string& text, int line) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) Fail(line, "not a \"type: value\" line: \"" + Cut(text) + "\"");
    std::string type = text.substr(0, colon);
    if (type.empty()) Fail(line, "a line starts with \":\" (no attribute type)");
    for (char c : type)
      if (!IsTypeChar(c)) Fail(line, "\"" + Cut(type) + "\" is no attribute type");
    // The whole tail from the first ';' is compared in lower case: "jpegPhoto;BINARY" is kept as
    // "jpegPhoto", while "cn;lang-en" and "a;binary;x" fail.
    if (size_t semi = type.find(';'); semi != std::string::npos) {
      if (Lower(type.substr(semi)) != ";binary") Fail(line, "attribute options are not supported: " + type);
      type.erase(semi);
    }
    std::string value = ValueOf(text.substr(colon + 1), line);
    std::string ltype = Lower(type);

    // Outside a record only "dn:" may start one; "version:" is taken just once and only before the
    // first record, so a later one fails as a non-dn start.
    if (!open_) {
      if (ltype == "version" && !sawRecord_ && !sawVersion_) {
        if (value != "1") Fail(line, "LDIF version " + value + " is not supported (only 1)");
        sawVersion_ = true;
        return;
      }
      if (ltype != "dn") Fail(line, "a record starts with \"dn:\", not \"" + type + ":\"");
      if (value.empty()) Fail(line, "empty DN (the tree root cannot be imported)");
      record_ = LdifRecord{line, value, {}};
      open_ = true;
      return;
    }
    // A record ends only at a blank line or the end of input, so a second dn here means a missing
    // separator.
    if (ltype == "dn") Fail(line, "a second \"dn:\" in one record (records end with a blank line)");
    if (ltype == "changetype") {
      if (Lower(value) != "add") Fail(line, "changetype " + value + " is not supported (only add)");
      return;
    }
    // The type keeps its written case, minus any option.
    record_.attrs.push_back(LdifAttrLine{line, type, std::move(value)});
  }

  /// Hands over the record the lines made, if one is open.
  bool End(LdifRecord& out) {
    if (!open_) return false;
    out = std::move(record_);
    record_ = LdifRecord{};
    open_ = false;
    sawRecord_ = true;
    return true;
  }

 private:
  // A line quoted in a message: cut short, and never the value of a password.
  static std::string Cut(const std::string& s) {
    // The prefix test ignores case, so "USERPASSWORD: x" is hidden too; anything else over 40
    // characters is cut to 40 plus "...".
    if (Lower(s).rfind("userpassword", 0) == 0) return "userPassword...";
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
  }

  // rest is the text after the first colon: ":" then base64, '<' for a URL (refused), or a plain
  // value with leading spaces removed and trailing ones kept; "cn:" gives an empty value.
  static std::string ValueOf(const std::string& rest, int line) {
    if (!rest.empty() && rest[0] == ':') {
      std::string bytes;
      if (!Base64Decode(rest.substr(1), bytes)) Fail(line, "malformed base64 value");
      return bytes;
    }
    if (!rest.empty() && rest[0] == '<') Fail(line, "values from URLs (\":<\") are not supported");
    size_t start = rest.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : rest.substr(start);
  }

  LdifRecord record_;
  bool open_ = false;
  bool sawRecord_ = false;
  bool sawVersion_ = false;
};

}  // namespace

// Kept across Next calls, because a line is known to be complete only when the next line is read,
// and a record only at the next blank line.
struct LdifRecordReader::State {
  RecordBuilder builder;
  std::string raw, logical;
  int lineNo = 0, logicalLine = 0;
  bool pending = false;  // logical holds a line that may still be continued
  bool comment = false;  // ... and it is a comment
  // Makes the end-of-input step run once, so calling Next again after the last record returns
  // false.
  bool ended = false;

  // Comment lines, with their continuations, are dropped here rather than passed to the builder.
  void Flush() {
    if (pending && !comment) builder.Line(logical, logicalLine);
    pending = false;
  }
};

LdifRecordReader::LdifRecordReader(std::istream& in) : in_(in), state_(std::make_unique<State>()) {}

LdifRecordReader::~LdifRecordReader() = default;

// Example: "cn: x", then " y", then a blank line are handed to the builder as "cn: xy", and the
// blank line then closes the record; further blank lines find no open record and are skipped.
bool LdifRecordReader::Next(LdifRecord& out) {
  State& s = *state_;
  while (std::getline(in_, s.raw)) {
    ++s.lineNo;
    // CR is removed before the continuation and blank tests, so a line that is only "\r" counts as
    // blank.
    if (!s.raw.empty() && s.raw.back() == '\r') s.raw.pop_back();
    // Exactly one leading space is dropped; after a blank line or at the start, Flush has cleared
    // pending, so a continuation there fails.
    if (!s.raw.empty() && s.raw[0] == ' ') {
      if (!s.pending) Fail(s.lineNo, "a continuation line (one that starts with a space) follows no line");
      if (!s.comment) s.logical.append(s.raw, 1, std::string::npos);
      continue;
    }
    s.Flush();
    if (s.raw.empty()) {
      if (s.builder.End(out)) return true;
      continue;
    }
    s.pending = true;
    s.comment = s.raw[0] == '#';
    s.logicalLine = s.lineNo;
    if (!s.comment) s.logical = s.raw;
  }
  if (s.ended) return false;
  s.ended = true;
  // getline stops both at end of input and on a read error; bad() separates the two, and the line
  // reported is the one after the last line read.
  if (in_.bad()) Fail(s.lineNo + 1, "the input could not be read");
  s.Flush();
  // A last record needs no blank line after it.
  return s.builder.End(out);
}

// Unlike the reader, this holds every record in memory at once.
std::vector<LdifRecord> ReadLdifRecords(std::istream& in) {
  std::vector<LdifRecord> records;
  LdifRecordReader reader(in);
  LdifRecord r;
  while (reader.Next(r)) records.push_back(std::move(r));
  return records;
}

std::string LdifLine(const std::string& type, const std::string& value) {
  // Written as "type:" with no space, which the reader takes back as an empty value.
  if (value.empty()) return type + ":";
  if (NeedsBase64(value)) return type + ":: " + Base64Encode(value);
  return type + ": " + value;
}

// Example: "Ma" is 0x4D 0x61, so n = 0x4D6100, whose sextets 19, 22, 4 give "TWE" and the missing
// third byte gives "=": "TWE=".
std::string Base64Encode(const std::string& bytes) {
  std::string out;
  // Four characters per started group of three bytes: 4 bytes reserve (6/3)*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Casting through unsigned char keeps bytes of 0x80 and above from sign-extending into the
    // upper bits.
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

// Spaces and tabs are removed first, then the length must be a multiple of 4; empty text decodes
// to nothing and returns true.
bool Base64Decode(const std::string& text, std::string& out) {
  out.clear();
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.size() % 4) return false;
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (size_t i = 0; i < digits.size(); i += 4) {
    bool last = i + 4 == digits.size();
    int pad = 0;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = digits[i + k];
      // '=' is accepted only in the last group at position 2 or 3, and is shifted in as zero bits
      // so the bytes before it keep their places: "TWE=" gives pad 1 and two bytes, "Ma".
      if (c == '=' && last && k >= 2) {
        ++pad;
        n <<= 6;
        continue;
      }
      int s = sextet(c);
      if (s < 0 || pad) return false;  // a digit after "=" or a foreign character
      n = (n << 6) | static_cast<uint32_t>(s);
    }
    out += static_cast<char>((n >> 16) & 255);
    if (pad < 2) out += static_cast<char>((n >> 8) & 255);
    if (pad < 1) out += static_cast<char>(n & 255);
  }
  return true;
}

}  // namespace dirclient
