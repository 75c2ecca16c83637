/*
 * Builds Markdown from a sequence of open, close and content calls that must nest properly.
 * Visible inline content passes through begin_content, which starts the line if needed and settles
 * what was held back: breaks, a separator, a space and the openers of emphasis and links. Inline
 * content waits in pieces_ until end_line writes it to out_, while block calls end the line and
 * write prefixes and whole lines straight to out_. Where single_line() holds, most block calls
 * shrink to a space.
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

// A no-break space is not among these, so it is kept as content and never collapsed.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (is_html_space(c)) {
      // A space is noted only after some output and written only before the next character, so
      // both ends come out trimmed: " a \n b " gives "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

void trim_trailing_spaces(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

MarkdownWriter::MarkdownWriter(Flow flow) : flow_(flow) {}

// ---- inline content ----

void MarkdownWriter::text(std::string_view text) {
  if (code_depth_ > 0) return code_text(text);
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_html_space(text[i])) {
      // White space is only remembered. begin_content writes one space for it if more content
      // follows on the line, so runs collapse even across calls and none trails.
      pending_space_ = true;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_html_space(text[end])) ++end;
    begin_content();
    append_text(text.substr(i, end - i));
    i = end;
  }
}

void MarkdownWriter::space() {
  if (code_depth_ > 0) return code_text(" ");
  pending_space_ = true;
}

void MarkdownWriter::separator(std::string_view text) {
  // A separator needs content on both sides: it is ignored at a line start here, and end_line
  // drops it if nothing follows.
  if (line_ == Line::Content) pending_separator_ = text;
}

void MarkdownWriter::line_break() {
  if (single_line()) return space();
  // Breaks are counted, not written, so those with no content after them in the block vanish.
  ++pending_breaks_;
  pending_space_ = false;
}

void MarkdownWriter::open_style(Style style) {
  Kind kind = style == Style::Emphasis ? Emphasis : Strong;
  std::string marker = kind == Emphasis ? "*" : "**";
  open_wrapper(kind, marker, marker);
}

void MarkdownWriter::open_link(std::string_view href, std::string_view title) {
  // The closer is built now, so href and title need not outlive this call.
  open_wrapper(Link, "[", "](" + link_destination(href) + link_title(title) + ")");
}

void MarkdownWriter::open_wrapper(Kind kind, std::string opener, std::string closer) {
  // Emphasis inside emphasis would read as strong, and a link cannot hold
  // a link; code spans hold plain text.
  if (code_depth_ > 0 || wrapping_[kind] > 0) {
    // An empty wrapper still goes on the stack, so that each open call has an entry for
    // close_inline to pop.
    wrappers_.push_back({});
    return;
  }
  ++wrapping_[kind];
  // The opener is not written yet; begin_content does that before visible content, so emphasis
  // around nothing leaves no trace.
  wrappers_.push_back({kind, std::move(opener), std::move(closer)});
}

void MarkdownWriter::close_inline() {
  // A link without content is still written, as "[](target)". The test is on written, not open,
  // because end_line closes wrappers: a link already shown on an earlier line must not appear
  // again, empty.
  if (wrappers_.back().kind == Link && !wrappers_.back().written) begin_content();
  Wrapper& wrapper = wrappers_.back();
  if (wrapper.open) write_closer(wrapper);
  if (wrapper.kind != None) --wrapping_[wrapper.kind];
  wrappers_.pop_back();
}

void MarkdownWriter::open_code() {
  // Nested code elements share one span: only the outermost open resets the buffer and only the
  // outermost close writes it.
  if (code_depth_++ > 0) return;
  code_.clear();
  code_space_ = false;
}

void MarkdownWriter::close_code() {
  if (--code_depth_ > 0 || code_.empty()) return;
  begin_content();
  pieces_.code(code_);
  line_ = Line::Content;
  // Set after begin_content, which uses up the space before the span. With " x " in code between a
  // and b, the first space is written ahead of the span and this one waits for b: "a `x` b".
  pending_space_ = code_space_;
}

// White space at the edges of a code span moves outside it, where it
// collapses with the text around.
void MarkdownWriter::code_text(std::string_view text) {
  for (char c : text) {
    if (is_html_space(c)) {
      (code_.empty() ? pending_space_ : code_space_) = true;
      continue;
    }
    if (code_space_) code_ += ' ';
    code_space_ = false;
    code_ += c;
  }
}

void MarkdownWriter::image(std::string_view alt, std::string_view src, std::string_view title) {
  if (code_depth_ > 0) return code_text(alt);
  std::string alt_text = collapse_spaces(alt);
  if (alt_text.empty() && src.empty()) return;
  begin_content();
  std::string markdown = "![";
  // The qualified name reaches the escaping function; the member append_text hides it and would
  // add a piece to the line instead.
  markdown::append_text(markdown, alt_text, {.starts_block = false, .before = '[', .after = ']'});
  markdown += "](" + link_destination(src) + link_title(title) + ")";
  pieces_.markup(std::move(markdown));
  line_ = Line::Content;
}

// ---- blocks ----

void MarkdownWriter::block_boundary() {
  // The blank line is a flag that start_line acts on, so several boundaries in a row give one
  // blank line, and none appears at the start or end of the output.
  if (single_line()) return space();
  end_line();
  // The first block of a quote or list item goes on its marker's line.
  if (containers_.empty() || containers_.back().started) blank_before_ = true;
}

void MarkdownWriter::open_quote() {
  block_boundary();
  open_container({.first = "> ", .rest = "> "});
}

void MarkdownWriter::close_quote() {
  // Flattened containers lie inside the real ones, so while any is open, the one being closed is
  // flattened and has no entry to pop.
  if (flattened_ > 0) {
    --flattened_;
    return block_boundary();
  }
  // The line must end before the pop, since its continuation prefix includes this container's.
  end_line();
  pop_container();
}

void MarkdownWriter::open_list_item(std::string_view marker, bool tight) {
  block_boundary();
  // Asked before open_container, after which back() would be the new item. If the enclosing
  // container has not started, a pending blank line belongs in front of that container, so tight
  // must not clear it.
  bool after_content = containers_.empty() || containers_.back().started;
  if (open_container({.first = std::string(marker), .rest = std::string(marker.size(), ' '), .item = true}) && tight &&
      after_content) {
    blank_before_ = false;
  }
}

void MarkdownWriter::close_list_item() {
  if (flattened_ > 0) {
    --flattened_;
    return block_boundary();
  }
  end_line();
  // An empty item still shows its marker.
  if (!containers_.back().started) write_line("");
  pop_container();
}

// Returns whether the container got a prefix; if not, it is only counted, so that its close call
// still matches.
bool MarkdownWriter::open_container(Container container) {
  if (single_line() || containers_.size() >= kMaxContainers) {
    ++flattened_;
    return false;
  }
  containers_.push_back(std::move(container));
  return true;
}

void MarkdownWriter::pop_container() {
  containers_.pop_back();
  block_boundary();
}

bool MarkdownWriter::in_list_item_text() const {
  return flattened_ == 0 && !containers_.empty() && containers_.back().item && containers_.back().started;
}

void MarkdownWriter::open_heading(int level) {
  if (single_line()) {
    ++headings_;
    return space();
  }
  block_boundary();
  // The marker is only stored; start_line writes it with the first content, so an empty heading
  // produces nothing.
  heading_marker_ = std::string(static_cast<std::size_t>(level), '#') + ' ';
  // Raised after block_boundary, which would otherwise see a single line and add a space instead
  // of ending the paragraph before.
  ++headings_;
}

void MarkdownWriter::close_heading() {
  if (--headings_ > 0 || flow_ != Flow::Blocks) return space();
  // Without a line of its own, the heading has no valid heading_start_, and the escape would touch
  // earlier output.
  bool written = line_ != Line::Closed;
  // Moves the pieces into out_, where escape_heading_end needs them: "# C #" becomes "# C \#".
  end_line();
  if (written) escape_heading_end(out_, heading_start_);
  heading_marker_.clear();
  block_boundary();
}

void MarkdownWriter::thematic_break() {
  if (single_line()) return space();
  block_boundary();
  write_line("* * *");
  block_boundary();
}

void MarkdownWriter::code_block(std::string_view language, std::string_view code) {
  if (single_line()) {
    open_code();
    code_text(code);
    return close_code();
  }
  if (code.empty()) return;
  block_boundary();
  std::string fence = code_fence(code);
  write_line(fence + std::string(language));
  // The closing fence starts a line anyway, so keeping the last line feed would add an empty line
  // to the code.
  if (code.ends_with('\n')) code.remove_suffix(1);
  for (std::size_t start = 0;;) {
    std::size_t end = code.find('\n', start);
    // On the last line end is npos, and substr cuts the huge count down to what is left.
    write_line(code.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  write_line(fence);
  block_boundary();
}

void MarkdownWriter::lines(const std::vector<std::string>& lines) {
  block_boundary();
  for (const auto& line : lines) write_line(line);
  block_boundary();
}

bool MarkdownWriter::single_line() const { return flow_ != Flow::Blocks || headings_ > 0 || code_depth_ > 0; }

// Moves the output away, so the writer is spent afterwards.
std::string MarkdownWriter::finish() && {
  end_line();
  if (wrote_line_ && flow_ == Flow::Blocks) out_ += '\n';
  return std::move(out_);
}

// ---- lines ----

// Everything that goes before visible inline content: the line itself,
// breaks and a space held back, and the emphasis and links around it.
void MarkdownWriter::begin_content() {
  // Comes first because start_line clears the pending space and breaks, which have nothing to
  // separate at a line start.
  if (line_ == Line::Closed) start_line();
  // write_breaks leaves the line Open, so the separator and space below are dropped after a break.
  if (pending_breaks_ > 0 && line_ == Line::Content) write_breaks();
  pending_breaks_ = 0;
  if (!pending_separator_.empty() && line_ == Line::Content) {
    append_text(pending_separator_);
    pending_space_ = false;
  }
  pending_separator_.clear();
  // Written before the openers, so that a space just inside a new emphasis lands outside it: "a
  // **b**", not "a** b**", which would not read as emphasis.
  if (pending_space_ && line_ == Line::Content) append_text(" ");
  pending_space_ = false;
  open_wrappers();
}

void MarkdownWriter::start_line() {
  if (wrote_line_) {
    out_ += '\n';
    if (blank_before_) {
      // Runs before the loop below marks containers as started, so a quote about to open does not
      // put its ">" on the blank line above it.
      out_ += blank_line_prefix();
      out_ += '\n';
    }
  }
  wrote_line_ = true;
  blank_before_ = false;
  for (auto& container : containers_) {
    // The first line takes the marker and later ones its indent: an item "- " in a quote gives ">
    // - a", then ">   b".
    out_ += container.started ? container.rest : container.first;
    container.started = true;
  }
  line_ = Line::Open;
  line_starts_block_ = flow_ == Flow::Line || !single_line();
  pending_space_ = false;
  pending_breaks_ = 0;
  if (!heading_marker_.empty()) {
    out_ += heading_marker_;
    heading_start_ = out_.size();
    line_ = Line::Content;
  }
}

void MarkdownWriter::end_line() {
  if (line_ == Line::Closed) return;
  // Closed wrappers stay on the stack, and open_wrappers opens them again on the next line:
  // emphasis around two paragraphs becomes "**a**" and "**b**".
  close_wrappers();
  pieces_.write(out_, continuation_prefix(), line_starts_block_);
  // A line with only prefixes loses its trailing space: an empty item gives "-", an empty code
  // line in a quote ">".
  if (line_ == Line::Open) trim_trailing_spaces(out_);
  line_ = Line::Closed;
  pending_space_ = false;
  pending_separator_.clear();
  pending_breaks_ = 0;
}

void MarkdownWriter::write_line(std::string_view line) {
  // start_line does not end a line under way, so callers go through block_boundary or end_line
  // first.
  start_line();
  out_ += line;
  if (!line.empty()) line_ = Line::Content;
  end_line();
}

void MarkdownWriter::write_breaks() {
  for (std::size_t i = 0; i < pending_breaks_; ++i) pieces_.line_break();
  line_ = Line::Open;
}

void MarkdownWriter::open_wrappers() {
  // wrapping_ counts the wrappers that have delimiters, so equality means all are open and the
  // scan can be skipped for each further word.
  std::size_t writing = wrapping_[Emphasis] + wrapping_[Strong] + wrapping_[Link];
  if (wrappers_open_ == writing) return;
  for (auto& wrapper : wrappers_) {
    if (wrapper.kind == None || wrapper.open) continue;
    if (wrapper.kind == Link) {
      pieces_.markup(wrapper.opener);
    } else {
      wrapper.pair = pieces_.open_emphasis(wrapper.opener);
    }
    wrapper.open = wrapper.written = true;
    ++wrappers_open_;
    line_ = Line::Content;
  }
}

void MarkdownWriter::close_wrappers() {
  // Innermost first, the reverse of open_wrappers, so that delimiters nest.
  for (auto wrapper = wrappers_.rbegin(); wrappers_open_ > 0 && wrapper != wrappers_.rend(); ++wrapper) {
    if (wrapper->open) write_closer(*wrapper);
  }
}

void MarkdownWriter::write_closer(Wrapper& wrapper) {
  if (wrapper.kind == Link) {
    pieces_.markup(wrapper.closer);
  } else {
    pieces_.close_emphasis(wrapper.pair, wrapper.closer);
  }
  wrapper.open = false;
  --wrappers_open_;
}

void MarkdownWriter::append_text(std::string_view text) {
  pieces_.text(text);
  line_ = Line::Content;
}

// The prefixes that go on a blank line between blocks: those of the
// containers already under way, without trailing spaces.
std::string MarkdownWriter::blank_line_prefix() const {
  std::string prefix;
  for (const auto& container : containers_) {
    if (container.started) prefix += container.rest;
  }
  trim_trailing_spaces(prefix);
  return prefix;
}

// The prefixes of a line that goes on within the containers.
std::string MarkdownWriter::continuation_prefix() const {
  std::string prefix;
  // Uses rest throughout, as start_line has already written each container's first prefix.
  for (const auto& container : containers_) prefix += container.rest;
  return prefix;
}

}  // namespace ovrin::markdown
