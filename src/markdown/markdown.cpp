// HTML to Markdown.
//
// Gumbo, an HTML5 parser, reads the page as a browser does (unclosed and
// misnested tags, character references decoded, invalid UTF-8 replaced by
// U+FFFD); the tree is then written as CommonMark plus pipe tables:
//
// Blocks
// - h1..h6: "#" to "######" and a space, on one line: br and blocks inside
//   become spaces, and a trailing "#" is escaped so that it does not read as
//   a closing sequence. Never setext. Empty headings are left out.
// - p, div, section, article, header, footer, nav, aside, main, figure,
//   figcaption, address, details, summary, dl, dt, dd, form, fieldset,
//   legend and the like end the running text. Blocks are separated by one
//   blank line, never more.
// - pre (also listing, xmp, plaintext): a code block fenced with three
//   backticks, more when the code holds a run of three or more. The language
//   is the xxx of a language-xxx or lang-xxx class on its code element, else
//   on the pre. The code stays as it is; tags in it give their text, br a
//   line break.
// - Lists: "- " for bullets, "N. " for ordered lists, counting from their
//   start (clamped to 0..999999999). Items are tight; a nested list starts
//   on the line after its item's text, indented to the item's content, so it
//   reads back as nested (after a blank line when it cannot interrupt a
//   paragraph, being numbered from other than 1). Blocks within an item are
//   separated by blank lines. An empty item shows its marker.
// - blockquote: "> " before each of its lines, "> > " when nested.
// - hr: "* * *".
// - Quotes and list items nested more than 16 deep add no further prefix.
// - table: a data table (a thead row or th cells, and no role of
//   presentation or none) is a pipe table when simple: no rowspan or colspan
//   above 1, and no block content (list, quote, code block, heading, rule,
//   table) in a cell or the caption; paragraphs and divs in a cell run
//   together on its line. The first row (thead's, when there is one) is the
//   header, "|" in cells is escaped, short rows are filled with empty cells,
//   and the caption is a paragraph above.
//   Other tables, layout tables above all, go row by row: a row whose cells
//   hold no block content, line break or second paragraph is a paragraph of
//   one line, its non-empty cells joined by " — " so that a form stays with
//   its meaning (`[xyz]` — character class); another row's cells are
//   paragraphs, and a table nested in one goes row by row in turn.
//
// Inline
// - em, i: "*"; strong, b: "**". Emphasis within the same emphasis adds
//   nothing. Emphasis and links that span blocks are closed at the end of
//   each block and opened again in the next; white space at their edges
//   moves outside them; empty emphasis is left out. So is emphasis that
//   CommonMark would not read as such (punctuation inside a delimiter and a
//   letter outside, as in x**#y**), rather than show stray asterisks.
// - code, kbd, samp, tt: a code span, its fence longer than any run of
//   backticks inside; what it holds is plain text. Spans that meet are one.
// - a with an href: [text](target "title"), written even when empty:
//   [](target). Targets are resolved against the document's base URL
//   (LinkTargets): [text](#part) becomes the page's URL with #part, an empty
//   target the page's URL. A target holding spaces, parentheses, angle
//   brackets or controls goes within <...>. An a without href, or with a
//   javascript: one, is its text.
// - img: ![alt](src "title"), its source resolved likewise; an image without
//   a source (or with a javascript: one) is its alt text.
// - br: a backslash at the end of the line. None at the start or end of a
//   block, where a browser shows no line either.
//
// Text
// - White space collapses as a browser renders it: a run of spaces, tabs and
//   line breaks is one space, and none is kept at the start or end of a
//   block. Inside pre it stays. A non-breaking space stays U+00A0. The
//   output is valid UTF-8: bytes that are not become U+FFFD.
// - Escaping keeps text reading back as it was without littering it: a
//   backslash goes before \ ` [ ] always; before a run of * or _ unless it
//   cannot be emphasis (white space on both sides, or for _ letters or digits
//   on both sides, as in snake_case); before < that could open a tag or an
//   autolink, & that could read as a character reference, and ! before [.
//   At the start of a line it goes before what would open a block: "#"s and
//   a space, ">", "- " "+ " "* ", "1. " "1) ", runs of - = _ * (rules and
//   setext underlines) and "~~~". Nothing else: a "." mid-sentence or a lone
//   "-" within a line stays as it is.
//
// Left out
// - head (title, meta, link, style, script), script, style, template,
//   noscript, iframe, object, embed, video, audio, canvas, svg and other
//   content a page does not show as text; elements with the hidden attribute,
//   aria-hidden="true" or an inline style of display: none or visibility:
//   hidden; dialog unless open. (What the page's style sheets hide is taken
//   out before the HTML gets here, by the page itself.)
// - Form controls: a button keeps its text, an input button its value, set
//   apart by spaces; other inputs (hidden ones too), select, option,
//   textarea, progress and meter show nothing. Labels and legends are text.
//
// The output ends with one newline; an empty page gives "".
//
// Hostile pages: HTMLDocument flattens nesting past 512 and bounds Gumbo's
// memory and time; the walk here keeps its own stack, and the writer's work
// is linear in the tree.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "markdown/dom_walk.h"
#include "markdown/element_roles.h"
#include "markdown/html_document.h"
#include "markdown/link_target.h"
#include "markdown/markdown.h"
#include "markdown/markdown_table.h"
#include "markdown/markdown_writer.h"

