#include "tabwright/filters/heading_title.h"

#include <algorithm>
#include <optional>

#include "base/text.h"

namespace ovrin::filters {

namespace {

// Link texts hold at most an image; deeper brackets are taken as written.
constexpr int kMaxLinkNesting = 4;
// Unclosed brackets and backticks cost a scan to the title's end each. The
// converter never leaves them, and no section name comes near this length.
constexpr std::size_t kMaxReadTitle = 512;

constexpr std::string_view kPermalinkMarks[] = {"\u00b6", "\u00a7", "#", "\U0001f517", "\u2693"};

bool isASCIIPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isASCIIAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSpaceOrEdge(std::string_view text, std::size_t at) {
  return at >= text.size() || text[at] == ' ' || text[at] == '\t';
}

struct Span {
  std::string_view inner;
  std::size_t end;  // just past the span
};

// `code`, ``code``: the code between runs of equal length.
std::optional<Span> codeSpanAt(std::string_view text, std::size_t at) {
  auto runEnd = std::min(text.find_first_not_of('`', at), text.size());
  auto run = text.substr(at, runEnd - at);
  for (auto close = text.find(run, runEnd); close != std::string_view::npos; close = text.find(run, close + 1)) {
    auto after = close + run.size();
    if ((close == 0 || text[close - 1] != '`') && (after == text.size() || text[after] != '`')) {
      auto code = text.substr(runEnd, close - runEnd);
      if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ') code = code.substr(1, code.size() - 2);
      return Span{code, after};
    }
  }
  return std::nullopt;
}

// [text](target "title"): the text, when a target follows the brackets.
std::optional<Span> linkAt(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  for (int depth = 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '[') {
      ++depth;
    } else if (text[at] == ']' && --depth == 0) {
      break;
    }
  }
  if (at + 1 >= text.size() || text[at + 1] != '(') return std::nullopt;
  auto inner = text.substr(open + 1, at - open - 1);
  bool inAngle = false, inQuote = false;
  for (std::size_t k = at + 2; k < text.size(); ++k) {
    char c = text[k];
    if (c == '\\') {
      ++k;
    } else if (c == '<' && !inQuote) {
      inAngle = true;
    } else if (c == '>' && inAngle) {
      inAngle = false;
    } else if (c == '"' && !inAngle) {
      inQuote = !inQuote;
    } else if (c == ')' && !inAngle && !inQuote) {
      return Span{inner, k + 1};
    }
  }
  return std::nullopt;
}

// A run of * or _ is emphasis unless the converter would have left it as
// text: white space on both sides, or an underscore inside a word.
bool isEmphasisRun(std::string_view text, std::size_t start, std::size_t end) {
  bool spacedBefore = start == 0 || isSpaceOrEdge(text, start - 1);
  if (spacedBefore && isSpaceOrEdge(text, end)) return false;
  bool wordInside = start > 0 && end < text.size() && isASCIIAlnum(text[start - 1]) && isASCIIAlnum(text[end]);
  return !(text[start] == '_' && wordInside);
}

std::string readingText(std::string_view text, int nesting) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '\\' && at + 1 < text.size() && isASCIIPunct(text[at + 1])) {
      out += text[at + 1];
      at += 2;
      continue;
    }
    if (c == '`') {
      if (auto span = codeSpanAt(text, at)) {
        out += span->inner;
        at = span->end;
        continue;
      }
    }
    bool image = c == '!' && at + 1 < text.size() && text[at + 1] == '[';
    if ((c == '[' || image) && nesting < kMaxLinkNesting) {
      if (auto link = linkAt(text, image ? at + 1 : at)) {
        out += readingText(link->inner, nesting + 1);
        at = link->end;
        continue;
      }
    }
    if (c == '*' || c == '_' || c == '`') {
      auto end = std::min(text.find_first_not_of(c, at), text.size());
      if (c == '`' || !isEmphasisRun(text, at, end)) out += text.substr(at, end - at);
      at = end;
      continue;
    }
    out += c;
    ++at;
  }
  return out;
}

}  // namespace

std::string markdownReadingText(std::string_view title) {
  return title.size() > kMaxReadTitle ? std::string(title) : readingText(title, 0);
}

std::string_view withoutPermalinkMarks(std::string_view title) {
  for (bool cut = true; cut;) {
    title = trim(title, " ");
    cut = false;
    for (auto mark : kPermalinkMarks) {
      if (title.size() > mark.size() && title.starts_with(mark)) {
        title.remove_prefix(mark.size());
        cut = true;
      }
      if (title.size() > mark.size() && title.ends_with(mark)) {
        title.remove_suffix(mark.size());
        cut = true;
      }
    }
  }
  return title;
}

}  // namespace ovrin::filters
