#include "tabwright/policy/watch_dir.h"

#include "tabwright/policy/load.h"

namespace ovrin::policy {

Result<std::unique_ptr<platform::FolderWatcher>> WatchDir(const std::filesystem::path& dir, ReloadCallback callback) {
  // Any event counts, the folder's own removal included: that reload fails
  // and reports why.
  auto watcher = platform::FolderWatcher::start(
      dir, [dir, callback = std::move(callback)](const platform::FolderEvent&) { callback(LoadDir(dir)); });
  if (!watcher) return fail(Error::wrap("watching policy directory", watcher.error()));
  return watcher;
}

}  // namespace ovrin::policy
