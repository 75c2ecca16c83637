#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "devtools/event_wait.h"

namespace ovrin::devtools {

// Waits for a lifecycle event of the main frame; set up before navigating so
// that a fast load is not missed.
class NavigationWait {
 public:
  // Its events are followed from now on.
  NavigationWait(std::shared_ptr<std::string> loaderID, Result<EventWait> events);

  // The first event of that name for this loader id (any when empty), or
  // for the document that replaced that one in the main frame before the
  // event came. Runs once.
  Status Wait(std::string_view loaderID = {});
  // The loader whose event ended the wait: the one asked for, or the one
  // that replaced it.
  const std::string& LoaderID() const { return *loaderID_; }

 private:
  std::shared_ptr<std::string> loaderID_;  // read by the event callback
  Result<EventWait> events_;
};

}  // namespace ovrin::devtools
