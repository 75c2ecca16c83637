#include "markdown/markdown.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/shown_html.h"

namespace ovrin::browser {

// The HTML of the whole document, or of what the scopes select; as Markdown
// what the page shows of it, with links resolved against the document's
// base, and the section filter finds its "#" headings.
Result<std::string> PageReading::doExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const {
  waits_.waitPageSettle(ctx);
  if (html) {
    auto page = TRY_WRAP(extractedHTML(ctx, filter, {.shown = false}), "extracting HTML");
    if (!filter.Section.empty()) return fail("section is not supported for html output; use snapshot or markdown");
    return filters::applyMatch(page, filter.Match);
  }
  auto base = TRY_WRAP(documentBaseURL(page_.under(ctx)), "extracting HTML");
  auto page = TRY_WRAP(extractedHTML(ctx, filter, {.shown = true, .baseURL = base}), "extracting HTML");
  auto markdown = TRY_WRAP(markdown::toMarkdown(page, base), "converting HTML to markdown");
  auto section = TRY(filters::applySection(markdown, filter.Section, filters::HeadingForm::markdown));
  return filters::applyMatch(section, filter.Match);
}

Result<std::string> PageReading::extractedHTML(const Context& ctx, const snapshot::OutputFilter& filter,
                                               const Markup& markup) const {
  if (filter.hasScope()) return scopedHTML(ctx, filter, markup);
  auto page = page_.under(ctx);
  return markup.shown ? shownDocumentHTML(page) : page.HTML();
}

}  // namespace ovrin::browser
