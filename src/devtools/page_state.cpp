#include "devtools/page_state.h"

namespace ovrin::devtools {

PageState::PageState(std::weak_ptr<Connection> connection, Context rootCtx, std::string target, std::string session,
                     bool overlay, std::string overlayID)
    : weakConnection(std::move(connection)),
      root(rootCtx),
      attachment(withCancel(rootCtx)),
      targetID(std::move(target)),
      sessionID(std::move(session)),
      cursorOverlay(overlay),
      mouse(std::move(overlayID)) {}

Result<std::shared_ptr<Connection>> PageState::GetConnection() const {
  auto connection = weakConnection.lock();
  if (!connection) return fail(Error::Of<TransportError>("browser connection closed"));
  return connection;
}

std::string PageState::WindowObjectID() const {
  std::lock_guard lock(windowMu_);
  return windowObjectID_;
}

void PageState::SetWindowObjectID(std::string id) {
  std::lock_guard lock(windowMu_);
  windowObjectID_ = std::move(id);
}

PageState::WatcherWorld PageState::GetWatcherWorld() const {
  std::lock_guard lock(windowMu_);
  return watcherWorld_;
}

void PageState::SetWatcherWorld(WatcherWorld world) {
  std::lock_guard lock(windowMu_);
  watcherWorld_ = std::move(world);
}

}  // namespace ovrin::devtools
