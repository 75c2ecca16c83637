/*
 * Measures how much of one list of texts reappears, in order, in another. The common prefix and
 * suffix are counted directly, the middle is turned into integers, and a table kept as a single
 * row finds the longest common subsequence of what remains. difference_share turns that length
 * into the share of new texts.
 */
#include "devtools/lcs.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ovrin::devtools {
namespace {

// Texts as small integers, so the table compares numbers.
std::pair<std::vector<int>, std::vector<int>> intern(std::span<const std::string_view> a,
                                                     std::span<const std::string_view> b) {
  // One map serves both lists, so equal texts get equal numbers across them: "p", "q", "p" becomes
  // 0, 1, 0.
  std::unordered_map<std::string_view, int> ids;
  auto number = [&](std::span<const std::string_view> texts) {
    std::vector<int> out;
    out.reserve(texts.size());
    for (auto text : texts) out.push_back(ids.try_emplace(text, static_cast<int>(ids.size())).first->second);
    return out;
  };
  auto first = number(a);
  return {std::move(first), number(b)};
}

}  // namespace

std::size_t longest_common_subsequence(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  // Snapshots a moment apart mostly agree at both ends; only the middle needs the table.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The prefix is taken off both sizes so that no item counts twice: for {"p", "p"} and {"p"} the
  // prefix is 1 and the suffix stays 0.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  auto [x, y] = intern(a.subspan(prefix, a.size() - prefix - suffix), b.subspan(prefix, b.size() - prefix - suffix));
  // The length is the same either way round, so the swap only makes the row as short as possible.
  if (x.size() < y.size()) std::swap(x, y);

  // One row of the classic table, over the shorter list.
  std::vector<std::size_t> row(y.size() + 1, 0);
  for (int item : x) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost to the current
    // row. It is therefore saved in above before each overwrite.
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      std::size_t above = row[j];
      row[j] = item == y[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return prefix + suffix + row.back();
}

// Texts that were only removed do not count. From {a, b} to {a, b, c, d} the share is 1 - 2/4 =
// 0.5; from {a, b} to {a} it is 0.
double difference_share(std::span<const std::string_view> previous, std::span<const std::string_view> current) {
  if (current.empty()) return 0;
  auto common = longest_common_subsequence(previous, current);
  return 1.0 - static_cast<double>(common) / static_cast<double>(current.size());
}

}  // namespace ovrin::devtools
