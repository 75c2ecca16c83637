/*
 * Builds Markdown from a stream of inline and block calls, holding back whatever may turn out not
 * to be needed. Spaces, breaks, separators and the openers of emphasis and links wait until
 * visible content arrives; beginContent then writes them in order. Inline content gathers in
 * pieces_ until endLine moves it to out_, while block calls end the line and containers_ supplies
 * the prefixes of the next. Open calls need their matching close, innermost first, since
 * wrappers_, containers_ and the depth counters work as stacks.
 */
#include "markdown/markdown_writer.h"

#include <utility>

#include "markdown/markdown_escape.h"

namespace ovrin::markdown {
namespace {

// Quotes and list items nested deeper add no prefix of their own: each
// level widens every line below it, and past this depth the prefixes would
// outgrow the text.
constexpr std::size_t kMaxContainers = 16;

bool isHTMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string collapseSpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (isHTMLSpace(c)) {
      // Noted once out has text and written before the next character, so white space at both ends
      // vanishes: "  a \n b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

void trimTrailingSpaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

MarkdownWriter::MarkdownWriter(Flow flow) : flow_(flow) {}

// ---- inline content ----

void MarkdownWriter::Text(std::string_view text) {
  if (codeDepth_ > 0) return codeText(text);
  std::size_t i = 0;
  while (i < text.size()) {
    if (isHTMLSpace(text[i])) {
      // A flag, not a count, so a run of white space collapses to one space even when it spans
      // several calls.
      pendingSpace_ = true;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !isHTMLSpace(text[end])) ++end;
    beginContent();
    appendText(text.substr(i, end - i));
    i = end;
  }
}

void MarkdownWriter::Space() {
  if (codeDepth_ > 0) return codeText(" ");
  pendingSpace_ = true;
}

void MarkdownWriter::Separator(std::string_view text) {
  // Held until more content follows on this line; endLine drops it, so a separator never starts or
  // ends a line.
  if (line_ == Line::Content) pendingSeparator_ = text;
}

void MarkdownWriter::LineBreak() {
  if (SingleLine()) return Space();
  ++pendingBreaks_;
  // A space before a break would trail on the line, so it is dropped.
  pendingSpace_ = false;
}

void MarkdownWriter::OpenStyle(Style style) {
  Kind kind = style == Style::Emphasis ? Emphasis : Strong;
  std::string marker = kind == Emphasis ? "*" : "**";
  openWrapper(kind, marker, marker);
}

void MarkdownWriter::OpenLink(std::string_view href, std::string_view title) {
  // The closer is built now and kept, because a link that runs over several blocks is closed and
  // reopened on each line with content, and needs its target each time.
  openWrapper(Link, "[", "](" + linkDestination(href) + linkTitle(title) + ")");
}

void MarkdownWriter::openWrapper(Kind kind, std::string opener, std::string closer) {
  // Emphasis inside emphasis would read as strong, and a link cannot hold
  // a link; code spans hold plain text.
  if (codeDepth_ > 0 || wrapping_[kind] > 0) {
    // The blank entry writes nothing but gives the matching CloseInline something to pop.
    wrappers_.push_back({});
    return;
  }
  ++wrapping_[kind];
  wrappers_.push_back({kind, std::move(opener), std::move(closer)});
}

void MarkdownWriter::CloseInline() {
  // A link with no content is still written, as "[](target)", while empty emphasis leaves no
  // trace. A link already shown on an earlier line has written set and gets no empty copy.
  if (wrappers_.back().kind == Link && !wrappers_.back().written) beginContent();
  Wrapper& wrapper = wrappers_.back();
  if (wrapper.open) writeCloser(wrapper);
  if (wrapper.kind != None) --wrapping_[wrapper.kind];
  wrappers_.pop_back();
}

void MarkdownWriter::OpenCode() {
  if (codeDepth_++ > 0) return;
  code_.clear();
  codeSpace_ = false;
}

void MarkdownWriter::CloseCode() {
  // Leaving a nested code element writes nothing; the outermost one writes the whole span.
  if (--codeDepth_ > 0 || code_.empty()) return;
  beginContent();
  pieces_.Code(code_);
  line_ = Line::Content;
  // Trailing white space of the code becomes the space after the span: "a", code " b ", "c" comes
  // out as "a `b` c".
  pendingSpace_ = codeSpace_;
}

// White space at the edges of a code span moves outside it, where it
// collapses with the text around.
void MarkdownWriter::codeText(std::string_view text) {
  for (char c : text) {
    if (isHTMLSpace(c)) {
      (code_.empty() ? pendingSpace_ : codeSpace_) = true;
      continue;
    }
    if (codeSpace_) code_ += ' ';
    codeSpace_ = false;
    code_ += c;
  }
}

void MarkdownWriter::Image(std::string_view alt, std::string_view src, std::string_view title) {
  if (codeDepth_ > 0) return codeText(alt);
  std::string altText = collapseSpaces(alt);
  if (altText.empty() && src.empty()) return;
  beginContent();
  std::string markdown = "![";
  // The brackets are given as neighbours so that the alt text is escaped for its place between
  // them.
  markdown::appendText(markdown, altText, {.startsBlock = false, .before = '[', .after = ']'});
  markdown += "](" + linkDestination(src) + linkTitle(title) + ")";
  pieces_.Markup(std::move(markdown));
  line_ = Line::Content;
}

// ---- blocks ----

void MarkdownWriter::BlockBoundary() {
  if (SingleLine()) return Space();
  endLine();
  // The first block of a quote or list item goes on its marker's line.
  if (containers_.empty() || containers_.back().started) blankBefore_ = true;
}

void MarkdownWriter::OpenQuote() {
  BlockBoundary();
  openContainer({.first = "> ", .rest = "> "});
}

void MarkdownWriter::CloseQuote() {
  // Flattened containers are the innermost ones, so they are closed first, before any entry of
  // containers_ is popped.
  if (flattened_ > 0) {
    --flattened_;
    return BlockBoundary();
  }
  endLine();
  popContainer();
}

void MarkdownWriter::OpenListItem(std::string_view marker, bool tight) {
  BlockBoundary();
  // Must be read before openContainer, after which back() is the new item.
  bool afterContent = containers_.empty() || containers_.back().started;
  // Later lines are indented by the marker's width: "10. " gives four spaces. A tight item cancels
  // the blank line just asked for, but as the first thing in an unstarted container it leaves the
  // flag, which may belong to the text before that container.
  if (openContainer({.first = std::string(marker), .rest = std::string(marker.size(), ' '), .item = true}) && tight &&
      afterContent) {
    blankBefore_ = false;
  }
}

void MarkdownWriter::CloseListItem() {
  if (flattened_ > 0) {
    --flattened_;
    return BlockBoundary();
  }
  endLine();
  // An empty item still shows its marker.
  if (!containers_.back().started) writeLine("");
  popContainer();
}

bool MarkdownWriter::openContainer(Container container) {
  if (SingleLine() || containers_.size() >= kMaxContainers) {
    ++flattened_;
    return false;
  }
  containers_.push_back(std::move(container));
  return true;
}

void MarkdownWriter::popContainer() {
  containers_.pop_back();
  // Comes after the pop, so that the parent decides whether a blank line is due.
  BlockBoundary();
}

bool MarkdownWriter::InListItemText() const {
  return flattened_ == 0 && !containers_.empty() && containers_.back().item && containers_.back().started;
}

void MarkdownWriter::OpenHeading(int level) {
  if (SingleLine()) {
    ++headings_;
    return Space();
  }
  BlockBoundary();
  // Held until startLine writes it, so a heading without content leaves nothing behind.
  headingMarker_ = std::string(static_cast<std::size_t>(level), '#') + ' ';
  // Raised last: it makes SingleLine() true, and BlockBoundary would then add a space instead of
  // ending the line.
  ++headings_;
}

void MarkdownWriter::CloseHeading() {
  if (--headings_ > 0 || flow_ != Flow::Blocks) return Space();
  // Read before endLine, which closes the line; without a written line headingStart_ would be
  // stale.
  bool written = line_ != Line::Closed;
  endLine();
  if (written) escapeHeadingEnd(out_, headingStart_);
  headingMarker_.clear();
  BlockBoundary();
}

void MarkdownWriter::ThematicBreak() {
  if (SingleLine()) return Space();
  BlockBoundary();
  writeLine("* * *");
  BlockBoundary();
}

void MarkdownWriter::CodeBlock(std::string_view language, std::string_view code) {
  if (SingleLine()) {
    OpenCode();
    codeText(code);
    return CloseCode();
  }
  if (code.empty()) return;
  BlockBoundary();
  std::string fence = codeFence(code);
  writeLine(fence + std::string(language));
  // The final newline ends the last line; kept, it would add an empty line before the closing
  // fence.
  if (code.ends_with('\n')) code.remove_suffix(1);
  for (std::size_t start = 0;;) {
    std::size_t end = code.find('\n', start);
    // On the last line end is npos, and substr cuts the overlong count at the end of code.
    writeLine(code.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  writeLine(fence);
  BlockBoundary();
}

void MarkdownWriter::Lines(const std::vector<std::string>& lines) {
  BlockBoundary();
  for (const auto& line : lines) writeLine(line);
  BlockBoundary();
}

bool MarkdownWriter::SingleLine() const { return flow_ != Flow::Blocks || headings_ > 0 || codeDepth_ > 0; }

std::string MarkdownWriter::Finish() && {
  endLine();
  if (wroteLine_ && flow_ == Flow::Blocks) out_ += '\n';
  return std::move(out_);
}

// ---- lines ----

// Everything that goes before visible inline content: the line itself,
// breaks and a space held back, and the emphasis and links around it.
void MarkdownWriter::beginContent() {
  // startLine clears the held space and breaks, so neither can lead a line.
  if (line_ == Line::Closed) startLine();
  if (pendingBreaks_ > 0 && line_ == Line::Content) writeBreaks();
  pendingBreaks_ = 0;
  if (!pendingSeparator_.empty() && line_ == Line::Content) {
    appendText(pendingSeparator_);
    // The separator stands in place of the space.
    pendingSpace_ = false;
  }
  pendingSeparator_.clear();
  if (pendingSpace_ && line_ == Line::Content) appendText(" ");
  pendingSpace_ = false;
  // Opened after the space, which thus stays outside: "a" and emphasised " b" give "a *b*". An
  // opener followed by a space would not read as emphasis.
  openWrappers();
}

void MarkdownWriter::startLine() {
  if (wroteLine_) {
    out_ += '\n';
    if (blankBefore_) {
      // Comes before the loop below marks containers as started, so a quote that is about to begin
      // does not reach up into the blank line.
      out_ += blankLinePrefix();
      out_ += '\n';
    }
  }
  wroteLine_ = true;
  blankBefore_ = false;
  for (auto& container : containers_) {
    // Several containers can begin on one line: an item "- " in a quote starts with "> - " and
    // goes on with ">   ".
    out_ += container.started ? container.rest : container.first;
    container.started = true;
  }
  line_ = Line::Open;
  // Text in a heading follows the '#' marker, so block markers do not count there.
  lineStartsBlock_ = flow_ == Flow::Line || !SingleLine();
  pendingSpace_ = false;
  pendingBreaks_ = 0;
  if (!headingMarker_.empty()) {
    out_ += headingMarker_;
    headingStart_ = out_.size();
    line_ = Line::Content;
  }
}

void MarkdownWriter::endLine() {
  if (line_ == Line::Closed) return;
  // Markers must balance within the line. The wrappers stay in wrappers_, and the next
  // beginContent opens them again.
  closeWrappers();
  pieces_.Write(out_, continuationPrefix(), lineStartsBlock_);
  // An open line holds nothing but prefixes, so "- " becomes "-". After content, spaces stay, as
  // they may belong to code.
  if (line_ == Line::Open) trimTrailingSpaces(out_);
  line_ = Line::Closed;
  pendingSpace_ = false;
  pendingSeparator_.clear();
  pendingBreaks_ = 0;
}

void MarkdownWriter::writeLine(std::string_view line) {
  startLine();
  out_ += line;
  if (!line.empty()) line_ = Line::Content;
  endLine();
}

void MarkdownWriter::writeBreaks() {
  for (std::size_t i = 0; i < pendingBreaks_; ++i) pieces_.LineBreak();
  // Back to an open line, so a held space or separator is dropped after the break.
  line_ = Line::Open;
}

void MarkdownWriter::openWrappers() {
  std::size_t writing = wrapping_[Emphasis] + wrapping_[Strong] + wrapping_[Link];
  // Wrappers of kind None are not in the sum, so equality means that all the others are already
  // open.
  if (wrappersOpen_ == writing) return;
  for (auto& wrapper : wrappers_) {
    if (wrapper.kind == None || wrapper.open) continue;
    if (wrapper.kind == Link) {
      pieces_.Markup(wrapper.opener);
    } else {
      wrapper.pair = pieces_.OpenEmphasis(wrapper.opener);
    }
    // open is reset at the end of a line, while written stays set for CloseInline.
    wrapper.open = wrapper.written = true;
    ++wrappersOpen_;
    line_ = Line::Content;
  }
}

void MarkdownWriter::closeWrappers() {
  // Innermost first, the reverse of openWrappers, so that the markers nest.
  for (auto wrapper = wrappers_.rbegin(); wrappersOpen_ > 0 && wrapper != wrappers_.rend(); ++wrapper) {
    if (wrapper->open) writeCloser(*wrapper);
  }
}

void MarkdownWriter::writeCloser(Wrapper& wrapper) {
  if (wrapper.kind == Link) {
    pieces_.Markup(wrapper.closer);
  } else {
    pieces_.CloseEmphasis(wrapper.pair, wrapper.closer);
  }
  wrapper.open = false;
  --wrappersOpen_;
}

void MarkdownWriter::appendText(std::string_view text) {
  pieces_.Text(text);
  line_ = Line::Content;
}

// The prefixes that go on a blank line between blocks: those of the
// containers already under way, without trailing spaces.
std::string MarkdownWriter::blankLinePrefix() const {
  std::string prefix;
  for (const auto& container : containers_) {
    if (container.started) prefix += container.rest;
  }
  trimTrailingSpaces(prefix);
  return prefix;
}

// The prefixes of a line that goes on within the containers.
std::string MarkdownWriter::continuationPrefix() const {
  std::string prefix;
  for (const auto& container : containers_) prefix += container.rest;
  return prefix;
}

}  // namespace ovrin::markdown
