// Any bytes give Markdown or a parse-budget error, never a crash, and the
// Markdown is valid UTF-8 ending in one newline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A base URL with a path and a query, so relative targets are resolved.
  auto markdown = ovrin::markdown::toMarkdown(std::string_view(reinterpret_cast<const char*>(data), size),
                                              "https://shop.test/dir/page.html?q=1");
  if (!markdown || markdown->empty()) return 0;
  if (markdown->back() != '\n') __builtin_trap();
  for (std::string_view rest = *markdown; !rest.empty();) {
    auto c = ovrin::decodeUTF8(rest);
    if (!c.valid) __builtin_trap();
    rest.remove_prefix(c.size);
  }
  return 0;
}
