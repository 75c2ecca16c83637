#include "base/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>
#include <vector>

namespace ovrin {

Result<std::string> randomHex(std::size_t bytes) {
  if (bytes > INT_MAX) return fail("random: too many bytes asked for");
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return fail(std::string("random: ") + reason);
  }
  return toHex(buffer);
}

std::string toHex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace ovrin
