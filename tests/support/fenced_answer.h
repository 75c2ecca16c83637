#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::test {

// The page texts fenced in a tool's answer, in the order they stand.
std::vector<std::string> fencedTexts(std::string_view answer);

// The answer read as JSON: every fenced page text, which stands raw in the
// answer, is put back as the JSON string it replaced.
Result<boost::json::object> parseFencedAnswer(std::string_view answer);

}  // namespace ovrin::test
