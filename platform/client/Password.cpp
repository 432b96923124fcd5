#include "platform/client/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "platform/client/Values.h"

namespace dirclient {

namespace {

constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;

std::string Derive(const std::string& password, const std::string& salt, int iterations) {
  unsigned char out[kHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), kHashBytes, out) != 1)
    throw std::runtime_error("password hash failed");
  return std::string(reinterpret_cast<char*>(out), kHashBytes);
}

}  // namespace

std::string HashPassword(const std::string& password, int iterations) {
  if (iterations < 1) iterations = 1;
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) throw std::runtime_error("no random bytes for a salt");
  std::string s(reinterpret_cast<char*>(salt), kSaltBytes);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + ToHex(s) + "$" + ToHex(Derive(password, s, iterations));
}

bool CheckPassword(const std::string& password, const std::string& stored) {
  const std::string prefix = "pbkdf2-sha256$";
  if (stored.compare(0, prefix.size(), prefix) != 0) return false;
  size_t a = prefix.size();
  size_t b = stored.find('$', a);
  if (b == std::string::npos) return false;
  size_t c = stored.find('$', b + 1);
  if (c == std::string::npos) return false;
  int iterations = std::atoi(stored.substr(a, b - a).c_str());
  std::string salt, hash;
  if (iterations < 1 || !FromHex(stored.substr(b + 1, c - b - 1), salt) || !FromHex(stored.substr(c + 1), hash) ||
      hash.size() != kHashBytes)
    return false;
  std::string got = Derive(password, salt, iterations);
  return CRYPTO_memcmp(got.data(), hash.data(), kHashBytes) == 0;
}

}  // namespace dirclient
