#pragma once

#include <optional>
#include <string_view>

#include <gumbo.h>

namespace ovrin::markdown {

// What an element becomes in Markdown.
enum class Role {
  Inline,        // its content, in the running text: span, label, unknown elements
  Hidden,        // nothing: invisible, or not page content
  Block,         // its content, set apart as paragraphs: p, div, section ...
  Heading,       // h1..h6
  Quote,         // blockquote
  List,          // ul, ol, menu, dir
  ListItem,      // li
  Preformatted,  // pre, listing, xmp, plaintext
  Table,
  TableRow,      // tr
  Rule,          // hr
  LineBreak,     // br
  Emphasis,      // em, i
  Strong,        // strong, b
  Code,          // code, kbd, samp, tt
  Link,          // a with an href
  Image,         // img
  Button,        // button, and input buttons through their value
};

Role roleOf(const GumboElement& element);

// The attribute's value, or nothing when the element lacks it.
std::optional<std::string_view> attribute(const GumboElement& element, const char* name);

// 1 for h1 to 6 for h6.
int headingLevel(const GumboElement& element);

}  // namespace ovrin::markdown