namespace ovrin::markdown {
namespace {

// CommonMark reads at most nine digits as a list number.
constexpr std::int64_t kMaxListNumber = 999'999'999;

constexpr std::string_view kHTMLSpace = " \t\n\r\f";

// Between the cells of a table row that reads as one line.
constexpr std::string_view kCellSeparator = " \u2014 ";

// The start attribute as HTML reads an integer: white space, a sign, digits.
std::int64_t listStart(const GumboElement& list) {
  std::string_view value = attribute(list, "start").value_or("");
  value.remove_prefix(std::min(value.find_first_not_of(kHTMLSpace), value.size()));
  bool negative = value.starts_with('-');
  if (negative || value.starts_with('+')) value.remove_prefix(1);
  std::int64_t start = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (error == std::errc::invalid_argument) return 1;
  if (negative) return 0;
  return error == std::errc::result_out_of_range ? kMaxListNumber : std::min(start, kMaxListNumber);
}

// The xxx of a language-xxx or lang-xxx class.
std::string_view classLanguage(const GumboElement& element) {
  std::string_view classes = attribute(element, "class").value_or("");
  while (!classes.empty()) {
    std::size_t begin = std::min(classes.find_first_not_of(kHTMLSpace), classes.size());
    std::size_t end = std::min(classes.find_first_of(kHTMLSpace, begin), classes.size());
    std::string_view name = classes.substr(begin, end - begin);
    classes.remove_prefix(end);
    for (std::string_view prefix : {"language-", "lang-"}) {
      // A backtick would end the fence's info string.
      if (name.starts_with(prefix) && name.size() > prefix.size() && name.find('`') == std::string_view::npos) {
        return name.substr(prefix.size());
      }
    }
  }
  return {};
}

std::string_view codeLanguage(const GumboNode& pre) {
  const GumboVector& children = pre.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_CODE) continue;
    if (auto language = classLanguage(child->v.element); !language.empty()) return language;
  }
  return classLanguage(pre.v.element);
}

// The text of a pre as it stands, br as a line break.
std::string preformattedText(const GumboNode& pre) {
  std::string text;
  walk(
      pre,
      [&](const GumboNode& node) {
        switch (node.type) {
          case GUMBO_NODE_TEXT: case GUMBO_NODE_WHITESPACE: case GUMBO_NODE_CDATA:
            text += node.v.text.text;
            return false;
          case GUMBO_NODE_ELEMENT:
            if (node.v.element.tag == GUMBO_TAG_BR) {
              text += '\n';
              return false;
            }
            return roleOf(node.v.element) != Role::Hidden;
          default:
            return false;
        }
      },
      [](const GumboNode&) {});
  return text;
}

