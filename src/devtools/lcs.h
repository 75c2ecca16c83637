#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ovrin::devtools {

// The length of the longest common subsequence of two lists of texts.
std::size_t longest_common_subsequence(std::span<const std::string_view> a, std::span<const std::string_view> b);

// 1 - LCS(previous, current) / length(current): the share of the current
// list that is new; 0 when current is empty.
double difference_share(std::span<const std::string_view> previous, std::span<const std::string_view> current);

}  // namespace ovrin::devtools
