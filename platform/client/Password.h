// Salted password hashes as stored on user objects (the hidden "Password
// Hash" attribute):
//   "pbkdf2-sha256$ITERATIONS$SALT$HASH"  what passwd sets (and imports)
//   "pbkdf2-sha512$ITERATIONS$SALT$HASH"  imported
//   "ssha1$SALT$HASH", "ssha256$SALT$HASH", "ssha512$SALT$HASH"
//                                         imported: digest of password + salt
// SALT and HASH in hex; no form holds the password itself.
#pragma once

#include <string>

namespace dirclient {

/// The highest PBKDF2 iteration count a stored hash may ask for, so that a
/// login always ends in reasonable time.
constexpr int kMaxHashIterations = 10000000;

/// "pbkdf2-sha256$iterations$salt-hex$hash-hex" of password with a fresh salt.
std::string HashPassword(const std::string& password, int iterations);
/// True when password matches the stored hash; a malformed hash never matches.
bool CheckPassword(const std::string& password, const std::string& stored);

/// The stored form of a PBKDF2-HMAC hash; digest is "sha1", "sha256" or "sha512".
std::string StoredPbkdf2(const std::string& digest, int iterations, const std::string& salt,
                         const std::string& hash);
/// The stored form of a salted digest of password + salt.
std::string StoredSaltedDigest(const std::string& digest, const std::string& salt, const std::string& hash);
/// Bytes of one digest of the kind; 0 for a kind not known.
size_t DigestBytes(const std::string& digest);

}  // namespace dirclient
