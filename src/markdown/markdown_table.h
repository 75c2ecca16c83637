#pragma once

#include <string>
#include <vector>

#include <gumbo.h>

namespace ovrin::markdown {

// A table's cells row by row, header row first, and whether it can be a
// pipe table: no cell spans rows or columns, and neither a cell nor the
// caption holds block content (lists, quotes, code blocks, headings, rules,
// tables). Paragraphs and divs inside a cell run together on its line.
struct TableShape {
  const GumboNode* caption = nullptr;
  std::vector<std::vector<const GumboNode*>> rows;
  bool simple = true;
};

TableShape read_table(const GumboNode& table);

// The lines of a pipe table of cells in Markdown, the first row as header,
// short rows filled up with empty cells.
std::vector<std::string> pipe_table(const std::vector<std::vector<std::string>>& rows);

}  // namespace ovrin::markdown
