#pragma once

#include <string_view>

// The fixed examples that corrective messages quote: compact JSON with a
// space after every comma and colon.
namespace ovrin::mcp::examples {

// Wraps the text of kGroup in a "tabs" array, and kGroup in turn holds the text of kClick.
inline constexpr std::string_view kCall =
    R"({"tabs": [{"tab": "abc1234", "output": "snapshot", "actions": [{"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"}]}]})";
inline constexpr std::string_view kGroup =
    R"({"tab": "abc1234", "output": "snapshot", "actions": [{"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"}]})";
// Shows that "list" goes under the top-level "browser" key, with no tab or output beside it. The
// inner object is the text of kList.
inline constexpr std::string_view kListPlacement =
    R"({"browser": [{"reason": "find the tab the user mentioned", "action": "list"}]})";

// The example of an action as such, and of the click verb.
inline constexpr std::string_view kClick =
    R"({"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"})";

// Used in the type example and the output description alike.
inline constexpr std::string_view kEmail = "jane@example.com";

}  // namespace ovrin::mcp::examples
