#include "tabwright/config/config_store.h"


#include "platform/files.h"
#include "tabwright/config/config_file.h"

namespace ovrin::config {

namespace fs = std::filesystem;

// The settings hold tokens (cdp_token): the user's alone.
constexpr auto kFileMode = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kFolderMode = fs::perms::owner_all;

ConfigStore::ConfigStore(Config initial) : current_(std::make_shared<const Config>(std::move(initial))) {}

ConfigStore::~ConfigStore() { StopWatching(); }

void ConfigStore::Replace(Config config) {
  std::lock_guard lock(writeMu_);
  current_.store(std::make_shared<const Config>(std::move(config)));
}

void ConfigStore::Update(const std::function<void(Config&)>& change) {
  std::lock_guard lock(writeMu_);
  Config next = *current_.load();
  change(next);
  current_.store(std::make_shared<const Config>(std::move(next)));
}

Status ConfigStore::InitConfig(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return {};
  TRY(platform::createDirs(path.parent_path(), kFolderMode));
  return Save(path);
}

Status ConfigStore::Save(const fs::path& path) const {
  return platform::writeFileAtomic(path, formatConfig(*Current()), kFileMode);
}

Result<Config> ConfigStore::load(const fs::path& path) const {
  auto text = TRY(platform::readFile(path));
  auto parsed = TRY(parseConfig(text, defaultConfig(), path.string()));
  TRY(parsed.Validate());
  return parsed;
}

Status ConfigStore::Watch(const fs::path& path, ReloadCallback onReload) {
  StopWatching();
  Replace(TRY(load(path)));
  watched_ = path;
  onReload_ = std::move(onReload);
  // Held until watcher_ is set: a deletion reported at once finds it there.
  std::lock_guard lock(watcherMu_);
  watcher_ = TRY(platform::FolderWatcher::Start(path.parent_path(),
                                                [this](const platform::FolderEvent& e) { onFolderEvent(e); }));
  watching_ = true;
  return {};
}

void ConfigStore::onFolderEvent(const platform::FolderEvent& event) {
  if (event.change == platform::FolderChange::FolderGone) return;
  if (event.name != watched_.filename().string()) return;
  if (event.change == platform::FolderChange::Removed) {
    // A deleted file ends the watch for the rest of the run; from its own
    // handler, stop does not wait.
    std::lock_guard lock(watcherMu_);
    if (watcher_) watcher_->Stop();
    watching_ = false;
    return;
  }
  if (event.change != platform::FolderChange::Written && event.change != platform::FolderChange::MovedIn) return;
  auto next = load(watched_);
  if (!next) {
    if (onReload_) onReload_(fail(next.error()));
    return;
  }
  Replace(std::move(*next));
  if (onReload_) onReload_({});
}

void ConfigStore::StopWatching() {
  std::unique_ptr<platform::FolderWatcher> watcher;
  {
    std::lock_guard lock(watcherMu_);
    watching_ = false;
    watcher = std::move(watcher_);
  }
  // Joined outside the lock, which a running handler may be waiting for.
  watcher.reset();
}

}  // namespace ovrin::config
