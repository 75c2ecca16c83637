#include "markdown/inline_pieces.h"

#include <utility>

#include "base/text.h"
#include "markdown/markdown_escape.h"

namespace ovrin::markdown {
namespace {

// How CommonMark sees the character beside an emphasis delimiter. Symbols
// count as punctuation since CommonMark 0.31 and as letters before it, so
// emphasis next to one must work both ways.
enum class CharClass { Space, Punctuation, Symbol, Other };

struct Range {
  char32_t first, last;
};

// Unicode white space (Zs), and the punctuation (P) and symbols (S) that
// text beside emphasis is likely to hold; other characters count as letters.
constexpr Range kSpaces[] = {{0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                             {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
constexpr Range kPunctuation[] = {{0xA1, 0xA1},     {0xA7, 0xA7},     {0xAB, 0xAB},     {0xB6, 0xB7},
                                  {0xBB, 0xBB},     {0xBF, 0xBF},     {0x2010, 0x2027}, {0x2030, 0x2043},
                                  {0x2045, 0x2051}, {0x2053, 0x205E}, {0x3001, 0x3003}, {0x3008, 0x3011},
                                  {0x3014, 0x301F}, {0xFF01, 0xFF03}, {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0F},
                                  {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20}, {0xFF3B, 0xFF3D}, {0xFF3F, 0xFF3F},
                                  {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF5F, 0xFF65}};
constexpr Range kSymbols[] = {{0xA2, 0xA6},     {0xA8, 0xA9},     {0xAC, 0xAC},     {0xAE, 0xB1},
                              {0xB4, 0xB4},     {0xB8, 0xB8},     {0xD7, 0xD7},     {0xF7, 0xF7},
                              {0x2044, 0x2044}, {0x2052, 0x2052}, {0x20A0, 0x20CF}, {0x2100, 0x214F},
                              {0x2190, 0x2BFF}, {0xFF04, 0xFF04}, {0xFF0B, 0xFF0B}, {0xFF1C, 0xFF1E},
                              {0xFF3E, 0xFF3E}, {0xFF40, 0xFF40}, {0xFF5C, 0xFF5C}, {0xFF5E, 0xFF5E},
                              {0x1F000, 0x1FAFF}};

bool in(const auto& ranges, char32_t c) {
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

CharClass classOf(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return CharClass::Space;
  if (c < 0x80) {
    bool punctuation = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    return punctuation ? CharClass::Punctuation : CharClass::Other;
  }
  if (in(kSpaces, c)) return CharClass::Space;
  if (in(kPunctuation, c)) return CharClass::Punctuation;
  return in(kSymbols, c) ? CharClass::Symbol : CharClass::Other;
}

struct Flanking {
  bool left, right;
};

// CommonMark's flanking rules for a delimiter run between two characters;
// symbols read as `symbol`.
Flanking flanking(CharClass before, CharClass after, CharClass symbol) {
  if (before == CharClass::Symbol) before = symbol;
  if (after == CharClass::Symbol) after = symbol;
  return {.left = after != CharClass::Space && (after != CharClass::Punctuation || before != CharClass::Other),
          .right = before != CharClass::Space && (before != CharClass::Punctuation || after != CharClass::Other)};
}

char32_t firstChar(std::string_view text) { return decodeUTF8(text).code; }

char32_t lastChar(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return decodeUTF8(text.substr(start)).code;
}

}  // namespace

void InlinePieces::Text(std::string_view text) {
  if (text.empty()) return;
  if (!pieces_.empty() && pieces_.back().type == Type::Text) {
    pieces_.back().text += text;
    return;
  }
  pieces_.push_back({.type = Type::Text, .text = std::string(text)});
}

void InlinePieces::Markup(std::string markdown) { pieces_.push_back({.type = Type::Markup, .text = std::move(markdown)}); }

void InlinePieces::Code(std::string_view text) {
  if (!pieces_.empty() && pieces_.back().type == Type::Code) {
    pieces_.back().text += text;
    return;
  }
  pieces_.push_back({.type = Type::Code, .text = std::string(text)});
}

std::size_t InlinePieces::OpenEmphasis(std::string_view delimiter) {
  // Emphasis that ends where the same emphasis begins goes on instead:
  // **a****b** would not read back.
  if (!pieces_.empty() && pieces_.back().type == Type::Close && pieces_.back().text == delimiter) {
    std::size_t pair = pieces_.back().pair;
    pieces_.pop_back();
    return pair;
  }
  pieces_.push_back({.type = Type::Open, .text = std::string(delimiter), .pair = pairs_});
  return pairs_++;
}

void InlinePieces::CloseEmphasis(std::size_t pair, std::string_view delimiter) {
  pieces_.push_back({.type = Type::Close, .text = std::string(delimiter), .pair = pair});
}

void InlinePieces::LineBreak() { pieces_.push_back({.type = Type::Break}); }

// A run of adjacent delimiters opens emphasis when left-flanking and closes
// it when right-flanking, judged by the characters just outside the run. A
// run that both closes and opens emphasis (**a***b*) falls to CommonMark's
// rule of three in ways that do not always read back, so there the later
// emphasis is left out.
std::vector<bool> InlinePieces::readablePairs() const {
  std::vector<bool> alive(pairs_, true);
  auto delimiter = [&](std::size_t i) { return pieces_[i].type == Type::Open || pieces_[i].type == Type::Close; };
  auto outer = [](const Piece& piece, bool before) {
    if (piece.type == Type::Break) return before ? CharClass::Space : CharClass::Punctuation;  // a line start; a backslash
    if (piece.type == Type::Code) return CharClass::Punctuation;                              // a backtick
    return classOf(before ? lastChar(piece.text) : firstChar(piece.text));
  };
  for (std::size_t i = 0; i < pieces_.size();) {
    if (!delimiter(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < pieces_.size() && delimiter(end)) ++end;
    CharClass before = i == 0 ? CharClass::Space : outer(pieces_[i - 1], true);
    CharClass after = end == pieces_.size() ? CharClass::Space : outer(pieces_[end], false);
    Flanking old = flanking(before, after, CharClass::Other), current = flanking(before, after, CharClass::Punctuation);
    bool left = old.left && current.left, right = old.right && current.right;
    bool closes = false;
    for (; i < end; ++i) {
      const Piece& piece = pieces_[i];
      if (piece.type == Type::Close) {
        alive[piece.pair] = alive[piece.pair] && right;
        closes = closes || alive[piece.pair];
      } else {
        alive[piece.pair] = left && !closes;
      }
    }
  }
  return alive;
}

void InlinePieces::Write(std::string& out, std::string_view continuation, bool startsBlocks) {
  std::vector<bool> readable = readablePairs();
  auto shown = [&](const Piece& piece) {
    return (piece.type != Type::Open && piece.type != Type::Close) || readable[piece.pair];
  };
  // The first character written from each piece on, found back to front.
  std::vector<char> next(pieces_.size() + 1, '\n');
  for (std::size_t i = pieces_.size(); i-- > 0;) {
    const Piece& piece = pieces_[i];
    if (!shown(piece)) {
      next[i] = next[i + 1];
    } else {
      next[i] = piece.type == Type::Break ? '\\' : piece.type == Type::Code ? '`' : piece.text.front();
    }
  }
  bool lineStart = true;  // nothing shown yet on this line
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    bool startsBlock = startsBlocks && lineStart;
    lineStart = piece.type == Type::Break || (lineStart && !shown(piece));
    switch (piece.type) {
      case Type::Text: {
        char before = startsBlock || out.empty() ? '\n' : out.back();
        appendText(out, piece.text, {.startsBlock = startsBlock, .before = before, .after = next[i + 1]});
        break;
      }
      case Type::Code: {
        // Emphasis left out between two spans would leave their fences
        // touching; they become one span.
        std::string code = piece.text;
        while (i + 1 < pieces_.size() && (pieces_[i + 1].type == Type::Code || !shown(pieces_[i + 1]))) {
          if (pieces_[++i].type == Type::Code) code += pieces_[i].text;
        }
        out += codeSpan(code);
        break;
      }
      case Type::Break:
        out += "\\\n";
        out += continuation;
        break;
      default:
        if (shown(piece)) out += piece.text;
        break;
    }
  }
  pieces_.clear();
  pairs_ = 0;
}

}  // namespace ovrin::markdown
