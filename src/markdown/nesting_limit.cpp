#include "markdown/nesting_limit.h"

#include <utility>
#include <vector>

#include <gumbo.h>

namespace ovrin::markdown {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// What a start tag does to the open elements.
enum class Opens {
  Element,  // an element that holds others
  Nothing,  // a void element, or html/head/body, which the parser merges
  Text,     // an element holding only text, up to its end tag
  Rest,     // plaintext: the rest of the page is text
};

Opens opens(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMAGE: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
    case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY:
      return Opens::Nothing;
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TITLE: case GUMBO_TAG_TEXTAREA:
      return Opens::Text;
    case GUMBO_TAG_PLAINTEXT:
      return Opens::Rest;
    default:
      return Opens::Element;
  }
}

bool isHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

bool isCellOrRow(GumboTag tag) { return tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_TR; }

// Start tags that close an open paragraph.
bool closesParagraph(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL:
    case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_UL:
      return true;
    default:
      return isHeading(tag);
  }
}

// Whether a start tag of `opening` ends `current`, the innermost open
// element, without an end tag: the elements whose end tags HTML lets authors
// leave out, so that long lists of them do not read as deep nesting.
bool endsImplicitly(GumboTag opening, GumboTag current) {
  switch (current) {
    case GUMBO_TAG_P:
      return closesParagraph(opening);
    case GUMBO_TAG_LI:
      return opening == GUMBO_TAG_LI;
    case GUMBO_TAG_DD: case GUMBO_TAG_DT:
      return opening == GUMBO_TAG_DD || opening == GUMBO_TAG_DT;
    case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      return isCellOrRow(opening) || opening == GUMBO_TAG_TBODY || opening == GUMBO_TAG_THEAD ||
             opening == GUMBO_TAG_TFOOT;
    case GUMBO_TAG_TR:
      return opening == GUMBO_TAG_TR || opening == GUMBO_TAG_TBODY || opening == GUMBO_TAG_THEAD ||
             opening == GUMBO_TAG_TFOOT;
    case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT:
      return opening == GUMBO_TAG_TBODY || opening == GUMBO_TAG_THEAD || opening == GUMBO_TAG_TFOOT;
    case GUMBO_TAG_OPTION:
      return opening == GUMBO_TAG_OPTION || opening == GUMBO_TAG_OPTGROUP;
    case GUMBO_TAG_OPTGROUP:
      return opening == GUMBO_TAG_OPTGROUP;
    case GUMBO_TAG_RB: case GUMBO_TAG_RT: case GUMBO_TAG_RP: case GUMBO_TAG_RTC:
      return opening == GUMBO_TAG_RB || opening == GUMBO_TAG_RT || opening == GUMBO_TAG_RP || opening == GUMBO_TAG_RTC;
    case GUMBO_TAG_A:
      return opening == GUMBO_TAG_A;
    case GUMBO_TAG_BUTTON:
      return opening == GUMBO_TAG_BUTTON;
    default:
      return isHeading(current) && isHeading(opening);
  }
}

// Where a tag that starts at `from` (just past its name) ends: past its '>',
// or npos when the page ends inside it, which drops it. Quoted attribute
// values may hold '>'.
std::size_t tagEnd(std::string_view html, std::size_t from) {
  std::size_t i = from;
  while (i < html.size()) {
    char c = html[i];
    if (c == '>') return i + 1;
    if (isSpace(c) || c == '/') {
      ++i;
      continue;
    }
    // An attribute name; its first character may be anything, even '='.
    ++i;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
    while (i < html.size() && isSpace(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && isSpace(html[i])) ++i;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      std::size_t close = html.find(html[i], i + 1);
      if (close == kNpos) return kNpos;
      i = close + 1;
    } else {
      while (i < html.size() && !isSpace(html[i]) && html[i] != '>') ++i;
    }
  }
  return kNpos;
}

// Where a comment whose "<!--" ends at `from` ends.
std::size_t commentEnd(std::string_view html, std::size_t from) {
  if (html.substr(from, 1) == ">") return from + 1;
  if (html.substr(from, 2) == "->") return from + 2;
  for (std::size_t dashes = html.find("--", from); dashes != kNpos; dashes = html.find("--", dashes + 1)) {
    if (html.substr(dashes + 2, 1) == ">") return dashes + 3;
    if (html.substr(dashes + 2, 2) == "!>") return dashes + 4;
  }
  return kNpos;
}

