#pragma once

#include <string_view>

namespace ovrin::autoupdater {

// Whether candidate ranks strictly above current by Semantic Versioning 2.0.0
// precedence. Either may lack the leading "v" and may be short ("1", "1.2",
// taken as "1.0.0", "1.2.0"); build metadata does not count. A version that
// does not parse ranks below every valid one, and two such rank equal.
bool isNewer(std::string_view candidate, std::string_view current);

}  // namespace ovrin::autoupdater
