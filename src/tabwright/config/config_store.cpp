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

void ConfigStore::replace(Config config) {
  std::lock_guard lock(write_mu_);
  current_.store(std::make_shared<const Config>(std::move(config)));
}

void ConfigStore::update(const std::function<void(Config&)>& change) {
  std::lock_guard lock(write_mu_);
  Config next = *current_.load();
  change(next);
  current_.store(std::make_shared<const Config>(std::move(next)));
}

Status ConfigStore::InitConfig(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return {};
  TRY(platform::create_dirs(path.parent_path(), kFolderMode));
  return Save(path);
}

Status ConfigStore::Save(const fs::path& path) const {
  return platform::write_file_atomic(path, FormatConfig(*current()), kFileMode);
}

Result<Config> ConfigStore::load(const fs::path& path) const {
  auto text = TRY(platform::read_file(path));
  auto parsed = TRY(ParseConfig(text, DefaultConfig(), path.string()));
  TRY(parsed.Validate());
  return parsed;
}

Status ConfigStore::Watch(const fs::path& path, ReloadCallback on_reload) {
  StopWatching();
  replace(TRY(load(path)));
  watched_ = path;
  on_reload_ = std::move(on_reload);
  // Held until watcher_ is set: a deletion reported at once finds it there.
  std::lock_guard lock(watcher_mu_);
  watcher_ = TRY(platform::FolderWatcher::start(path.parent_path(),
                                                [this](const platform::FolderEvent& e) { on_folder_event(e); }));
  watching_ = true;
  return {};
}

void ConfigStore::on_folder_event(const platform::FolderEvent& event) {
  if (event.change == platform::FolderChange::folder_gone) return;
  if (event.name != watched_.filename().string()) return;
  if (event.change == platform::FolderChange::removed) {
    // A deleted file ends the watch for the rest of the run; from its own
    // handler, stop does not wait.
    std::lock_guard lock(watcher_mu_);
    if (watcher_) watcher_->stop();
    watching_ = false;
    return;
  }
  if (event.change != platform::FolderChange::written && event.change != platform::FolderChange::moved_in) return;
  auto next = load(watched_);
  if (!next) {
    if (on_reload_) on_reload_(fail(next.error()));
    return;
  }
  replace(std::move(*next));
  if (on_reload_) on_reload_({});
}

void ConfigStore::StopWatching() {
  std::unique_ptr<platform::FolderWatcher> watcher;
  {
    std::lock_guard lock(watcher_mu_);
    watching_ = false;
    watcher = std::move(watcher_);
  }
  // Joined outside the lock, which a running handler may be waiting for.
  watcher.reset();
}

}  // namespace ovrin::config
