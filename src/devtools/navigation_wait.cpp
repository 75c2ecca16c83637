#include "devtools/navigation_wait.h"

namespace ovrin::devtools {

NavigationWait::NavigationWait(Page page, std::shared_ptr<std::string> loader_id, Result<EventWait> events)
    : page_(std::move(page)), loader_id_(std::move(loader_id)), events_(std::move(events)) {}

Status NavigationWait::Wait(std::string_view loader_id) {
  if (!events_) return fail(events_.error());
  *loader_id_ = loader_id;
  auto waited = events_->Wait();
  auto disabled = page_.Call("Page.setLifecycleEventsEnabled", {{"enabled", false}});
  TRY(waited);
  if (!disabled) return fail(std::move(disabled).error());
  return {};
}

}  // namespace ovrin::devtools
