#pragma once

#include <string>

#include "devtools/element.h"

namespace ovrin::browser {

// The live element behind an element id, with the role and name its
// snapshot line shows.
struct Element {
  devtools::Element el;  // fails at once rather than polling for the element
  std::string role;
  std::string name;  // as the browser gives it, not normalized
  std::string id;    // the element id it was resolved from

  // What an action reports on success: the role and the quoted name, as in
  // button "Sign in"; "ok" for an element without a name.
  std::string String() const;
  // What errors name: the description, or for an element without a name its
  // role and id, as in button [a3f81c2], which the agent can find again.
  std::string Sel() const;
};

}  // namespace ovrin::browser