// The tree walk: each element's role becomes writer calls on the way in and
// on the way out.
class Converter {
 public:
  Converter(MarkdownWriter& out, const LinkTargets& targets) : out_(out), targets_(targets) {}

  void Convert(const GumboNode& root) {
    walk(root, [this](const GumboNode& node) { return enter(node); }, [this](const GumboNode&) { leave(); });
  }

 private:
  // What leaving an element takes.
  enum class Exit { Nothing, Block, Heading, Quote, List, ListItem, Inline, Code, Button };

  struct List {
    bool ordered;
    std::int64_t next;  // the number of the next item
    bool tightStart;   // the first item goes right below its parent item's text
    bool hasItems = false;
  };

  bool enter(const GumboNode& node) {
    switch (node.type) {
      case GUMBO_NODE_DOCUMENT:
        return descend(Exit::Nothing);
      case GUMBO_NODE_ELEMENT:
        return enterElement(node);
      case GUMBO_NODE_TEXT: case GUMBO_NODE_WHITESPACE: case GUMBO_NODE_CDATA:
        out_.Text(node.v.text.text);
        return false;
      default:  // comments, template contents
        return false;
    }
  }

  bool enterElement(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    switch (roleOf(element)) {
      case Role::Hidden:
        return false;
      case Role::Inline:
        return descend(Exit::Nothing);
      case Role::Block:
        out_.BlockBoundary();
        return descend(Exit::Block);
      case Role::Heading:
        out_.OpenHeading(headingLevel(element));
        return descend(Exit::Heading);
      case Role::Quote:
        out_.OpenQuote();
        return descend(Exit::Quote);
      case Role::List:
        openList(element);
        return descend(Exit::List);
      case Role::ListItem:
        openListItem();
        return descend(Exit::ListItem);
      case Role::Preformatted:
        out_.CodeBlock(codeLanguage(node), preformattedText(node));
        return false;
      case Role::Table:
        return enterTable(node);
      case Role::TableRow:
        return enterRow(node);
      case Role::Rule:
        out_.ThematicBreak();
        return false;
      case Role::LineBreak:
        out_.LineBreak();
        return false;
      case Role::Emphasis:
        out_.OpenStyle(MarkdownWriter::Style::Emphasis);
        return descend(Exit::Inline);
      case Role::Strong:
        out_.OpenStyle(MarkdownWriter::Style::Strong);
        return descend(Exit::Inline);
      case Role::Code:
        out_.OpenCode();
        return descend(Exit::Code);
      case Role::Link:
        return enterLink(element);
      case Role::Image:
        image(element);
        return false;
      case Role::Button:
        out_.Space();
        if (element.tag != GUMBO_TAG_INPUT) return descend(Exit::Button);
        out_.Text(attribute(element, "value").value_or(""));
        out_.Space();
        return false;
    }
    return false;
  }

  void leave() {
    Exit exit = exits_.back();
    exits_.pop_back();
    switch (exit) {
      case Exit::Nothing:
        break;
      case Exit::Block:
        out_.BlockBoundary();
        break;
      case Exit::Heading:
        out_.CloseHeading();
        break;
      case Exit::Quote:
        out_.CloseQuote();
        break;
      case Exit::List:
        lists_.pop_back();
        out_.BlockBoundary();
        break;
      case Exit::ListItem:
        out_.CloseListItem();
        break;
      case Exit::Inline:
        out_.CloseInline();
        break;
      case Exit::Code:
        out_.CloseCode();
        break;
      case Exit::Button:
        out_.Space();
        break;
    }
  }

  bool descend(Exit exit) {
    exits_.push_back(exit);
    return true;
  }

