/*
 * Translates between output kinds and their names in both directions from a single table, so
 * parsing and printing can't disagree.
 */
#include "tabwright/mcp/output_kind.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::mcp {

namespace {

constexpr std::array<std::pair<OutputKind, std::string_view>, 4> kNames = {{
    {OutputKind::Snapshot, "snapshot"},
    {OutputKind::Markdown, "markdown"},
    {OutputKind::HTML, "html"},
    {OutputKind::None, "none"},
}};

}  // namespace

Result<OutputKind> outputKindOf(std::string_view name) {
  // The match is exact and case-sensitive: "html" is found, while "HTML" and an empty name get the
  // error.
  auto it = std::ranges::find(kNames, name, &std::pair<OutputKind, std::string_view>::second);
  if (it == kNames.end()) {
    return fail(fmt::format("\"output\" must be \"snapshot\", \"markdown\", \"html\", or \"none\", got {}", quote(name)));
  }
  return it->first;
}

std::string_view outputName(OutputKind kind) {
  // The result is dereferenced without an end check, so each enumerator must have a row in kNames;
  // add one along with any new kind.
  return std::ranges::find(kNames, kind, &std::pair<OutputKind, std::string_view>::first)->second;
}

}  // namespace ovrin::mcp
