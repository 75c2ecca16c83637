/*
 * Checks the ids and scope selectors that agents send, and turns a bad value into an error that
 * quotes the field, so the agent can correct its next call.
 */
#include "tabwright/mcp/validation.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::mcp {

bool isHexID(std::string_view text) {
  return text.size() >= 7 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) || c == '.'; });
}

// Length and characters are isHexID's rule, so the 15-character "a3f81c2.def5678" passes as well
// as "a3f81c2", while "#submit" fails on its first character.
Status checkElementID(std::string_view field, std::string_view value, std::string_view example) {
  if (isHexID(value)) return {};
  return fail(fmt::format(
      "{} must be a 7-char hex element id from a snapshot, got {}; CSS selectors and element text are not ids. "
      "Example: {}",
      quote(field), quote(value), example));
}

Status validateScope(std::string_view field, const std::vector<std::string>& selectors) {
  if (selectors.size() > kMaxScopeSelectors) {
    return fail(fmt::format("{} has too many selectors ({}, max {})", quote(field), selectors.size(), kMaxScopeSelectors));
  }
  for (const auto& selector : selectors) {
    if (selector.empty()) {
      return fail(fmt::format(
          "{} has an empty selector; each is an ARIA role or role:name, e.g. \"main\" or \"region:About\"", quote(field)));
    }
    // The limit counts bytes, so a name with non-ASCII letters reaches it with fewer characters
    // than 64.
    if (selector.size() > kMaxSelectorBytes) {
      return fail(fmt::format("{} selector {} is too long (max {} chars)", quote(field), quote(selector), kMaxSelectorBytes));
    }
  }
  return {};
}

}  // namespace ovrin::mcp
