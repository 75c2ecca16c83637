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
  void Text(std::string_view text);
  // A break between words, as around a button.
  void Space();
  // Text that goes between two pieces of content, as between a row's cells:
  // written only where content comes before and after it.
  void Separator(std::string_view text);
  // A hard line break (br): a backslash at the end of the line. Breaks at
  // the start or end of a block show nothing.
  void LineBreak();
  void OpenStyle(Style style);
  // An empty link is still written: [](href).
  void OpenLink(std::string_view href, std::string_view title);
  // Closes the innermost style or link.
  void CloseInline();
  // A code span for everything up to CloseCode(), as plain text.
  void OpenCode();
  void CloseCode();
  void Image(std::string_view alt, std::string_view src, std::string_view title);

  // Ends the paragraph in progress; the next block follows a blank line.
  void BlockBoundary();
  void OpenQuote();
  void CloseQuote();
  // A list item with its marker ("- ", "3. "); a tight item follows the
  // previous line directly.
  void OpenListItem(std::string_view marker, bool tight);
  void CloseListItem();
  // Whether the innermost container is a list item that already has content.
  bool InListItemText() const;
  void OpenHeading(int level);
  void CloseHeading();
  void ThematicBreak();
  void CodeBlock(std::string_view language, std::string_view code);
  // Whole lines, laid out already, as one block.
  void Lines(const std::vector<std::string>& lines);

  // Whether all goes on one line here (a table cell, a heading, a code
  // span), where blocks become word breaks.
  bool SingleLine() const;

  // The Markdown: a page ends with one newline, a single line or an empty
  // page with none.
  std::string Finish() &&;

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
  enum Kind { Emphasis, Strong, Link, Kinds, None = Kinds };
  struct Wrapper {
    Kind kind = None;  // None: nested in one of its kind, so it writes nothing
    std::string opener;
    std::string closer;
    bool open = false;     // opened in the current paragraph
    bool written = false;  // opened at least once
    std::size_t pair = 0;  // an open emphasis's pair in pieces_
  };

  void openWrapper(Kind kind, std::string opener, std::string closer);
  bool openContainer(Container container);
  void popContainer();
  void beginContent();
  void startLine();
  void endLine();
  void writeLine(std::string_view line);
  void writeBreaks();
  void openWrappers();
  void closeWrappers();
  void writeCloser(Wrapper& wrapper);
  void appendText(std::string_view text);
  void codeText(std::string_view text);
  std::string blankLinePrefix() const;
  std::string continuationPrefix() const;

  Flow flow_;
  std::string out_;
  Line line_ = Line::Closed;
  bool lineStartsBlock_ = false;  // block markers count at the line's start
  bool wroteLine_ = false;
  bool blankBefore_ = false;  // a blank line goes before the next line
  std::vector<Container> containers_;
  // Containers past the nesting limit or inside a single line, which add
  // nothing of their own.
  std::size_t flattened_ = 0;
  std::size_t headings_ = 0;  // only the outermost writes its marker
  std::string headingMarker_;
  std::size_t headingStart_ = 0;
  bool pendingSpace_ = false;
  std::string pendingSeparator_;
  std::size_t pendingBreaks_ = 0;
  InlinePieces pieces_;  // the paragraph's inline content, written at its end
  std::vector<Wrapper> wrappers_;
  std::array<std::size_t, Kinds> wrapping_{};  // wrappers of each kind that write
  std::size_t wrappersOpen_ = 0;                // of those, opened on the current line
  std::size_t codeDepth_ = 0;
  std::string code_;
  bool codeSpace_ = false;
};

}  // namespace ovrin::markdown
