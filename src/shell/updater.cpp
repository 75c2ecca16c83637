#include "shell/updater.h"

#include <condition_variable>
#include <fstream>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"
#include "platform/executables.h"
#include "platform/files.h"
#include "platform/process_image.h"

namespace ovrin::shell {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

constexpr std::string_view kDownloadFile = "update.download";
// Far above any real build; what a hostile server can make us store and hold.
constexpr std::int64_t kMaxDownloadSize = std::int64_t{256} << 20;
constexpr std::int64_t kUnknownSizeProgressStep = std::int64_t{1} << 20;

std::string_view platform_name(platform::OperatingSystem os) {
  switch (os) {
    case platform::OperatingSystem::windows: return "windows";
    case platform::OperatingSystem::macos: return "darwin";
    case platform::OperatingSystem::linux: break;
  }
  return "linux";
}

json::object release_json(const Release& release) {
  return {{"version", release.Version},
          {"notes", release.Notes},
          {"publishedAt", release.PublishedAt},
          {"fileName", release.Artifact.FileName}};
}

// Turns a download's progress into events, not one for each piece.
class ProgressEvents {
 public:
  explicit ProgressEvents(UpdateEvents emit) : emit_(std::move(emit)) {}

  void operator()(std::int64_t downloaded, std::int64_t total) {
    if (downloaded < next_ && downloaded != total) return;
    if (emit_) emit_(kUpdateProgressEvent, json::object{{"downloaded", downloaded}, {"total", total}});
    next_ = downloaded + (total > 0 ? std::max<std::int64_t>(total / 100, 1) : kUnknownSizeProgressStep);
  }

 private:
  UpdateEvents emit_;
  std::int64_t next_ = 0;
};

// Puts a copy of source in target's place with one rename in target's
// folder, keeping target's permission bits and making it executable by its
// owner.
Status replace_executable(const fs::path& target, const fs::path& source) {
  std::error_code ec;
  auto mode = fs::status(target, ec).permissions();
  if (ec) return fail(fmt::format("stat {}: {}", target.string(), ec.message()));
  auto content = TRY(platform::read_file(source));
  mode = (mode & fs::perms::all) | fs::perms::owner_read | fs::perms::owner_exec;
  return platform::write_file_atomic(target, content, mode);
}

// Why an installation whose folder is not the user's stays as it is. The
// suggested command names no value from the manifest.
Error installed_by_package(const Release& release, const fs::path& executable) {
  return Error(fmt::format(
      "Ovrin {} is available, but this copy cannot replace itself: {} is not writable, as for an installation "
      "from a package. Install the new version's package instead (apt install ./ovrin_VERSION_amd64.deb).",
      release.Version, executable.parent_path().string()));
}

}  // namespace

std::string_view state_name(UpdateState state) {
  switch (state) {
    case UpdateState::idle: return "idle";
    case UpdateState::checking: return "checking";
    case UpdateState::up_to_date: return "up-to-date";
    case UpdateState::available: return "available";
    case UpdateState::downloading: return "downloading";
    case UpdateState::verifying: return "verifying";
    case UpdateState::installing: return "installing";
    case UpdateState::ready: return "ready";
    case UpdateState::by_package: return "by-package";
    case UpdateState::error: break;
  }
  return "error";
}

Result<std::unique_ptr<Updater>> Updater::start(UpdaterOptions options) {
  std::optional<ReleaseKey> key;
  if (!options.public_key.empty()) key = TRY(ReleaseKey::parse(options.public_key));
  if (options.platform.empty()) options.platform = platform_name(platform::current_os());
  if (options.executable.empty()) options.executable = TRY(platform::current_executable());
  return std::unique_ptr<Updater>(new Updater(std::move(options), std::move(key)));
}

Updater::Updater(UpdaterOptions options, std::optional<ReleaseKey> key)
    : options_(std::move(options)), key_(std::move(key)), ticker_([this](std::stop_token stop) { tick(stop); }) {}

void Updater::stop() {
  periodic_.cancel();
  ticker_ = {};
}

