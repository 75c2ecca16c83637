#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::markdown {

// Gumbo spends time in proportion to the depth of open elements on many
// tags, so a page of 100,000 nested divs takes minutes to parse. This pass
// finds the tags as the HTML tokenizer does, keeps an estimate of the open
// elements, and removes each start tag that would open one deeper than
// maxDepth: what lies deeper stays, as content of the element at the limit,
// much as a browser flattens markup nested past its own limit. The estimate
// follows well-formed and ordinary sloppy markup; markup built to mislead it
// is left to the parse budgets. Nothing when no tag goes.
std::optional<std::string> limitNesting(std::string_view html, std::size_t maxDepth);

}  // namespace ovrin::markdown
