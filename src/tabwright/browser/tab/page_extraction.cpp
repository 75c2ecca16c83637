#include "markdown/markdown.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/browser/tab/page_reading.h"

namespace ovrin::browser {

// The HTML of the whole document, or of what the scopes select; as Markdown
// the section filter finds its "#" headings.
Result<std::string> PageReading::doExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const {
  waits_.waitPageSettle(ctx);
  auto page = TRY_WRAP(filter.hasScope() ? scopedHTML(ctx, filter) : page_.under(ctx).HTML(), "extracting HTML");
  if (html) {
    if (!filter.Section.empty()) return fail("section is not supported for html output; use snapshot or markdown");
    return filters::applyMatch(page, filter.Match);
  }
  auto markdown = TRY_WRAP(markdown::toMarkdown(page), "converting HTML to markdown");
  auto section = TRY(filters::applySection(markdown, filter.Section, filters::HeadingForm::markdown));
  return filters::applyMatch(section, filter.Match);
}

}  // namespace ovrin::browser
