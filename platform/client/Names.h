// Dotted object names ("joe.sales.corp", "CN=joe.OU=sales.O=corp") and LDAP
// DNs ("cn=joe,ou=sales,o=corp").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dirclient {

struct DottedName {
  bool root = false;      // "[Root]" itself
  bool absolute = false;  // a leading "." or a last part "[Root]"
  std::vector<std::string> parts;  // leaf first, types dropped, "\." unescaped
};

/// Parses a dotted name, typed or typeless. "\x" stands for x; a part's type
/// ("CN=") is dropped. Returns 0 or DERR_ILLEGAL_DS_NAME (empty part, a name
/// over kMaxDN characters, a trailing "\").
int ParseDotted(const std::string& name, DottedName& out);

/// A part written into a dotted name: "." and "\" escaped.
std::string EscapeDottedPart(const std::string& part);

/// Parses an LDAP DN into (type, value) pairs, leaf first; throws
/// std::runtime_error with the reason when it is malformed.
std::vector<std::pair<std::string, std::string>> ParseLdapDn(const std::string& dn);
/// An LDAP DN from (type, value) pairs, leaf first, with "," "+" "=" "\" escaped.
std::string FormatLdapDn(const std::vector<std::pair<std::string, std::string>>& rdns);

}  // namespace dirclient
