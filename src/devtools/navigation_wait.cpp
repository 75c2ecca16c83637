#include "devtools/navigation_wait.h"

namespace ovrin::devtools {

NavigationWait::NavigationWait(std::shared_ptr<std::string> loader_id, Result<EventWait> events)
    : loader_id_(std::move(loader_id)), events_(std::move(events)) {}

Status NavigationWait::Wait(std::string_view loader_id) {
  if (!events_) return fail(events_.error());
  *loader_id_ = loader_id;
  return events_->Wait();
}

}  // namespace ovrin::devtools
