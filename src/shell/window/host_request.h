#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace ovrin::shell {

// What the page asks of the window through window.ovrinHost.
struct OpenURLRequest {
  std::string url;  // an http or https address
};
struct ChooseFolderRequest {
  std::string title;
  std::string start;  // may be empty
};
struct CopyTextRequest {
  std::string text;
};
using HostRequest = std::variant<OpenURLRequest, ChooseFolderRequest, CopyTextRequest>;

// Reads a message of the host object's script, the JSON text
// {"method": name, "args": [strings]}. The page is not trusted: anything but
// a known method with the right number of strings of bounded length, and an
// http(s) address to open, is refused with the reason.
Result<HostRequest> parseHostRequest(std::string_view message);

}  // namespace ovrin::shell
