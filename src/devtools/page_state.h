#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "devtools/connection.h"
#include "devtools/keyboard.h"
#include "devtools/mouse.h"

namespace ovrin::devtools {

// What every copy of one attached page shares.
struct PageState {
  PageState(std::weak_ptr<Connection> connection, Context root, std::string targetID, std::string sessionID,
            bool cursorOverlay, std::string overlayID);

  // The browser handle owns the connection; a page outliving it fails its calls.
  Result<std::shared_ptr<Connection>> GetConnection() const;

  const std::weak_ptr<Connection> weakConnection;
  const Context root;  // the browser's: compensating input and clean-up run under it
  const CancelableContext attachment;
  const std::string targetID;
  const std::string sessionID;
  const bool cursorOverlay;

  MouseState mouse;
  KeyboardState keyboard;
  // Lifecycle events stay on once a navigation wait has asked for them:
  // turning them on and off around every wait cost two commands each.
  std::atomic<bool> lifecycleEvents{false};

  // The page's window object, the default receiver of evaluations; empty
  // until fetched and after the document changed.
  std::string WindowObjectID() const;
  void SetWindowObjectID(std::string id);

  // The activity watcher's world in the document last seen (page_activity.h):
  // context 0 until found and after the document changed.
  struct WatcherWorld {
    std::int64_t context = 0;
    std::string watcher;  // its watcher's id, which tells whether the world is still that document's
  };
  WatcherWorld GetWatcherWorld() const;
  void SetWatcherWorld(WatcherWorld world);

 private:
  mutable std::mutex windowMu_;
  std::string windowObjectID_;
  WatcherWorld watcherWorld_;
};

}  // namespace ovrin::devtools
