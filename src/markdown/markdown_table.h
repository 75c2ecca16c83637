#pragma once

#include <string>
#include <vector>

#include <gumbo.h>

namespace ovrin::markdown {

// A table's visible rows of visible cells, header rows first, and whether
// it holds data: a header row (thead) or th cells, unless its role says it
// only lays out the page. Other tables lay out pairs and lists: a form and
// its meaning, a label and its value.
struct TableShape {
  const GumboNode* caption = nullptr;
  std::vector<std::vector<const GumboNode*>> rows;
  bool data = false;
};

TableShape readTable(const GumboNode& table);

// Whether a table can be a pipe table: no cell spans rows or columns, and
// neither a cell nor the caption holds block content (lists, quotes, code
// blocks, headings, rules, tables). Paragraphs and divs inside a cell run
// together on its line.
bool fitsPipeTable(const TableShape& shape);

// The visible cells of a row.
std::vector<const GumboNode*> rowCells(const GumboNode& row);

// Whether a row's cells read as one line of text: none holds block
// content, a line break or more than one paragraph.
bool fitsOneLine(const std::vector<const GumboNode*>& cells);

// The lines of a pipe table of cells in Markdown, the first row as header,
// short rows filled up with empty cells.
std::vector<std::string> pipeTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace ovrin::markdown
