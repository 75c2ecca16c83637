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
  PageState(std::weak_ptr<Connection> connection, Context root, std::string target_id, std::string session_id,
            bool cursor_overlay, std::string overlay_id);

  // The browser handle owns the connection; a page outliving it fails its calls.
  Result<std::shared_ptr<Connection>> connection() const;

  const std::weak_ptr<Connection> weak_connection;
  const Context root;  // the browser's: compensating input and clean-up run under it
  const CancelableContext attachment;
  const std::string target_id;
  const std::string session_id;
  const bool cursor_overlay;

  MouseState mouse;
  KeyboardState keyboard;
  // Lifecycle events stay on once a navigation wait has asked for them:
  // turning them on and off around every wait cost two commands each.
  std::atomic<bool> lifecycle_events{false};

  // The page's window object, the default receiver of evaluations; empty
  // until fetched and after the document changed.
  std::string window_object_id() const;
  void set_window_object_id(std::string id);

  // The activity watcher's world in the document last seen (page_activity.h):
  // context 0 until found and after the document changed.
  struct WatcherWorld {
    std::int64_t context = 0;
    std::string watcher;  // its watcher's id, which tells whether the world is still that document's
  };
  WatcherWorld watcher_world() const;
  void set_watcher_world(WatcherWorld world);

 private:
  mutable std::mutex window_mu_;
  std::string window_object_id_;
  WatcherWorld watcher_world_;
};

}  // namespace ovrin::devtools
