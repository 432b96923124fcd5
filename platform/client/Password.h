// Salted, slow password hashes (PBKDF2-HMAC-SHA256) as stored on user objects.
#pragma once

#include <string>

namespace dirclient {

/// "pbkdf2-sha256$iterations$salt-hex$hash-hex" of password with a fresh salt.
std::string HashPassword(const std::string& password, int iterations);
/// True when password matches the stored hash; a malformed hash never matches.
bool CheckPassword(const std::string& password, const std::string& stored);

}  // namespace dirclient
