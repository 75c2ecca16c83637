/*
 * Digests are computed by OpenSSL into a stack buffer and returned as hex text; a separate
 * comparison checks two strings without stopping at the first difference.
 */
#include "base/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

#include "base/random.h"

namespace ovrin {

std::string sha256Hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr);
  // size, set by OpenSSL, keeps the unused tail of the larger buffer out of the hex.
  return toHex({digest.data(), size});
}

std::string hmacSHA256Hex(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest.data(), &size);
  return toHex({digest.data(), size});
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes one length for both, so sizes must match first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ovrin
