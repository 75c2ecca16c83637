#include "devtools/page_state.h"

namespace ovrin::devtools {

PageState::PageState(std::weak_ptr<Connection> connection, Context root_ctx, std::string target, std::string session,
                     bool overlay, std::string overlay_id)
    : weak_connection(std::move(connection)),
      root(root_ctx),
      attachment(with_cancel(root_ctx)),
      target_id(std::move(target)),
      session_id(std::move(session)),
      cursor_overlay(overlay),
      mouse(std::move(overlay_id)) {}

Result<std::shared_ptr<Connection>> PageState::connection() const {
  auto connection = weak_connection.lock();
  if (!connection) return fail(Error::of<TransportError>("browser connection closed"));
  return connection;
}

std::string PageState::window_object_id() const {
  std::lock_guard lock(window_mu_);
  return window_object_id_;
}

void PageState::set_window_object_id(std::string id) {
  std::lock_guard lock(window_mu_);
  window_object_id_ = std::move(id);
}

PageState::WatcherWorld PageState::watcher_world() const {
  std::lock_guard lock(window_mu_);
  return watcher_world_;
}

void PageState::set_watcher_world(WatcherWorld world) {
  std::lock_guard lock(window_mu_);
  watcher_world_ = std::move(world);
}

}  // namespace ovrin::devtools
