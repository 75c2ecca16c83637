/*
 * Sample requests at three depths: a whole call, one tab group and single actions. They are
 * compile-time constants, and the smaller samples reappear word for word inside the larger ones,
 * so an edit to one has to be repeated by hand in the others.
 */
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

inline constexpr std::string_view kOpen =
    R"({"reason": "open the pricing page", "action": "open", "url": "https://example.com/pricing"})";
inline constexpr std::string_view kClose = R"({"reason": "done with the search results", "action": "close"})";
inline constexpr std::string_view kBack = R"({"reason": "return to the results list", "action": "back"})";
inline constexpr std::string_view kForward = R"({"reason": "go forward to the article again", "action": "forward"})";
inline constexpr std::string_view kReload = R"({"reason": "refresh the stale listings", "action": "reload"})";
inline constexpr std::string_view kClick =
    R"({"reason": "dismiss the cookie banner", "action": "click", "id": "a3f81c2"})";
inline constexpr std::string_view kHover =
    R"({"reason": "reveal the row actions menu", "action": "hover", "id": "5b29c44"})";
// The address has to stay equal to kEmail below.
inline constexpr std::string_view kType =
    R"({"reason": "fill the email field", "action": "type", "id": "9c04e1d", "text": "jane@example.com"})";
inline constexpr std::string_view kSelect =
    R"({"reason": "choose the shipping country", "action": "select", "id": "d7e02f3", "option": "United States"})";
inline constexpr std::string_view kKey = R"({"reason": "submit the search", "action": "key", "key": "Enter"})";
// The distance is a JSON number, while the wait below gives its duration as a string with a unit.
inline constexpr std::string_view kScroll = R"({"reason": "load more results", "action": "scroll", "pixels": 1200})";
inline constexpr std::string_view kWait = R"({"reason": "let the results load", "action": "wait", "duration": "2s"})";
// Even a single file is given as an array.
inline constexpr std::string_view kUpload =
    R"({"reason": "attach the resume", "action": "upload", "id": "20fa7b8", "files": ["/Users/me/resume.pdf"]})";
// Single quotes inside the script avoid JSON escapes. A script ending in a closing parenthesis
// would end this raw string early, because that parenthesis followed by a double quote is its
// terminator.
inline constexpr std::string_view kEval =
    R"({"reason": "count the result links", "action": "eval", "js": "document.querySelectorAll('a').length"})";
inline constexpr std::string_view kScreenshot =
    R"({"reason": "save the chart for the user", "action": "screenshot", "path": "/Users/me/shots/chart.jpg"})";
inline constexpr std::string_view kList = R"({"reason": "find the tab the user mentioned", "action": "list"})";

// Used in the type example and the output description alike.
inline constexpr std::string_view kEmail = "jane@example.com";

}  // namespace ovrin::mcp::examples