  void openList(const GumboElement& element) {
    bool ordered = element.tag == GUMBO_TAG_OL;
    std::int64_t start = ordered ? listStart(element) : 1;
    // Only a bullet list or one numbered from 1 may follow a paragraph line
    // directly; others would read as more of the paragraph.
    bool tightStart = (!ordered || start == 1) && out_.InListItemText();
    out_.BlockBoundary();
    lists_.push_back({ordered, start, tightStart});
  }

  // An item outside any list is a bullet.
  void openListItem() {
    if (lists_.empty()) return out_.OpenListItem("- ", false);
    List& list = lists_.back();
    std::string marker = list.ordered ? fmt::format("{}. ", list.next) : "- ";
    list.next = std::min(list.next + 1, kMaxListNumber);
    out_.OpenListItem(marker, list.hasItems || list.tightStart);
    list.hasItems = true;
  }

  bool enterLink(const GumboElement& link) {
    auto target = targets_.Resolve(attribute(link, "href").value_or(""));
    if (!target) return descend(Exit::Nothing);
    out_.OpenLink(*target, attribute(link, "title").value_or(""));
    return descend(Exit::Inline);
  }

  void image(const GumboElement& img) {
    std::string_view alt = attribute(img, "alt").value_or("");
    std::string_view src = attribute(img, "src").value_or("");
    auto target = src.empty() ? std::nullopt : targets_.Resolve(src);
    if (!target) return out_.Text(alt);
    out_.Image(alt, *target, attribute(img, "title").value_or(""));
  }

  // Rows of a table that is no pipe table are met by the walk, a table
  // nested in a cell too.
  bool enterTable(const GumboNode& table) {
    if (!out_.SingleLine()) {
      TableShape shape = readTable(table);
      if (shape.data && fitsPipeTable(shape)) {
        writeTable(shape);
        return false;
      }
    }
    out_.BlockBoundary();
    return descend(Exit::Block);
  }

  // A pipe table's cells hold no tables, so this goes no deeper than one
  // more walk per cell.
  void writeTable(const TableShape& shape) {
    if (shape.caption != nullptr) Convert(*shape.caption);
    std::vector<std::vector<std::string>> rows;
    bool anyText = false;
    for (const auto& row : shape.rows) {
      auto& cells = rows.emplace_back();
      for (const GumboNode* cell : row) {
        MarkdownWriter cellOut(MarkdownWriter::Flow::OneLine);
        Converter(cellOut, targets_).Convert(*cell);
        cells.push_back(std::move(cellOut).Finish());
        anyText = anyText || !cells.back().empty();
      }
    }
    if (anyText) out_.Lines(pipeTable(rows));
  }

  // A row whose cells fit one line is that line, as a paragraph of its own;
  // its cells hold no tables, so this too goes one walk deeper at most.
  bool enterRow(const GumboNode& row) {
    out_.BlockBoundary();
    if (out_.SingleLine()) return descend(Exit::Block);
    auto cells = rowCells(row);
    if (!fitsOneLine(cells)) return descend(Exit::Block);
    MarkdownWriter line(MarkdownWriter::Flow::Line);
    Converter cellsOut(line, targets_);
    for (const GumboNode* cell : cells) {
      line.Separator(kCellSeparator);
      cellsOut.Convert(*cell);
    }
    std::string text = std::move(line).Finish();
    if (!text.empty()) out_.Lines({text});
    return false;
  }

  MarkdownWriter& out_;
  const LinkTargets& targets_;
  std::vector<Exit> exits_;
  std::vector<List> lists_;
};

}  // namespace

Result<std::string> toMarkdown(std::string_view html, std::string_view baseURL) {
  auto document = TRY(HTMLDocument::Parse(html));
  MarkdownWriter out;
  const LinkTargets targets(baseURL);
  Converter(out, targets).Convert(document.Root());
  // Gumbo writes some character references past U+10FFFF (&#5555555555;)
  // as bytes that are not UTF-8.
  return validUTF8(std::move(out).Finish());
}

}  // namespace ovrin::markdown
