#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ovrin::mcp {

inline constexpr std::size_t kMaxIncludeElementIDs = 20;
inline constexpr std::size_t kMaxScopeSelectors = 20;
inline constexpr std::size_t kMaxSelectorBytes = 64;
inline constexpr std::size_t kMaxMatchBytes = 200;
inline constexpr std::size_t kMaxSectionBytes = 120;

// At least seven characters, each a hex digit (either case) or a dot: tab
// ids and element ids, dotted ids of elements in frames included.
bool isHexID(std::string_view text);

Status checkElementID(std::string_view field, std::string_view value, std::string_view example);
Status validateScope(std::string_view field, const std::vector<std::string>& selectors);

}  // namespace ovrin::mcp
