#pragma once

#include <functional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "devtools/page.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// The waits that let an action return once the page has settled, so the next
// snapshot shows its new state. Each is bounded and none fails an action,
// except the load wait of a navigation.
class PageWaits {
 public:
  explicit PageWaits(const TabPage& page) : page_(page) {}

  // Up to 2 s for the DOM to stop changing.
  void waitPageSettle(const Context& ctx) const;
  // navigate, then its load event (set up before, so a fast load is not
  // missed), then the settle wait.
  Status waitPageLoad(const Context& ctx, const std::function<Result<devtools::Navigation>()>& navigate) const;
  // After a click: new content when the URL changed, then the settle wait.
  void waitNavSettle(const Context& ctx, const std::string& url_before) const;

 private:
  bool urlChanged(const Context& ctx, const std::string& url_before) const;
  void waitForContent(const Context& ctx) const;

  const TabPage& page_;
};

}  // namespace ovrin::browser
