/*
 * Checks a password against its stored form by splitting the text at '$', choosing PBKDF2 or a
 * salted digest by the first field, recomputing from the hex-decoded salt and comparing in
 * constant time. HashPassword always writes the pbkdf2-sha256 form with a fresh random salt. A
 * malformed or unknown stored text gives false, while a failing OpenSSL call throws
 * std::runtime_error.
 */
#include "platform/client/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/client/Values.h"

namespace dirclient {

namespace {

constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;
// Bounds the decoded salt and hash, so a stored hash cannot make Derive produce an output of
// unbounded length.
constexpr size_t kMaxStoredBytes = 1024;  // of a salt or a hash

// Null means an unknown kind, which CheckPassword turns into false.
const EVP_MD* DigestOf(const std::string& digest) {
  if (digest == "sha1") return EVP_sha1();
  if (digest == "sha256") return EVP_sha256();
  if (digest == "sha512") return EVP_sha512();
  return nullptr;
}

// Produces exactly bytes of output: CheckPbkdf2 passes the stored hash's length, so a 64-byte
// stored hash is compared with 64 derived bytes.
std::string Derive(const std::string& password, const std::string& salt, int iterations, const EVP_MD* md,
                   size_t bytes) {
  std::string out(bytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, md, static_cast<int>(bytes),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("password hash failed");
  return out;
}

std::string Digest(const std::string& password, const std::string& salt, const EVP_MD* md) {
  std::string input = password + salt;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  bool ok = EVP_Digest(input.data(), input.size(), out, &n, md, nullptr) == 1;
  // The concatenation holds the password, so it is wiped before the result is checked or thrown
  // on.
  OPENSSL_cleanse(input.data(), input.size());
  if (!ok) throw std::runtime_error("password digest failed");
  return std::string(reinterpret_cast<char*>(out), n);
}

std::vector<std::string> Fields(const std::string& s) {
  // There is always at least one field. "a$$b" gives "a", "" and "b", and an empty stored text
  // gives one empty kind that matches no scheme.
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '$')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool SameBytes(const std::string& a, const std::string& b) {
  // CRYPTO_memcmp takes the same time wherever the bytes differ. The length check must come first
  // because it reads a.size() bytes of both strings.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Salt and hash of a stored form; false when either is not sane hex.
bool SaltAndHash(const std::string& saltHex, const std::string& hashHex, std::string& salt,
                 std::string& hash) {
  return FromHex(saltHex, salt) && FromHex(hashHex, hash) && !salt.empty() &&
         salt.size() <= kMaxStoredBytes && hash.size() >= 16 && hash.size() <= kMaxStoredBytes;
}

bool CheckPbkdf2(const std::string& password, const std::vector<std::string>& f, const EVP_MD* md) {
  // The fields are kind, iterations, salt and hash. At most nine digits keeps atoi within int
  // (999999999 at most) before the range check.
  if (f.size() != 4 || f[1].empty() || f[1].size() > 9 ||
      f[1].find_first_not_of("0123456789") != std::string::npos)
    return false;
  int iterations = std::atoi(f[1].c_str());
  std::string salt, hash;
  if (iterations < 1 || iterations > kMaxHashIterations || !SaltAndHash(f[2], f[3], salt, hash)) return false;
  return SameBytes(Derive(password, salt, iterations, md, hash.size()), hash);
}

bool CheckSaltedDigest(const std::string& password, const std::vector<std::string>& f, const EVP_MD* md) {
  std::string salt, hash;
  if (f.size() != 3 || !SaltAndHash(f[1], f[2], salt, hash)) return false;
  return SameBytes(Digest(password, salt, md), hash);
}

}  // namespace

size_t DigestBytes(const std::string& digest) {
  const EVP_MD* md = DigestOf(digest);
  return md ? static_cast<size_t>(EVP_MD_size(md)) : 0;
}

std::string HashPassword(const std::string& password, int iterations) {
  if (iterations < 1) iterations = 1;
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) throw std::runtime_error("no random bytes for a salt");
  std::string s(reinterpret_cast<char*>(salt), kSaltBytes);
  // 16 salt bytes become 32 hex characters, and the 32-byte hash becomes 64.
  return StoredPbkdf2("sha256", iterations, s, Derive(password, s, iterations, EVP_sha256(), kHashBytes));
}

std::string StoredPbkdf2(const std::string& digest, int iterations, const std::string& salt,
                         const std::string& hash) {
  return "pbkdf2-" + digest + "$" + std::to_string(iterations) + "$" + ToHex(salt) + "$" + ToHex(hash);
}

std::string StoredSaltedDigest(const std::string& digest, const std::string& salt, const std::string& hash) {
  return "s" + digest + "$" + ToHex(salt) + "$" + ToHex(hash);
}

bool CheckPassword(const std::string& password, const std::string& stored) {
  const std::vector<std::string> f = Fields(stored);
  const std::string& kind = f[0];
  if (kind.rfind("pbkdf2-", 0) == 0) {
    // "pbkdf2-sha512" minus its seven-character prefix leaves "sha512".
    const std::string digest = kind.substr(7);
    return DigestOf(digest) && CheckPbkdf2(password, f, DigestOf(digest));
  }
  if (kind.size() > 1 && kind[0] == 's' && DigestOf(kind.substr(1)))
    return CheckSaltedDigest(password, f, DigestOf(kind.substr(1)));
  return false;
}

}  // namespace dirclient
