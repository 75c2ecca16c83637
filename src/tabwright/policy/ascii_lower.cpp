/*
 * Lowers A-Z byte by byte, so multi-byte UTF-8 characters stay intact: "QÉ" becomes "qÉ".
 */
#include "tabwright/policy/ascii_lower.h"

#include <algorithm>

namespace ovrin::policy {

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

}  // namespace ovrin::policy
