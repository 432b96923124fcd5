/*
 * Turns one userPassword value into a stored hash: SchemeOf reads the "{SCHEME}" prefix,
 * kCheckable picks a parser, and the parser decodes the rest and hands digest name, salt and hash
 * to StoredSaltedDigest or StoredPbkdf2. Any other scheme, or a body that fails a parser's length
 * or range checks, gives "" and a refusal reason, chosen from kUnsalted, kUncheckable or the
 * parser's own message.
 */
#include "platform/client/PasswordSchemes.h"

#include <cstdint>

#include "platform/client/Ldif.h"
#include "platform/client/Password.h"
#include "platform/client/Schema.h"

namespace dirclient {

namespace {

constexpr size_t kMaxSaltBytes = 256;
constexpr size_t kBinarySaltBytes = 64;  // of the binary PBKDF2 form

struct CheckableScheme {
  const char* name;  // small letters, without braces
  const char* digest;
  bool pbkdf2;
};

// Matching is by exact string, so both PBKDF2 spellings of sha256 are listed; "{PBKDF2_SHA512}" is
// in no list and gets the generic refusal.
constexpr CheckableScheme kCheckable[] = {
    {"ssha", "sha1", false},           {"ssha256", "sha256", false},      {"ssha512", "sha512", false},
    {"pbkdf2-sha256", "sha256", true}, {"pbkdf2_sha256", "sha256", true}, {"pbkdf2-sha512", "sha512", true},
};

// Schemes servers write that hold no salt; named in the refusal.
constexpr const char* kUnsalted[] = {"sha", "sha1", "sha256", "sha384", "sha512", "md5"};
// Salted schemes this directory cannot check; named in the refusal.
constexpr const char* kUncheckable[] = {"crypt",  "smd5",   "ssha384",  "pbkdf2", "pbkdf2-sha1",
                                        "argon2", "bcrypt", "md5crypt", "sasl",   "k5key"};

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// The scheme of "{SCHEME}rest" in small letters; "" for a value of no scheme.
std::string SchemeOf(const std::string& value, std::string& rest) {
  if (value.empty() || value[0] != '{') return "";
  size_t close = value.find('}');
  // The first "}" ends the name: "{}" and names over 31 characters are refused, and "{SSHA}abc"
  // gives "ssha" with rest "abc". rest is set only when a scheme is returned.
  if (close == std::string::npos || close == 1 || close > 32) return "";
  for (size_t i = 1; i < close; ++i)
    if (!IsSchemeChar(value[i])) return "";
  rest = value.substr(close + 1);
  return Lower(value.substr(1, close - 1));
}

template <size_t N>
bool Listed(const char* const (&list)[N], const std::string& scheme) {
  for (const char* s : list)
    if (scheme == s) return true;
  return false;
}

std::string Braced(std::string scheme) {
  for (char& c : scheme)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return "{" + scheme + "}";
}

// Base64 as servers write it in hashes: "." may stand for "+" and the
// padding may be left off.
bool DecodeHashBase64(std::string text, std::string& out) {
  for (char& c : text)
    if (c == '.') c = '+';
  // A length of 4k+1 can never be base64; other lengths are padded, so "abcdef" becomes
  // "abcdef==". An empty result is refused, which also refuses an empty SALT or HASH field.
  if (text.size() % 4 == 1) return false;
  while (text.size() % 4) text += '=';
  return Base64Decode(text, out) && !out.empty();
}

bool ParseIterations(const std::string& text, int& iterations) {
  // Digits only, so the signs and spaces stol would take are refused, and at most 9 of them, so
  // the value fits a long before the range check.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long n = std::stol(text);
  if (n < 1 || n > kMaxHashIterations) return false;
  iterations = static_cast<int>(n);
  return true;
}

std::string FromSaltedDigest(const CheckableScheme& s, const std::string& rest, std::string& reason) {
  const std::string name = Braced(s.name);
  std::string bytes;
  size_t digest = DigestBytes(s.digest);
  // The bytes are the digest followed by the salt: with a 32-byte digest and 40 decoded bytes, the
  // hash is the first 32 and the salt the last 8.
  if (!DecodeHashBase64(rest, bytes) || bytes.size() < digest) {
    reason = "a " + name + " value that is not base64 of a digest and its salt";
    return "";
  }
  if (bytes.size() == digest || bytes.size() - digest > kMaxSaltBytes) {
    reason = bytes.size() == digest ? "a " + name + " value without a salt is refused"
                                    : "a " + name + " value with a salt longer than 256 bytes";
    return "";
  }
  return StoredSaltedDigest(s.digest, bytes.substr(digest), bytes.substr(0, digest));
}

// ITERATIONS$SALT$HASH, or the binary form without "$".
std::string FromPbkdf2(const CheckableScheme& s, const std::string& rest, std::string& reason) {
  const std::string name = Braced(s.name);
  int iterations = 0;
  std::string salt, hash;
  // Any "$" selects the text form, which needs exactly two; a third one, or only one, refuses the
  // value.
  if (rest.find('$') != std::string::npos) {
    size_t a = rest.find('$');
    size_t b = rest.find('$', a + 1);
    bool ok = b != std::string::npos && rest.find('$', b + 1) == std::string::npos;
    if (!ok || !ParseIterations(rest.substr(0, a), iterations) ||
        !DecodeHashBase64(rest.substr(a + 1, b - a - 1), salt) ||
        !DecodeHashBase64(rest.substr(b + 1), hash)) {
      reason = "a " + name + " value that is not ITERATIONS$SALT$HASH (up to " +
               std::to_string(kMaxHashIterations) + " iterations)";
      return "";
    }
  } else {
    std::string bytes;
    // At least 84 bytes: 4 for the count, 64 for the salt and 16 for the shortest hash accepted.
    if (!DecodeHashBase64(rest, bytes) || bytes.size() < 4 + kBinarySaltBytes + 16) {
      reason = "a " + name + " value that is not base64 of an iteration count, a salt and a hash";
      return "";
    }
    uint32_t n = 0;
    // The count is big-endian: leading bytes 00 00 27 10 give 10000.
    for (size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    if (n < 1 || n > static_cast<uint32_t>(kMaxHashIterations)) {
      reason =
          "a " + name + " value with an iteration count outside 1 to " + std::to_string(kMaxHashIterations);
      return "";
    }
    iterations = static_cast<int>(n);
    salt = bytes.substr(4, kBinarySaltBytes);
    hash = bytes.substr(4 + kBinarySaltBytes);
  }
  // Applies to both forms; only the text form can bring a salt over kMaxSaltBytes.
  if (hash.size() < 16 || hash.size() > 1024 || salt.size() > kMaxSaltBytes) {
    reason = "a " + name + " value whose salt or hash has an impossible length";
    return "";
  }
  return StoredPbkdf2(s.digest, iterations, salt, hash);
}

}  // namespace

std::string StoredHashOfUserPassword(const std::string& value, std::string& reason) {
  reason.clear();
  std::string rest;
  const std::string scheme = SchemeOf(value, rest);
  for (const CheckableScheme& s : kCheckable)
    if (scheme == s.name) return s.pbkdf2 ? FromPbkdf2(s, rest, reason) : FromSaltedDigest(s, rest, reason);
  // A malformed prefix also gives an empty scheme, so it is reported as clear text.
  if (scheme.empty() || scheme == "cleartext" || scheme == "plain")
    reason = "a clear-text password is refused (only salted hashes are kept)";
  else if (Listed(kUnsalted, scheme))
    reason = "an unsalted " + Braced(scheme) + " hash is refused (only salted hashes are kept)";
  else if (Listed(kUncheckable, scheme))
    reason = Braced(scheme) + " hashes cannot be checked at login here";
  else
    reason = "a password in a scheme that cannot be checked at login here";
  return "";
}

}  // namespace dirclient
