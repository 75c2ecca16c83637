#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "platform/folder_watcher.h"
#include "tabwright/config/config.h"

namespace ovrin::config {

// Holds the current settings record. Readers on any thread take a snapshot
// with Current(); every change publishes a whole new record, so nobody sees
// a half-changed one. The watch reloads the file after every write.
class ConfigStore {
 public:
  // Called with the outcome of every reload after the first load.
  using ReloadCallback = std::function<void(const Status&)>;

  explicit ConfigStore(Config initial = defaultConfig());
  ~ConfigStore();

  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  std::shared_ptr<const Config> Current() const { return current_.load(); }

  // Replaces the record whole.
  void Replace(Config config);
  // Changes fields of the record; concurrent updates do not lose each other's
  // changes.
  void Update(const std::function<void(Config&)>& change);

  // Makes sure the file exists, writing the current record when it does not.
  Status InitConfig(const std::filesystem::path& path);
  // Loads the file into the current record and reloads it after every later
  // write or creation, until the file is deleted or the store stops watching.
  Status Watch(const std::filesystem::path& path, ReloadCallback onReload);
  // Writes the current record to the file.
  Status Save(const std::filesystem::path& path) const;

  void StopWatching();
  // Whether writes to the file are still followed: from Watch until
  // StopWatching or the file's deletion.
  bool Watching() const { return watching_; }

 private:
  Result<Config> load(const std::filesystem::path& path) const;
  void onFolderEvent(const platform::FolderEvent& event);

  std::atomic<std::shared_ptr<const Config>> current_;
  std::mutex writeMu_;  // serialises replacements and read-modify-writes

  std::filesystem::path watched_;
  ReloadCallback onReload_;
  std::mutex watcherMu_;  // guards watcher_ between the caller and the watch's handler
  std::unique_ptr<platform::FolderWatcher> watcher_;
  std::atomic<bool> watching_ = false;
};

}  // namespace ovrin::config
