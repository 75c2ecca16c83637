#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"

namespace ovrin::platform {

enum class FolderChange {
  Written,       // a writer closed the file after writing, or created it that way
  MovedIn,      // renamed into the folder (an editor's or an atomic save)
  Removed,       // deleted
  MovedOut,     // renamed away
  FolderGone,   // the folder itself went away; no further events follow
};

struct FolderEvent {
  std::string name;  // the entry's name inside the folder; empty for FolderGone
  FolderChange change;
};

// Reports changes of a folder's entries on a thread of its own until stopped.
// Events are reported when a writer is done (not for each write), so a
// handler reading the file sees it whole.
class FolderWatcher {
 public:
  using Handler = std::function<void(const FolderEvent&)>;

  static Result<std::unique_ptr<FolderWatcher>> Start(const std::filesystem::path& folder, Handler handler);

  // Stops reporting; waits for the thread unless called from a handler, in
  // which case the thread ends when the handler returns. Never destroy the
  // watcher from its own handler.
  void Stop();
  ~FolderWatcher();

  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

 private:
  struct Impl;
  explicit FolderWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ovrin::platform
