// "userPassword" values of an LDIF export, as directory servers write them,
// turned into the stored hashes of Password.h.
//
// Accepted (scheme names without case):
//   {SSHA} {SSHA256} {SSHA512}  base64 of digest(password + salt) + salt
//   {PBKDF2-SHA256} {PBKDF2-SHA512}
//       ITERATIONS$SALT$HASH with SALT and HASH in base64 ("." for "+" and
//       no padding allowed), or base64 of a 4-byte big-endian iteration
//       count, a 64-byte salt and the hash (also written {PBKDF2_SHA256})
// Refused: clear text, unsalted digests ({SHA}, {MD5}, ...), and schemes
// that cannot be checked here ({CRYPT}, {SMD5}, ...).
#pragma once

#include <string>

namespace dirclient {

/// The stored hash of a userPassword value, or "" with reason set when the
/// value is refused. The reason never holds any part of the value.
std::string StoredHashOfUserPassword(const std::string& value, std::string& reason);

}  // namespace dirclient
