#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "platform/folder_watcher.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

// Receives the outcome of each reload: the folder's policies, or the error
// that made the reload fail (then there is no list).
using ReloadCallback = std::function<void(Result<std::vector<PolicyPtr>>)>;

// Reloads the whole folder (loadDir) after every change of any of its
// entries and hands the outcome to callback, on the watcher's thread. There
// is no debouncing: a save that makes several events reloads several times.
// Destroying the returned watcher stops the reloads; never destroy it from
// the callback.
Result<std::unique_ptr<platform::FolderWatcher>> watchDir(const std::filesystem::path& dir, ReloadCallback callback);

}  // namespace ovrin::policy
