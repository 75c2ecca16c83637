#include "markdown/element_roles.h"

#include <string>

#include "base/text.h"

namespace ovrin::markdown {
namespace {

constexpr std::string_view kCSSSpace = " \t\n\r\f";

// Whether an inline style says display: none or visibility: hidden. Only
// the declarations' first words are read; that is how pages hide things.
bool styleHides(std::string_view style) {
  while (!style.empty()) {
    auto end = style.find(';');
    std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
    auto colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    std::string property = asciiLower(trim(declaration.substr(0, colon), kCSSSpace));
    std::string_view value = trim(declaration.substr(colon + 1), kCSSSpace);
    std::string word = asciiLower(value.substr(0, value.find_first_of(" \t\n\r\f!")));
    if (property == "display" && word == "none") return true;
    if (property == "visibility" && (word == "hidden" || word == "collapse")) return true;
  }
  return false;
}

// Hidden from view, or from assistive technology: aria-hidden marks what
// only decorates (icons, permalink marks, repeated text) for screen readers
// to skip, and a reader of the Markdown skips it likewise.
bool hiddenByAttributes(const GumboElement& element) {
  if (attribute(element, "hidden")) return true;
  if (asciiLower(trim(attribute(element, "aria-hidden").value_or(""), kCSSSpace)) == "true") return true;
  auto style = attribute(element, "style");
  return style && styleHides(*style);
}

// The name of an element Gumbo has no tag for, as the page wrote it.
std::string_view unknownName(const GumboElement& element) {
  GumboStringPiece tag = element.original_tag;
  if (tag.data == nullptr || tag.length < 2) return {};
  gumbo_tag_from_original_text(&tag);
  return {tag.data, tag.length};
}

Role inputRole(const GumboElement& element) {
  std::string type = asciiLower(attribute(element, "type").value_or(""));
  bool button = type == "submit" || type == "button" || type == "reset";
  return button && !attribute(element, "value").value_or("").empty() ? Role::Button : Role::Hidden;
}

Role tagRole(const GumboElement& element) {
  switch (element.tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK:
    case GUMBO_TAG_META: case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_EMBED: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_CANVAS: case GUMBO_TAG_AREA: case GUMBO_TAG_SVG:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_DATALIST: case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_OPTION:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_PROGRESS: case GUMBO_TAG_METER:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_RP: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_MENUITEM: case GUMBO_TAG_NEXTID: case GUMBO_TAG_SPACER:
      return Role::Hidden;
    case GUMBO_TAG_HTML: case GUMBO_TAG_BODY: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_LEGEND: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_MULTICOL:
      return Role::Block;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
      return Role::Heading;
    case GUMBO_TAG_BLOCKQUOTE:
      return Role::Quote;
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_MENU: case GUMBO_TAG_DIR:
      return Role::List;
    case GUMBO_TAG_LI:
      return Role::ListItem;
    case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
      return Role::Preformatted;
    case GUMBO_TAG_TABLE:
      return Role::Table;
    case GUMBO_TAG_TR:
      return Role::TableRow;
    case GUMBO_TAG_HR:
      return Role::Rule;
    case GUMBO_TAG_BR:
      return Role::LineBreak;
    case GUMBO_TAG_EM: case GUMBO_TAG_I:
      return Role::Emphasis;
    case GUMBO_TAG_STRONG: case GUMBO_TAG_B:
      return Role::Strong;
    case GUMBO_TAG_CODE: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP: case GUMBO_TAG_TT:
      return Role::Code;
    case GUMBO_TAG_A:
      return attribute(element, "href") ? Role::Link : Role::Inline;
    case GUMBO_TAG_IMG: case GUMBO_TAG_IMAGE:
      return Role::Image;
    case GUMBO_TAG_BUTTON:
      return Role::Button;
    case GUMBO_TAG_INPUT:
      return inputRole(element);
    case GUMBO_TAG_UNKNOWN:
      // Gumbo predates dialog, which shows only when open.
      if (asciiLower(unknownName(element)) != "dialog") return Role::Inline;
      return attribute(element, "open") ? Role::Block : Role::Hidden;
    default:
      return Role::Inline;
  }
}

}  // namespace

Role roleOf(const GumboElement& element) {
  if (hiddenByAttributes(element)) return Role::Hidden;
  return tagRole(element);
}

// nullopt means the attribute is absent; one written without a value gives an empty view instead.
// The view points into Gumbo's tree and must not outlive it.
std::optional<std::string_view> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string_view(found->value);
}

int headingLevel(const GumboElement& element) { return static_cast<int>(element.tag - GUMBO_TAG_H1) + 1; }

}  // namespace ovrin::markdown
