#pragma once

#include <string>
#include <string_view>

namespace ovrin::snapshot {

// url without its query and fragment; unchanged when it does not parse.
std::string stripQueryString(std::string_view url);
// url without a leading origin of the page's own ("https://shop.test/cart"
// shows as "/cart"); unchanged for other hosts, even ones that merely begin
// with the page's host.
std::string relativizeURL(std::string_view url, std::string_view origin);

}  // namespace ovrin::snapshot
