#include "tabwright/filters/section_filter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>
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
  static const RE2 kPattern(R"(^(#{1,6})\s+(.*)$)");
  return kPattern;
}

const RE2& snapshotHeading() {
  static const RE2 kPattern(R"re(heading\[(\d+)\](?:\s+"([^"]*)")?)re");
  return kPattern;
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
// sense (case-folding RE2 matching does exactly that), as written or as
// read: without permalink marks and, in Markdown, without markup.
class TitleMatcher {
 public:
  TitleMatcher(std::string_view section, HeadingForm form)
      : wanted_(snapshot::normalizeText(section)),
        exact_(wanted_, options(true)),
        leading_(leadingPattern(wanted_), options(false)),
        form_(form) {}

  // Whether the title reads as the section.
  bool Matches(std::string_view title) const {
    return reads(title, [this](std::string_view text) { return RE2::FullMatch(text, exact_); });
  }

  // Whether the title begins with the section's words: what follows them,
  // if anything, starts a new word.
  bool Begins(std::string_view title) const {
    return !wanted_.empty() && reads(title, [this](std::string_view text) { return RE2::PartialMatch(text, leading_); });
  }

 private:
  static RE2::Options options(bool literal) {
    RE2::Options o;
    o.set_literal(literal);
    o.set_case_sensitive(false);
    o.set_log_errors(false);  // a section that is no valid UTF-8 just matches nothing
    return o;
  }

  static std::string leadingPattern(const std::string& wanted) {
    static const RE2 kEndsInWord(R"([\pL\pN_]$)");
    auto pattern = "^" + RE2::QuoteMeta(wanted);
    return RE2::PartialMatch(wanted, kEndsInWord) ? pattern + R"((?:$|[^\pL\pN_]))" : pattern;
  }

  template <class Test>
  bool reads(std::string_view title, const Test& test) const {
    auto written = snapshot::normalizeText(title);
    if (test(written) || test(withoutPermalinkMarks(written))) return true;
    if (form_ != HeadingForm::Markdown) return false;
    auto read = snapshot::normalizeText(markdownReadingText(title));
    return test(read) || test(withoutPermalinkMarks(read));
  }

  std::string wanted_;
  RE2 exact_;
  RE2 leading_;
  HeadingForm form_;
};

struct HeadingLine {
  std::size_t line;
  Heading heading;
};

// The one heading that begins with the section's words when none reads as
// them; headings of the same title count once, the first of them standing
// for all. None, or several, fail: the message lists those that begin so
// first.
Result<HeadingLine> onlyBeginning(const std::vector<HeadingLine>& headings, const TitleMatcher& wanted,
                                  std::string_view section) {
  std::vector<std::string> beginning, others;
  std::unordered_set<std::string_view> seen;
  std::optional<HeadingLine> found;
  for (const auto& at : headings) {
    const auto& title = at.heading.title;
    if (!wanted.Begins(title)) {
      others.push_back(title);
    } else if (seen.insert(title).second) {
      beginning.push_back(title);
      if (!found) found = at;
    }
  }
  if (beginning.size() == 1) return *found;
  if (beginning.empty()) {
    return fail(fmt::format("no heading matching {}; headings: {}", quote(section), fmt::join(others, ", ")));
  }
  return fail(fmt::format("no heading matching {}; headings that begin with it: {}; other headings: {}", quote(section),
                          fmt::join(beginning, ", "), fmt::join(others, ", ")));
}

}  // namespace

std::optional<Heading> headingOf(std::string_view line, HeadingForm form) {
  re2::StringPiece level, title;
  if (form == HeadingForm::Markdown) {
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
  // Headings up to the end of the first that reads as the section; all of
  // them when none does.
  std::vector<HeadingLine> headings;
  std::optional<HeadingLine> start;
  std::size_t end = lines.size();
  bool inFence = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (form == HeadingForm::Markdown && isCodeFence(lines[i])) {
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    auto heading = headingOf(lines[i], form);
    if (!heading) continue;
    if (start && heading->level <= start->heading.level) {
      end = i;
      break;
    }
    headings.push_back({.line = i, .heading = std::move(*heading)});
    if (!start && wanted.Matches(headings.back().heading.title)) start = headings.back();
  }
  if (!start) {
    start = TRY(onlyBeginning(headings, wanted, section));
    auto next = std::find_if(headings.begin(), headings.end(), [&](const HeadingLine& at) {
      return at.line > start->line && at.heading.level <= start->heading.level;
    });
    end = next == headings.end() ? lines.size() : next->line;
  }
  return fmt::format("{}", fmt::join(lines.begin() + static_cast<std::ptrdiff_t>(start->line),
                                     lines.begin() + static_cast<std::ptrdiff_t>(end), "\n"));
}

}  // namespace ovrin::filters