// Where the end tag of a text-only element named `name` starts, its content
// beginning at `from`.
std::size_t textEnd(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != kNpos; at = html.find("</", at + 2)) {
    std::size_t after = at + 2 + name.size();
    if (after <= html.size() && sameName(html.substr(at + 2, name.size()), name) &&
        (after == html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>')) {
      return at;
    }
  }
  return kNpos;
}

class NestingLimiter {
 public:
  NestingLimiter(std::string_view html, std::size_t maxDepth) : html_(html), maxDepth_(maxDepth) {}

  std::optional<std::string> Run() {
    for (std::size_t at = html_.find('<'); at != kNpos; at = html_.find('<', at)) at = markup(at);
    if (removed_.empty()) return std::nullopt;
    std::string kept;
    kept.reserve(html_.size());
    std::size_t from = 0;
    for (auto [begin, end] : removed_) {
      kept.append(html_, from, begin - from);
      from = end;
    }
    kept.append(html_, from);
    return kept;
  }

 private:
  struct OpenElement {
    GumboTag tag;
    std::string_view name;  // for elements Gumbo does not know
  };

  // Reads the markup at a '<'; where scanning goes on, or npos when the
  // rest of the page is text, a comment or an unfinished tag.
  std::size_t markup(std::size_t at) {
    auto next = [&](std::size_t offset) { return at + offset < html_.size() ? html_[at + offset] : '\0'; };
    if (isAlpha(next(1))) return startTag(at);
    if (next(1) == '/' && isAlpha(next(2))) return endTag(at);
    if (next(1) == '!' && next(2) == '-' && next(3) == '-') return commentEnd(html_, at + 4);
    if (next(1) == '!' || next(1) == '?' || next(1) == '/') {
      std::size_t close = html_.find('>', at + 2);
      return close == kNpos ? kNpos : close + 1;
    }
    return at + 1;
  }

  std::size_t startTag(std::size_t at) {
    std::string_view name = nameAt(at + 1);
    std::size_t end = tagEnd(html_, at + 1 + name.size());
    if (end == kNpos) return kNpos;
    GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    switch (opens(tag)) {
      case Opens::Nothing:
        return end;
      case Opens::Rest:
        return kNpos;
      case Opens::Text:
        return textEnd(html_, end, name);
      case Opens::Element:
        break;
    }
    while (!open_.empty() && endsImplicitly(tag, open_.back().tag)) open_.pop_back();
    if (open_.size() >= maxDepth_) {
      removed_.emplace_back(at, end);
    } else {
      open_.push_back({tag, name});
    }
    return end;
  }

  // Closes the innermost open element of the same name with all inside it;
  // an end tag that matches none changes nothing.
  std::size_t endTag(std::size_t at) {
    std::string_view name = nameAt(at + 2);
    std::size_t end = tagEnd(html_, at + 2 + name.size());
    if (end == kNpos) return kNpos;
    GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    for (std::size_t i = open_.size(); i > 0; --i) {
      if (closes(tag, name, open_[i - 1])) {
        open_.resize(i - 1);
        break;
      }
    }
    return end;
  }

  static bool closes(GumboTag tag, std::string_view name, const OpenElement& open) {
    if (tag == GUMBO_TAG_UNKNOWN) return open.tag == GUMBO_TAG_UNKNOWN && sameName(open.name, name);
    return open.tag == tag || (isHeading(tag) && isHeading(open.tag));
  }

  std::string_view nameAt(std::size_t from) const {
    std::size_t end = from;
    while (end < html_.size() && !isSpace(html_[end]) && html_[end] != '/' && html_[end] != '>') ++end;
    return html_.substr(from, end - from);
  }

  std::string_view html_;
  std::size_t maxDepth_;
  std::vector<OpenElement> open_;
  std::vector<std::pair<std::size_t, std::size_t>> removed_;  // the start tags that go
};

}  // namespace

std::optional<std::string> limitNesting(std::string_view html, std::size_t maxDepth) {
  return NestingLimiter(html, maxDepth).Run();
}

}  // namespace ovrin::markdown
