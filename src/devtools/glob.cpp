#include "devtools/glob.h"

#include <cstddef>
#include <optional>

namespace ovrin::devtools {

// Greedy with one backtrack point: on a mismatch the last '*' takes one more
// character, which keeps the match linear in practice.
bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::optional<std::size_t> starP, starT;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      char wanted = pattern[escaped ? p + 1 : p];
      if ((!escaped && wanted == '?') || wanted == text[t]) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (!starP) return false;
    p = *starP;
    t = ++*starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace ovrin::devtools
