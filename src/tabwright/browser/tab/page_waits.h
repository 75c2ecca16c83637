#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "devtools/page.h"
#include "devtools/page_activity.h"
#include "devtools/page_navigation.h"
#include "devtools/request_watch.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// The waits that let an action return once the page has settled, so the next
// snapshot shows its new state. They read the page's own record of its
// changes (devtools/page_activity.h), so a page that is already quiet costs
// one round trip. Each is bounded and none fails an action, except the load
// wait of a navigation.
class PageWaits {
 public:
  explicit PageWaits(const TabPage& page) : page_(page) {}

  // Where the page stood before an action that may navigate, and the main
  // frame's navigations since: requested by the page (to another document)
  // or within the document.
  struct Before {
    std::string url;  // only when the page could not be asked
    std::optional<devtools::ActivityMark> mark;  // none when taken without asking the page
    std::shared_ptr<devtools::EventWait> navigations;  // none when events could not be followed
    std::shared_ptr<bool> leaves;  // a navigation to another document was requested
    std::shared_ptr<bool> stays;   // one within the document took place
    std::shared_ptr<bool> toFragment;  // and it only moved to a fragment, which brings no content
    std::shared_ptr<devtools::RequestWatch> requests;  // none when the network could not be followed
  };

  // Up to 2 s for the DOM to stop changing.
  void WaitPageSettle(const Context& ctx) const;
  // navigate, then its load event (set up before, so a fast load is not
  // missed), then the next document's when the page sends itself on soon
  // after, then the settle wait.
  Status WaitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const;
  // input, which may start a navigation (a click, a key press, a dialog's
  // answer), then new content when the page navigated, then the settle
  // wait. A failed input is not waited for. askPage is false while a
  // JavaScript dialog holds the page's scripts.
  Status AfterInput(const Context& ctx, const std::function<Status()>& input, bool askPage = true) const;
  // What the last wait after an input left unfinished, for the action's
  // answer: a navigation still loading once its budget was spent.
  std::string TakeReport() const;

 private:
  Result<devtools::EventWait> navigationAfterLoad(const devtools::Page& page, std::shared_ptr<const std::string> loaded,
                                                  bool arrived) const;
  Before markNavigation(const Context& ctx, bool askPage) const;
  void waitNavSettle(const Context& ctx, const Before& before) const;
  bool navigated(const Context& ctx, const Context& budget, const Before& before) const;
  bool urlChanged(const Context& ctx, const std::string& urlBefore) const;
  // How the next document came: loaded, changed (or the budget ran out on a
  // page that answers), or held by a navigation that has not committed.
  enum class Arrival { Loaded, Changed, Held };
  Arrival waitForContent(const Context& budget, const Before& before) const;
  void settle(const Context& ctx, Clock::duration window) const;
  void settleLoaded(const Context& ctx, const Before& before) const;

  const TabPage& page_;
  // Only the tab's worker runs the waits and takes their report.
  mutable std::string report_;
};

}  // namespace ovrin::browser
