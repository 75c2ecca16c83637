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
// with current(); every change publishes a whole new record, so nobody sees
// a half-changed one. The watch reloads the file after every write.
class ConfigStore {
 public:
  // Called with the outcome of every reload after the first load.
  using ReloadCallback = std::function<void(const Status&)>;

  explicit ConfigStore(Config initial = DefaultConfig());
  ~ConfigStore();

  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  std::shared_ptr<const Config> current() const { return current_.load(); }

  // Replaces the record whole.
  void replace(Config config);
  // Changes fields of the record; concurrent updates do not lose each other's
  // changes.
  void update(const std::function<void(Config&)>& change);

  // Makes sure the file exists, writing the current record when it does not.
  Status InitConfig(const std::filesystem::path& path);
  // Loads the file into the current record and reloads it after every later
  // write or creation, until the file is deleted or the store stops watching.
  Status Watch(const std::filesystem::path& path, ReloadCallback on_reload);
  // Writes the current record to the file.
  Status Save(const std::filesystem::path& path) const;

  void StopWatching();
  // Whether writes to the file are still followed: from Watch until
  // StopWatching or the file's deletion.
  bool watching() const { return watching_; }

 private:
  Result<Config> load(const std::filesystem::path& path) const;
  void on_folder_event(const platform::FolderEvent& event);

  std::atomic<std::shared_ptr<const Config>> current_;
  std::mutex write_mu_;  // serialises replacements and read-modify-writes

  std::filesystem::path watched_;
  ReloadCallback on_reload_;
  std::mutex watcher_mu_;  // guards watcher_ between the caller and the watch's handler
  std::unique_ptr<platform::FolderWatcher> watcher_;
  std::atomic<bool> watching_ = false;
};

}  // namespace ovrin::config
