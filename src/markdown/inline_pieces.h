#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::markdown {

// The inline content of one paragraph, kept as pieces until the paragraph
// ends, because how a piece is written depends on what follows it: text is
// escaped with the characters on both sides in view, and an emphasis pair is
// written only where CommonMark reads its delimiters as emphasis. A
// delimiter with punctuation inside and a letter outside (x**#y**, **$**19)
// is not; such a pair is left out, since its asterisks would otherwise show
// as text.
class InlinePieces {
 public:
  // Text as the page has it, escaped when written.
  void Text(std::string_view text);
  // Markdown written as it is: links' brackets and targets, images.
  void Markup(std::string markdown);
  // The text of a code span. Spans that meet are one span, since their
  // fences would run together.
  void Code(std::string_view text);
  // The opening delimiter of an emphasis pair; CloseEmphasis takes what
  // this returns.
  std::size_t OpenEmphasis(std::string_view delimiter);
  void CloseEmphasis(std::size_t pair, std::string_view delimiter);
  // A hard line break.
  void LineBreak();

  // Writes the pieces and forgets them; each hard break is a backslash, a
  // line break and `continuation`, the prefix of the next line. With
  // startsBlocks, block markers count at the start of each line (not so in
  // a heading or a table cell).
  void Write(std::string& out, std::string_view continuation, bool startsBlocks);

 private:
  enum class Type { Text, Markup, Code, Open, Close, Break };
  struct Piece {
    Type type;
    std::string text = {};  // Text and Code: the page's; Markup and delimiters: Markdown
    std::size_t pair = 0;
  };

  // For each pair, whether both its delimiters read as emphasis.
  std::vector<bool> readablePairs() const;

  std::vector<Piece> pieces_;
  std::size_t pairs_ = 0;
};

}  // namespace ovrin::markdown
