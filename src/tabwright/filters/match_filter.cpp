#include "tabwright/filters/match_filter.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"

namespace ovrin::filters {

// The piece after the text's last line feed is a line too: kept, as an
// empty last line, only when the pattern matches an empty line.
Result<std::string> applyMatch(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return std::string(text);
  RE2::Options options;
  options.set_log_errors(false);  // the error goes back to the agent instead
  const RE2 compiled(pattern, options);
  if (!compiled.ok()) {
    return fail(Error::WithCause(fmt::format("invalid match regex {}: {}", quote(pattern), compiled.error()),
                                  Error(compiled.error())));
  }
  std::string kept;
  bool first = true;
  for (std::size_t start = 0;;) {
    auto end = text.find('\n', start);
    auto line = text.substr(start, end - start);
    if (RE2::PartialMatch(line, compiled)) {
      if (!first) kept += '\n';
      kept += line;
      first = false;
    }
    if (end == std::string_view::npos) return kept;
    start = end + 1;
  }
}

}  // namespace ovrin::filters
