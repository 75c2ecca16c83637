#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "devtools/navigation_wait.h"
#include "devtools/page.h"

namespace ovrin::devtools {

struct Navigation {
  std::string frameID;
  std::string loaderID;  // empty for a navigation within the document
};

// Navigating a page and waiting for its documents, under the page's context.
class PageNavigation {
 public:
  explicit PageNavigation(Page page) : page_(std::move(page)) {}

  Result<Navigation> NavigateWithResult(std::string_view url) const;
  // Subscribed now; its Wait takes the navigation's loader id.
  NavigationWait WaitNavigation(std::string_view lifecycleEvent) const;
  // Evaluates a script that navigates, such as history.back().
  Status EvaluateNavigation(std::string_view script) const;
  Status NavigateBack() const;
  Status NavigateForward() const;
  Status Reload() const;
  Status WaitLoad() const;

 private:
  Page page_;
};

}  // namespace ovrin::devtools
