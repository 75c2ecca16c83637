#include "devtools/navigation_wait.h"

namespace ovrin::devtools {

NavigationWait::NavigationWait(std::shared_ptr<std::string> loaderID, Result<EventWait> events)
    : loaderID_(std::move(loaderID)), events_(std::move(events)) {}

Status NavigationWait::Wait(std::string_view loaderID) {
  if (!events_) return fail(events_.error());
  *loaderID_ = loaderID;
  return events_->Wait();
}

}  // namespace ovrin::devtools
