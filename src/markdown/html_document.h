#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gumbo.h>

#include "base/error.h"

namespace ovrin::markdown {

class GumboArena;

// A page parsed by Gumbo. Nesting past a browser's depth is flattened first
// (limitNesting), and the parse runs within a memory and a time budget in
// proportion to the page (GumboArena): hostile markup ends in an error, not
// in an exhausted machine.
class HTMLDocument {
 public:
  // Fails only when a budget runs out. The tree may point into html, which
  // must outlive the document.
  static Result<HTMLDocument> Parse(std::string_view html);

  HTMLDocument(HTMLDocument&&) noexcept;
  HTMLDocument& operator=(HTMLDocument&&) noexcept;
  ~HTMLDocument();

  // The document node.
  const GumboNode& Root() const { return *output_->document; }

 private:
  HTMLDocument(std::unique_ptr<GumboArena> arena, std::unique_ptr<const std::string> flattened, GumboOutput* output);

  std::unique_ptr<GumboArena> arena_;                 // owns every node
  std::unique_ptr<const std::string> flattened_;      // the text parsed instead of the page's, if any
  GumboOutput* output_;
};

}  // namespace ovrin::markdown
