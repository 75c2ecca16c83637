#include "tabwright/policy/watch_dir.h"

#include "tabwright/policy/load.h"

namespace ovrin::policy {

Result<std::unique_ptr<platform::FolderWatcher>> watchDir(const std::filesystem::path& dir, ReloadCallback callback) {
  // Any event counts, the folder's own removal included: that reload fails
  // and reports why.
  return TRY_WRAP(platform::FolderWatcher::Start(
                      dir, [dir, callback = std::move(callback)](const platform::FolderEvent&) { callback(loadDir(dir)); }),
                  "watching policy directory");
}

}  // namespace ovrin::policy
