#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/inline_pieces.h"

namespace ovrin::markdown {

// Markdown as a tree walk produces it: blocks open and close around their
// content, and inline content arrives piece by piece. The writer owns the
// layout: the prefixes of block quotes and list items on every line, blank
// lines between blocks, white space collapsed as a browser collapses it, and
// emphasis and links closed at the end of each block and opened again in the
// next. Nothing is written for a block or an emphasis until content arrives
// for it. A paragraph's inline content goes through InlinePieces, which
// escapes it.
class MarkdownWriter {
 public:
  enum class Flow {
    Blocks,   // a page
    OneLine,  // a table cell
    Line,     // one line that starts a block, as a table row that reads as a paragraph
  };
  enum class Style { Emphasis, Strong };

  explicit MarkdownWriter(Flow flow = Flow::Blocks);

  // Text from the page; runs of HTML white space are one space, and none is
  // kept at the start or end of a block.
  void text(std::string_view text);
  // A break between words, as around a button.
  void space();
  // Text that goes between two pieces of content, as between a row's cells:
  // written only where content comes before and after it.
  void separator(std::string_view text);
  // A hard line break (br): a backslash at the end of the line. Breaks at
  // the start or end of a block show nothing.
  void line_break();
  void open_style(Style style);
  // An empty link is still written: [](href).
  void open_link(std::string_view href, std::string_view title);
  // Closes the innermost style or link.
  void close_inline();
  // A code span for everything up to close_code(), as plain text.
  void open_code();
  void close_code();
  void image(std::string_view alt, std::string_view src, std::string_view title);

  // Ends the paragraph in progress; the next block follows a blank line.
  void block_boundary();
  void open_quote();
  void close_quote();
  // A list item with its marker ("- ", "3. "); a tight item follows the
  // previous line directly.
  void open_list_item(std::string_view marker, bool tight);
  void close_list_item();
  // Whether the innermost container is a list item that already has content.
  bool in_list_item_text() const;
  void open_heading(int level);
  void close_heading();
  void thematic_break();
  void code_block(std::string_view language, std::string_view code);
  // Whole lines, laid out already, as one block.
  void lines(const std::vector<std::string>& lines);

  // Whether all goes on one line here (a table cell, a heading, a code
  // span), where blocks become word breaks.
  bool single_line() const;

  // The Markdown: a page ends with one newline, a single line or an empty
  // page with none.
  std::string finish() &&;

 private:
  // Open: the prefixes are written, and no content has come since, nor since
  // the last hard break.
  enum class Line { Closed, Open, Content };

  // A block quote or list item: what starts its first line and its others.
  struct Container {
    std::string first;
    std::string rest;
    bool item = false;
    bool started = false;
  };

  // An emphasis or link around inline content.
  enum Kind { Emphasis, Strong, Link, kKinds, None = kKinds };
  struct Wrapper {
    Kind kind = None;  // None: nested in one of its kind, so it writes nothing
    std::string opener;
    std::string closer;
    bool open = false;     // opened in the current paragraph
    bool written = false;  // opened at least once
    std::size_t pair = 0;  // an open emphasis's pair in pieces_
  };

  void open_wrapper(Kind kind, std::string opener, std::string closer);
  bool open_container(Container container);
  void pop_container();
  void begin_content();
  void start_line();
  void end_line();
  void write_line(std::string_view line);
  void write_breaks();
  void open_wrappers();
  void close_wrappers();
  void write_closer(Wrapper& wrapper);
  void append_text(std::string_view text);
  void code_text(std::string_view text);
  std::string blank_line_prefix() const;
  std::string continuation_prefix() const;

  Flow flow_;
  std::string out_;
  Line line_ = Line::Closed;
  bool line_starts_block_ = false;  // block markers count at the line's start
  bool wrote_line_ = false;
  bool blank_before_ = false;  // a blank line goes before the next line
  std::vector<Container> containers_;
  // Containers past the nesting limit or inside a single line, which add
  // nothing of their own.
  std::size_t flattened_ = 0;
  std::size_t headings_ = 0;  // only the outermost writes its marker
  std::string heading_marker_;
  std::size_t heading_start_ = 0;
  bool pending_space_ = false;
  std::string pending_separator_;
  std::size_t pending_breaks_ = 0;
  InlinePieces pieces_;  // the paragraph's inline content, written at its end
  std::vector<Wrapper> wrappers_;
  std::array<std::size_t, kKinds> wrapping_{};  // wrappers of each kind that write
  std::size_t wrappers_open_ = 0;                // of those, opened on the current line
  std::size_t code_depth_ = 0;
  std::string code_;
  bool code_space_ = false;
};

}  // namespace ovrin::markdown
