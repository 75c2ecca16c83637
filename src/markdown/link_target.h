#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::markdown {

// Link and image targets as an agent can open them: resolved against the
// document's base URL as RFC 3986 resolves references, so a bare fragment
// becomes the page with that fragment and an empty target the page itself.
// Nothing in a target is decoded: what the page wrote is percent-encoded
// where a URL must be, then joined to the base.
class LinkTargets {
 public:
  // An empty base, or one without a scheme, leaves relative targets as the
  // page wrote them.
  explicit LinkTargets(std::string_view baseURL);

  // The absolute target; none for a javascript: target, which leads nowhere
  // an agent can go. Spaces, non-ASCII characters and the like are
  // percent-encoded, as browsers do; absolute targets stay as written.
  std::optional<std::string> Resolve(std::string_view href) const;

 private:
  std::string base_;  // percent-encoded and absolute, or empty
};

}  // namespace ovrin::markdown
