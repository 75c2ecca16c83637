#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::filters {

// Which text a section is cut from: snapshot lines, whose headings read
// heading[2] "Title", or Markdown, whose headings read "## Title" outside
// fenced code blocks.
enum class HeadingForm { Snapshot, Markdown };

struct Heading {
  int level = 0;
  std::string title;
};

// The heading a line holds in that form, if any.
std::optional<Heading> headingOf(std::string_view line, HeadingForm form);

// A line opening or closing a fenced code block: ``` or ~~~ after any
// leading white space.
bool isCodeFence(std::string_view line);

// The lines from the first heading whose title is section up to the next
// heading of the same or a higher rank. Titles compare as normalized text
// without regard to case, as written or as read (without Markdown markup and
// permalink marks). When no title is the section, the one heading that
// begins with its words ("Collection Functions" for "Collection Functions
// (Arrays or Objects)") is taken. An empty section keeps the text; no such
// heading, or several, fail, listing the headings there are.
Result<std::string> applySection(std::string_view text, std::string_view section, HeadingForm form);

}  // namespace ovrin::filters
