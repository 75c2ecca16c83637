#include "markdown/markdown_escape.h"

#include <algorithm>

namespace ovrin::markdown {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether text, which starts with '&', starts with what CommonMark reads as
// a character reference: &name; &#123; or &#x1F;.
bool startsReference(std::string_view text) {
  std::size_t i = 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i, most = hex ? 6 : 7;
    while (i < text.size() && i - digits < most && (hex ? isHex(text[i]) : isDigit(text[i]))) ++i;
    return i > digits && i < text.size() && text[i] == ';';
  }
  std::size_t name = i;
  while (i < text.size() && i - name < 32 && isAlnum(text[i])) ++i;
  return i > name && isAlpha(text[name]) && i < text.size() && text[i] == ';';
}

// The index of the character that would make text, at a line start, open
// a block (heading, quote, list item, rule, setext underline, fence), or
// npos.
std::size_t blockMarker(std::string_view text, char after) {
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : after; };
  char first = text.front();
  switch (first) {
    case '>':
      return 0;
    case '#': {
      std::size_t run = text.find_first_not_of('#');
      run = run == kNpos ? text.size() : run;
      return run <= 6 && isBlank(at(run)) ? 0 : kNpos;
    }
    case '-': case '_': case '*': case '=':
      return isBlank(at(1)) || at(1) == first ? 0 : kNpos;
    case '+':
      return isBlank(at(1)) ? 0 : kNpos;
    case '~':
      return text.starts_with("~~~") ? 0 : kNpos;
    default:
      break;
  }
  std::size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  bool numbered = digits > 0 && digits <= 9 && (at(digits) == '.' || at(digits) == ')') && isBlank(at(digits + 1));
  return numbered ? digits : kNpos;
}

std::size_t longestRun(std::string_view text, char c) {
  std::size_t longest = 0, run = 0;
  for (char x : text) {
    run = x == c ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

void appendText(std::string& out, std::string_view text, TextPlace place) {
  if (text.empty()) return;
  std::size_t marker = place.startsBlock ? blockMarker(text, place.after) : kNpos;
  auto charAt = [&](std::size_t i) { return i < text.size() ? text[i] : place.after; };
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '*' || c == '_') {
      // A run of them is emphasis unless white space surrounds it, or, for
      // '_', letters or digits do.
      std::size_t end = text.find_first_not_of(c, i);
      end = end == kNpos ? text.size() : end;
      char before = i == 0 ? place.before : text[i - 1], after = charAt(end);
      bool inert = (isBlank(before) && isBlank(after)) || (c == '_' && isAlnum(before) && isAlnum(after));
      bool escape = !inert || i == marker;
      for (; i < end; ++i) {
        if (escape) out += '\\';
        out += c;
      }
      continue;
    }
    bool escape = i == marker;
    switch (c) {
      case '\\': case '`': case '[': case ']':
        escape = true;
        break;
      case '<': {
        char next = charAt(i + 1);
        escape = escape || isAlpha(next) || next == '/' || next == '!' || next == '?';
        break;
      }
      case '&':
        escape = escape || startsReference(text.substr(i));
        break;
      case '!':
        // Before a link, it would make an image; a '[' in text is escaped.
        escape = escape || (i + 1 == text.size() && place.after == '[');
        break;
      default:
        break;
    }
    if (escape) out += '\\';
    out += c;
    ++i;
  }
}

std::string linkDestination(std::string_view url) {
  // Browsers ignore white space and controls at the ends of a URL, and tabs
  // and line breaks within it.
  auto outer = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!url.empty() && outer(url.front())) url.remove_prefix(1);
  while (!url.empty() && outer(url.back())) url.remove_suffix(1);
  std::string clean;
  std::copy_if(url.begin(), url.end(), std::back_inserter(clean), [](char c) { return c != '\t' && c != '\n' && c != '\r'; });

  bool angled = std::any_of(clean.begin(), clean.end(), [](char c) {
    return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || static_cast<unsigned char>(c) < ' ' || c == 0x7f;
  });
  std::string out;
  out.reserve(clean.size() + 2);
  if (angled) out += '<';
  for (std::size_t i = 0; i < clean.size(); ++i) {
    char c = clean[i];
    if (c == '\\' || (angled && (c == '<' || c == '>')) || (c == '&' && startsReference(std::string_view(clean).substr(i)))) {
      out += '\\';
    }
    out += c;
  }
  if (angled) out += '>';
  return out;
}

std::string linkTitle(std::string_view title) {
  if (title.find_first_not_of(" \t\n\r\f") == kNpos) return {};
  std::string out = " \"";
  for (std::size_t i = 0; i < title.size(); ++i) {
    char c = title[i];
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (c == '"' || c == '\\' || (c == '&' && startsReference(title.substr(i)))) out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string codeSpan(std::string_view text) {
  std::string fence(longestRun(text, '`') + 1, '`');
  // CommonMark takes one space off each end when both ends have one, so a
  // span that starts or ends with a backtick gets one space inside its fence.
  bool pad = text.front() == '`' || text.back() == '`' || (text.front() == ' ' && text.back() == ' ');
  std::string out = fence;
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out += fence;
  return out;
}

std::string codeFence(std::string_view code) { return std::string(std::max<std::size_t>(3, longestRun(code, '`') + 1), '`'); }

void escapeHeadingEnd(std::string& line, std::size_t from) {
  std::size_t run = line.size();
  while (run > from && line[run - 1] == '#') --run;
  if (run == line.size()) return;
  if (run == from || line[run - 1] == ' ') line.insert(run, 1, '\\');
}

std::string escapePipes(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  for (char c : cell) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace ovrin::markdown
