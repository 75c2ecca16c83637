#include "markdown/markdown_table.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "markdown/dom_walk.h"
#include "markdown/element_roles.h"
#include "markdown/markdown_escape.h"

namespace ovrin::markdown {
namespace {

// The child elements of node, hidden ones left out.
std::vector<const GumboNode*> visible_children(const GumboNode& node) {
  std::vector<const GumboNode*> found;
  const GumboVector* children = children_of(node);
  for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && role_of(child->v.element) != Role::Hidden) found.push_back(child);
  }
  return found;
}

bool spans(const GumboElement& cell) {
  for (const char* name : {"rowspan", "colspan"}) {
    std::string_view value = attribute(cell, name).value_or("");
    value.remove_prefix(std::min(value.find_first_not_of(" \t\n\r\f"), value.size()));
    unsigned long count = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error == std::errc::result_out_of_range || (error == std::errc() && count > 1)) return true;
  }
  return false;
}

bool holds_blocks(const GumboNode& node) {
  bool found = false;
  walk(
      node,
      [&](const GumboNode& child) {
        if (found) return false;
        if (child.type != GUMBO_NODE_ELEMENT) return false;
        switch (role_of(child.v.element)) {
          case Role::Hidden:
            return false;
          case Role::Heading: case Role::Quote: case Role::List: case Role::ListItem:
          case Role::Preformatted: case Role::Table: case Role::Rule:
            found = true;
            return false;
          default:
            return true;
        }
      },
      [](const GumboNode&) {});
  return found;
}

bool fits_a_line(const GumboNode& cell) { return !spans(cell.v.element) && !holds_blocks(cell); }

}  // namespace

TableShape read_table(const GumboNode& table) {
  TableShape shape;
  std::vector<const GumboNode*> head, body, foot;
  for (const GumboNode* child : visible_children(table)) {
    switch (child->v.element.tag) {
      case GUMBO_TAG_CAPTION:
        if (shape.caption == nullptr) shape.caption = child;
        break;
      case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: {
        auto& rows = child->v.element.tag == GUMBO_TAG_THEAD ? head : child->v.element.tag == GUMBO_TAG_TFOOT ? foot : body;
        for (const GumboNode* row : visible_children(*child)) {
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
  if (shape.caption != nullptr && holds_blocks(*shape.caption)) {
    shape.simple = false;
    return shape;
  }
  head.insert(head.end(), body.begin(), body.end());
  head.insert(head.end(), foot.begin(), foot.end());
  for (const GumboNode* row : head) {
    std::vector<const GumboNode*> cells;
    for (const GumboNode* cell : visible_children(*row)) {
      GumboTag tag = cell->v.element.tag;
      if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
      if (!fits_a_line(*cell)) {
        shape.simple = false;
        return shape;
      }
      cells.push_back(cell);
    }
    if (!cells.empty()) shape.rows.push_back(std::move(cells));
  }
  return shape;
}

std::vector<std::string> pipe_table(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string out = "|";
    for (std::size_t i = 0; i < columns; ++i) {
      out += ' ';
      if (i < cells.size()) out += escape_pipes(cells[i]);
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
