/*
 * Queues a page extraction as an operation of the tab, then reads the settled page as HTML or
 * converts it to Markdown before filtering the text.
 */
#include "markdown/markdown.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::browser {

Result<std::string> Tab::Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) {
  // The filter is captured by value, so the queued operation does not depend on the caller's
  // reference.
  return enqueue(ctx, [this, html, filter](const Context& op_ctx) { return doExtract(op_ctx, html, filter); });
}

// The HTML of the whole document, or of what the scopes select; as Markdown
// the section filter finds its "#" headings.
Result<std::string> Tab::doExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const {
  waitPageSettle(ctx);
  auto page = filter.hasScope() ? scopedHTML(ctx, filter) : page_under(ctx).HTML();
  if (!page) return fail(Error::wrap("extracting HTML", std::move(page).error()));
  if (html) {
    if (!filter.Section.empty()) return fail("section is not supported for html output; use snapshot or markdown");
    return filters::applyMatch(*page, filter.Match);
  }
  auto markdown = markdown::toMarkdown(*page);
  if (!markdown) return fail(Error::wrap("converting HTML to markdown", std::move(markdown).error()));
  // The section is cut out before matching, so filter.Match only sees text inside it.
  auto section = TRY(filters::applySection(*markdown, filter.Section, filters::HeadingForm::markdown));
  return filters::applyMatch(section, filter.Match);
}

}  // namespace ovrin::browser
