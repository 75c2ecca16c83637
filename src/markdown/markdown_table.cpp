/*
 * Reads a parsed HTML table into rows of visible cells and judges which layout those cells allow.
 * readTable puts the rows in header, body and footer order; fitsPipeTable and fitsOneLine then
 * look inside the cells through breaksLine, with a looser and a stricter idea of a break.
 * pipeTable works on strings, so cells must be rendered to Markdown before it is called. A
 * TableShape holds pointers into the Gumbo tree and owns no nodes, so the tree must outlive it.
 */
#include "markdown/markdown_table.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "markdown/dom_walk.h"
#include "markdown/element_roles.h"
#include "markdown/markdown_escape.h"

namespace ovrin::markdown {
namespace {

// The child elements of node, hidden ones left out.
std::vector<const GumboNode*> visibleChildren(const GumboNode& node) {
  std::vector<const GumboNode*> found;
  const GumboVector* children = childrenOf(node);
  for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && roleOf(child->v.element) != Role::Hidden) found.push_back(child);
  }
  return found;
}

// Whether a cell asks for more than one row or column. Leading white space is skipped and parsing
// stops at the first non-digit, so " 2px" spans, while "1", "abc" or a missing value does not.
bool spans(const GumboElement& cell) {
  for (const char* name : {"rowspan", "colspan"}) {
    std::string_view value = attribute(cell, name).value_or("");
    // A blank value gives npos here; taking the smaller of that and the size keeps remove_prefix
    // within the view.
    value.remove_prefix(std::min(value.find_first_not_of(" \t\n\r\f"), value.size()));
    unsigned long count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // A number too large for unsigned long is still a span, though count stays 0 then.
    if (error == std::errc::result_out_of_range || (error == std::errc() && count > 1)) return true;
  }
  return false;
}

// What content breaks a line: block content always; in a line of its own,
// also line breaks and a second paragraph.
enum class Line { Cell, Own };

// Whether what lies inside node (not node itself) breaks a line.
bool breaksLine(const GumboNode& node, Line line) {
  bool found = false;
  int paragraphs = 0;
  int blockDepth = 0;  // of paragraph-like elements entered and not left
  auto enter = [&](const GumboNode& child) {
    if (found || child.type != GUMBO_NODE_ELEMENT) return false;
    switch (roleOf(child.v.element)) {
      case Role::Hidden:
        return false;
      case Role::Heading: case Role::Quote: case Role::List: case Role::ListItem: case Role::Preformatted:
      case Role::Table: case Role::TableRow: case Role::Rule:
        found = true;
        return false;
      case Role::LineBreak:
        found = line == Line::Own;
        return false;
      case Role::Block:
        // Counts outermost blocks: a p within a div adds nothing to the div's 1, while two sibling
        // p elements make 2 and break a line of its own.
        paragraphs += blockDepth++ == 0 ? 1 : 0;
        found = line == Line::Own && paragraphs > 1;
        return !found;
      default:
        // A role not listed above breaks no line itself, but what it holds may, so the walk goes
        // on inside it.
        return true;
    }
  };
  auto leave = [&](const GumboNode& child) {
    if (child.type == GUMBO_NODE_ELEMENT && roleOf(child.v.element) == Role::Block) --blockDepth;
  };
  const GumboVector* children = childrenOf(node);
  for (unsigned i = 0; !found && children != nullptr && i < children->length; ++i) {
    walk(*static_cast<const GumboNode*>(children->data[i]), enter, leave);
  }
  return found;
}

// A role attribute that takes the table's semantics away.
bool laysOut(const GumboElement& table) {
  std::string role = asciiLower(trim(attribute(table, "role").value_or(""), " \t\n\r\f"));
  return role == "presentation" || role == "none";
}

bool hasHeaderCell(const std::vector<const GumboNode*>& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const GumboNode* cell) { return cell->v.element.tag == GUMBO_TAG_TH; });
}

}  // namespace

TableShape readTable(const GumboNode& table) {
  TableShape shape;
  // Kept apart until all children are read, since a tfoot may stand before the tbody in the markup
  // and its rows still go last.
  std::vector<const GumboNode*> head, body, foot;
  for (const GumboNode* child : visibleChildren(table)) {
    switch (child->v.element.tag) {
      case GUMBO_TAG_CAPTION:
        if (shape.caption == nullptr) shape.caption = child;
        break;
      case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: {
        auto& rows = child->v.element.tag == GUMBO_TAG_THEAD ? head : child->v.element.tag == GUMBO_TAG_TFOOT ? foot : body;
        for (const GumboNode* row : visibleChildren(*child)) {
          if (row->v.element.tag == GUMBO_TAG_TR) rows.push_back(row);
        }
        break;
      }
      case GUMBO_TAG_TR:
        body.push_back(child);
        break;
      default:
        break;
    }
  }
  // Must be read before the body and footer rows join head, or a table with any rows would seem to
  // have a header row.
  bool headerRow = !head.empty();
  head.insert(head.end(), body.begin(), body.end());
  head.insert(head.end(), foot.begin(), foot.end());
  bool headerCells = false;
  for (const GumboNode* row : head) {
    auto cells = rowCells(*row);
    headerCells = headerCells || hasHeaderCell(cells);
    // Rows without visible cells are dropped. The header check comes before the move, which gives
    // the cells away.
    if (!cells.empty()) shape.rows.push_back(std::move(cells));
  }
  shape.data = (headerRow || headerCells) && !laysOut(table.v.element);
  return shape;
}

// Line breaks and several paragraphs pass, as Line::Cell lets them.
bool fitsPipeTable(const TableShape& shape) {
  if (shape.caption != nullptr && breaksLine(*shape.caption, Line::Cell)) return false;
  for (const auto& row : shape.rows) {
    for (const GumboNode* cell : row) {
      if (spans(cell->v.element) || breaksLine(*cell, Line::Cell)) return false;
    }
  }
  return true;
}

std::vector<const GumboNode*> rowCells(const GumboNode& row) {
  std::vector<const GumboNode*> cells;
  for (const GumboNode* cell : visibleChildren(row)) {
    GumboTag tag = cell->v.element.tag;
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) cells.push_back(cell);
  }
  return cells;
}

// Cells are judged one by one, so two cells with a paragraph each still fit, and so does an empty
// row.
bool fitsOneLine(const std::vector<const GumboNode*>& cells) {
  return std::none_of(cells.begin(), cells.end(), [](const GumboNode* cell) { return breaksLine(*cell, Line::Own); });
}

// The widest row sets the column count. Rows {a, b} and {c} give "| a | b |", "| --- | --- |" and
// "| c |  |".
std::vector<std::string> pipeTable(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out = "|";
    for (std::size_t i = 0; i < columns; ++i) {
      out += ' ';
      // The cell is finished Markdown by now, so pipes inside its code spans and links are escaped
      // too.
      if (i < cells.size()) out += escapePipes(cells[i]);
      out += " |";
    }
    return out;
  };
  std::vector<std::string> lines;
  if (rows.empty()) return lines;
  lines.push_back(line(rows.front()));
  std::string delimiter = "|";
  for (std::size_t i = 0; i < columns; ++i) delimiter += " --- |";
  lines.push_back(std::move(delimiter));
  for (std::size_t i = 1; i < rows.size(); ++i) lines.push_back(line(rows[i]));
  return lines;
}

}  // namespace ovrin::markdown
