#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::shell {

// Where a web address belongs: its scheme, host and port, lowered, with the
// scheme's default port filled in.
struct WebOrigin {
  std::string scheme;  // "http" or "https"
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const WebOrigin&) const = default;
};

// The origin of an absolute http or https address with a host; none for any
// other text. The only kind of address the window lets out to a browser.
std::optional<WebOrigin> webOrigin(std::string_view address);

}  // namespace ovrin::shell
