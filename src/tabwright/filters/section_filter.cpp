#include "tabwright/filters/section_filter.h"

#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/filters/heading_title.h"
#include "tabwright/snapshot/page_text.h"

namespace ovrin::filters {

namespace {

// Compiled once; RE2 matches from many threads at once.
const RE2& markdownHeading() {
  static const RE2 pattern(R"(^(#{1,6})\s+(.*)$)");
  return pattern;
}

const RE2& snapshotHeading() {
  static const RE2 pattern(R"re(heading\[(\d+)\](?:\s+"([^"]*)")?)re");
  return pattern;
}

// A level too large for an int still ranks below every real one.
int levelOf(std::string_view digits) {
  int level = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
  return error == std::errc() ? level : std::numeric_limits<int>::max();
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Titles compare as page texts are normalized, ignoring case in the Unicode
// sense (literal, case-folding RE2 matching does exactly that), as written
// or as read: without permalink marks and, in Markdown, without markup.
class TitleMatcher {
 public:
  TitleMatcher(std::string_view section, HeadingForm form) : wanted_(snapshot::normalizeText(section), options()), form_(form) {}

  bool matches(std::string_view title) const {
    if (readsAsWanted(snapshot::normalizeText(title))) return true;
    return form_ == HeadingForm::markdown && readsAsWanted(snapshot::normalizeText(markdownReadingText(title)));
  }

 private:
  static RE2::Options options() {
    RE2::Options o;
    o.set_literal(true);
    o.set_case_sensitive(false);
    o.set_log_errors(false);  // a section that is no valid UTF-8 just matches nothing
    return o;
  }
  bool readsAsWanted(std::string_view title) const {
    return RE2::FullMatch(title, wanted_) || RE2::FullMatch(withoutPermalinkMarks(title), wanted_);
  }

  RE2 wanted_;
  HeadingForm form_;
};

}  // namespace

std::optional<Heading> headingOf(std::string_view line, HeadingForm form) {
  re2::StringPiece level, title;
  if (form == HeadingForm::markdown) {
    if (!RE2::PartialMatch(line, markdownHeading(), &level, &title)) return std::nullopt;
    return Heading{.level = static_cast<int>(level.size()), .title = std::string(trim(title))};
  }
  if (!RE2::PartialMatch(line, snapshotHeading(), &level, &title)) return std::nullopt;
  return Heading{.level = levelOf(level), .title = std::string(title)};
}

bool isCodeFence(std::string_view line) {
  line = trim(line);
  return line.starts_with("```") || line.starts_with("~~~");
}

Result<std::string> applySection(std::string_view text, std::string_view section, HeadingForm form) {
  if (section.empty()) return std::string(text);
  const TitleMatcher wanted(section, form);
  const auto lines = splitLines(text);
  std::vector<std::string> titles;
  std::optional<std::size_t> start;
  int startLevel = 0;
  std::size_t end = lines.size();
  bool inFence = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (form == HeadingForm::markdown && isCodeFence(lines[i])) {
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    auto heading = headingOf(lines[i], form);
    if (!heading) continue;
    if (!start) {
      if (wanted.matches(heading->title)) {
        start = i;
        startLevel = heading->level;
      }
      titles.push_back(std::move(heading->title));
    } else if (heading->level <= startLevel) {
      end = i;
      break;
    }
  }
  if (!start) return fail(fmt::format("no heading matching {}; headings: {}", quote(section), fmt::join(titles, ", ")));
  return fmt::format("{}", fmt::join(lines.begin() + static_cast<std::ptrdiff_t>(*start),
                                     lines.begin() + static_cast<std::ptrdiff_t>(end), "\n"));
}

}  // namespace ovrin::filters
