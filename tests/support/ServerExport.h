// The export of a directory server kept as a test fixture (server-export.ldif
// beside this file): the tree dc=example,dc=com as a server writes it, with
// operational attributes, folded lines, base64 values and password hashes.
#pragma once

#include <ostream>
#include <string>

/// The text of server-export.ldif; empty (and a test failure) when the
/// source tree is not found through TARNEL_SOURCE_DIR.
std::string ServerExportLdif();

/// The fixture's path.
std::string ServerExportPath();

/// The users of the fixture with a password and their passwords
/// (the uid followed by "-pass"), one per hash scheme of the file.
struct ExportedLogin {
  const char* user;  // dotted name
  const char* scheme;
  const char* password;
};
extern const ExportedLogin kExportedLogins[7];
inline void PrintTo(const ExportedLogin& login, std::ostream* os) {
  *os << login.user << " " << login.scheme;
}
