/*
 * Splits dotted names into parts and LDAP DNs into type and value pairs, and writes parts and DNs
 * back with the escapes their parsers undo. ParseDotted splits on unescaped dots but keeps each
 * escape pair in the part, so DropType can still skip an escaped "=" before Unescape removes the
 * backslashes.
 */
#include "platform/client/Names.h"

#include <cctype>
#include <stdexcept>

#include "platform/client/DirClient.h"

namespace dirclient {

namespace {

// "CN=joe" -> "joe" when the text before the first unescaped "=" looks like a type.
std::string DropType(const std::string& raw) {
  // A backslash skips the character after it, so "a\=b" has no type and stays whole.
  size_t eq = std::string::npos;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\') {
      ++i;
      continue;
    }
    if (raw[i] == '=') {
      eq = i;
      break;
    }
  }
  // There is no type when the "=" is missing, comes first, or lies past 32 characters, or when the
  // text before it holds anything but letters, digits, blanks and hyphens: "a/b=c" stays whole.
  if (eq == std::string::npos || eq == 0 || eq > 32) return raw;
  for (size_t i = 0; i < eq; ++i)
    if (!std::isalnum(static_cast<unsigned char>(raw[i])) && raw[i] != ' ' && raw[i] != '-') return raw;
  return raw.substr(eq + 1);
}

std::string Unescape(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

bool IsRootWord(const std::string& s) {
  if (s.size() != 6) return false;
  std::string l;
  for (char c : s) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l == "[root]";
}

}  // namespace

int ParseDotted(const std::string& name, DottedName& out) {
  // Reset first, so a failing parse leaves an empty name.
  out = DottedName{};
  if (name.size() > kMaxDN) return DERR_ILLEGAL_DS_NAME;
  if (name.empty()) return DERR_ILLEGAL_DS_NAME;
  if (IsRootWord(name)) {
    out.root = out.absolute = true;
    return 0;
  }
  std::string s = name;
  if (s[0] == '.') {
    out.absolute = true;
    s.erase(0, 1);
  }
  std::vector<std::string> raw;
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    // The escape pair stays in the part for DropType and Unescape to read; a "\" at the very end
    // fails the name.
    if (s[i] == '\\') {
      if (i + 1 >= s.size()) return DERR_ILLEGAL_DS_NAME;
      cur += s[i];
      cur += s[++i];
    } else if (s[i] == '.') {
      raw.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  raw.push_back(cur);
  // A last part "[Root]" makes the name absolute and is dropped: ".[Root]" is the root itself, and
  // "sales.[Root]" leaves the one part "sales".
  if (!raw.empty() && IsRootWord(raw.back())) {
    raw.pop_back();
    out.absolute = true;
    if (raw.empty()) {
      out.root = true;
      return 0;
    }
  }
  for (const auto& r : raw) {
    std::string part = Unescape(DropType(r));
    // Empty parts fail the name: "a..b", "joe.", a leading ".." or a bare "CN=".
    if (part.empty()) return DERR_ILLEGAL_DS_NAME;
    out.parts.push_back(part);
  }
  return 0;
}

std::string EscapeDottedPart(const std::string& part) {
  std::string out;
  for (char c : part) {
    if (c == '.' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseLdapDn(const std::string& dn) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < dn.size() && dn[i] == ' ') ++i;
  };
  while (true) {
    skipBlanks();
    // The type runs to the "=" and its trailing blanks are trimmed; a missing "=", an empty type
    // or a trailing comma throws.
    std::string type;
    while (i < dn.size() && dn[i] != '=' && dn[i] != ',') type += dn[i++];
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (i >= dn.size() || dn[i] != '=' || type.empty()) throw std::runtime_error("malformed DN \"" + dn + "\"");
    ++i;
    skipBlanks();
    std::string value;
    size_t keepTo = 0;  // trailing blanks that were escaped stay
    while (i < dn.size() && dn[i] != ',') {
      if (dn[i] == '+') throw std::runtime_error("multi-valued RDN not supported in \"" + dn + "\"");
      if (dn[i] == '\\') {
        if (i + 1 >= dn.size()) throw std::runtime_error("DN ends in \\: \"" + dn + "\"");
        char n = dn[i + 1];
        if (std::isxdigit(static_cast<unsigned char>(n)) && i + 2 < dn.size() &&
            std::isxdigit(static_cast<unsigned char>(dn[i + 2]))) {
          value += static_cast<char>(std::stoi(dn.substr(i + 1, 2), nullptr, 16));
          i += 3;
        } else {
          value += n;
          i += 2;
        }
        keepTo = value.size();
        continue;
      }
      value += dn[i++];
    }
    while (value.size() > keepTo && value.back() == ' ') value.pop_back();
    if (value.empty()) throw std::runtime_error("empty RDN value in \"" + dn + "\"");
    out.emplace_back(type, value);
    if (i >= dn.size()) break;
    ++i;  // ','
  }
  return out;
}

std::string FormatLdapDn(const std::vector<std::pair<std::string, std::string>>& rdns) {
  std::string out;
  for (const auto& [type, value] : rdns) {
    if (!out.empty()) out += ',';
    out += type + '=';
    for (size_t k = 0; k < value.size(); ++k) {
      char c = value[k];
      bool edgeBlank = c == ' ' && (k == 0 || k + 1 == value.size());
      if (c == ',' || c == '+' || c == '=' || c == '\\' || c == '"' || c == '<' || c == '>' || c == ';' ||
          edgeBlank || (k == 0 && c == '#'))
        out += '\\';
      out += c;
    }
  }
  return out;
}

}  // namespace dirclient
