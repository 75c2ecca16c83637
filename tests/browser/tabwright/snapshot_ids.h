#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ovrin::test {

// The id on the first line of a snapshot text holding part.
inline std::string idOf(std::string_view text, std::string_view part) {
  auto at = text.find(part);
  EXPECT_NE(at, std::string_view::npos) << part << " in:\n" << text;
  if (at == std::string_view::npos) return {};
  auto lineStart = text.rfind('\n', at);
  auto line = text.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
  auto open = line.find('[');
  auto close = line.find(']');
  EXPECT_TRUE(open != std::string_view::npos && close != std::string_view::npos && close < line.find(part)) << line;
  return std::string(line.substr(open + 1, close - open - 1));
}

}  // namespace ovrin::test