void Updater::tick(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any woken;
  while (true) {
    {
      std::unique_lock lock(mu);
      woken.wait_for(lock, stop, options_.check_interval, [] { return false; });
    }
    if (stop.stop_requested()) return;
    if (auto checked = check_and_install(periodic_.ctx); !checked) {
      logf("updater: periodic check failed: {}", checked.error().message());
    }
  }
}

Status Updater::check_and_install(const Context& ctx) {
  std::unique_lock cycle(cycle_mu_, std::try_to_lock);
  if (!cycle.owns_lock() || state_ == UpdateState::ready) return {};
  const auto download = options_.download_dir / kDownloadFile;
  auto ran = run_cycle(ctx, download);
  // Installed or refused, the download has served its purpose.
  std::error_code ignored;
  fs::remove(download, ignored);
  if (!ran) {
    if (state_ != UpdateState::by_package) enter(UpdateState::error);
    emit(kUpdateErrorEvent, json::object{{"message", ran.error().message()}});
  }
  return ran;
}

Status Updater::run_cycle(const Context& ctx, const fs::path& download) {
  enter(UpdateState::checking);
  emit(kUpdateCheckingEvent, json::object{{"currentVersion", options_.current_version}});
  auto release = TRY(options_.provider->Check(
      ctx, {.CurrentVersion = options_.current_version, .Platform = options_.platform, .Arch = options_.arch}));
  if (!release) {
    enter(UpdateState::up_to_date);
    emit(kUpdateUpToDateEvent, json::object{{"currentVersion", options_.current_version}});
    return {};
  }
  enter(UpdateState::available);
  emit(kUpdateAvailableEvent, release_json(*release));
  if (!platform::may_write_in(options_.executable.parent_path())) {
    enter(UpdateState::by_package);
    return fail(installed_by_package(*release, options_.executable));
  }
  enter(UpdateState::downloading);
  TRY(download_release(ctx, *release, download));
  enter(UpdateState::verifying);
  TRY(verify_download(download, *release, key_));
  enter(UpdateState::installing);
  TRY_WRAP(replace_executable(options_.executable, download), "install update");
  enter(UpdateState::ready);
  emit(kUpdateReadyEvent, json::object{{"version", release->Version}});
  return {};
}

Status Updater::download_release(const Context& ctx, const Release& release, const fs::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const auto cannot_write = [&] { return Error(fmt::format("download update: cannot write {}", file.string())); };
  if (!out) return fail(cannot_write());
  std::error_code ec;  // everything in the data directory is the user's alone
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (ec) return fail(cannot_write());
  std::int64_t size = 0;
  auto write = [&](std::string_view piece) -> Status {
    size += static_cast<std::int64_t>(piece.size());
    if (size > kMaxDownloadSize) {
      return fail(fmt::format("download update: the file is larger than {}", format_bytes(kMaxDownloadSize)));
    }
    if (!out.write(piece.data(), static_cast<std::streamsize>(piece.size()))) return fail(cannot_write());
    return {};
  };
  TRY(options_.provider->Download(ctx, release, write, ProgressEvents(options_.emit)));
  out.close();
  if (!out) return fail(cannot_write());
  return {};
}

Status Updater::ready_to_restart() const {
  if (state_ != UpdateState::ready) return fail("no update is ready to restart into");
  return {};
}

Status Updater::restart() const {
  TRY(ready_to_restart());
  auto args = TRY_WRAP(platform::current_arguments(), "restart into the update");
  auto ran = platform::exec_program(options_.executable, args);
  if (auto restored = replace_executable(options_.executable, platform::running_image()); !restored) {
    logf("updater: putting the running program back: {}", restored.error().message());
  }
  return fail(Error::wrap("restart into the update", std::move(ran).error()));
}

void Updater::enter(UpdateState state) {
  state_ = state;
  emit(kUpdateStateEvent, json::object{{"state", state_name(state)}});
}

void Updater::emit(std::string_view name, const json::value& data) const {
  if (options_.emit) options_.emit(name, data);
}

}  // namespace ovrin::shell
