#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin::markdown {

// Where a piece of text lands, as far as escaping needs to know.
struct TextPlace {
  bool startsBlock = false;  // at a line start where block markers count
  char before = '\n';         // the character written just before; '\n' at a line start
  char after = '\n';          // the character written just after; '\n' at a line end
};

// Appends text with a backslash before each character that would otherwise
// read as Markdown in this place, and before no other.
void appendText(std::string& out, std::string_view text, TextPlace place);

// A link or image destination: bare when it can be, else within <...>.
std::string linkDestination(std::string_view url);

// " \"title\"" to follow a destination; empty for an empty title.
std::string linkTitle(std::string_view title);

// A code span holding text, its fence longer than any run of backticks in it.
std::string codeSpan(std::string_view text);

// The fence of a code block: backticks, more than in any run within code,
// three at least.
std::string codeFence(std::string_view code);

// Escapes the trailing run of '#' of a heading line, which would otherwise
// read as a closing sequence; the heading's content starts at `from`.
void escapeHeadingEnd(std::string& line, std::size_t from);

// A table cell's Markdown with its pipes escaped.
std::string escapePipes(std::string_view cell);

}  // namespace ovrin::markdown
