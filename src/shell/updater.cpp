/*
 * Finds, downloads, verifies and installs a newer build of the running program, and can then
 * restart into it. The ticker thread and outside callers both come in through CheckAndInstall,
 * which admits one cycle at a time and leaves the steps to runCycle. A step that fails returns
 * early from there, and CheckAndInstall alone turns the failure into an error event. The
 * executable is replaced only after verifyDownload has accepted the file. Once the state is ready,
 * further cycles do nothing and Restart is the next step.
 */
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

// One fixed name is enough, as an updater's cycles never overlap and each removes the file at its
// end.
constexpr std::string_view kDownloadFile = "update.download";
// Far above any real build; what a hostile server can make us store and hold.
constexpr std::int64_t kMaxDownloadSize = std::int64_t{256} << 20;
constexpr std::int64_t kUnknownSizeProgressStep = std::int64_t{1} << 20;

// Without a default case, compilers can warn when a new system is missing here.
std::string_view platformName(platform::OperatingSystem os) {
  switch (os) {
    case platform::OperatingSystem::Windows: return "windows";
    case platform::OperatingSystem::Macos: return "darwin";
    case platform::OperatingSystem::Linux: break;
  }
  return "linux";
}

json::object releaseJSON(const Release& release) {
  return {{"version", release.version},
          {"notes", release.notes},
          {"publishedAt", release.publishedAt},
          {"fileName", release.artifact.fileName}};
}

// Turns a download's progress into events, not one for each piece.
class ProgressEvents {
 public:
  explicit ProgressEvents(UpdateEvents emit) : emit_(std::move(emit)) {}

  // next_ is the byte count at which the next event is due. With a total of 5000 the step is 50:
  // an event at 100 moves next_ to 150, so 120 is dropped and 150 is sent. Reaching the total is
  // reported even before next_. With a total of -1 the step is 1 MiB, and the last bytes may go
  // unreported.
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
Status replaceExecutable(const fs::path& target, const fs::path& source) {
  std::error_code ec;
  auto mode = fs::status(target, ec).permissions();
  if (ec) return fail(fmt::format("stat {}: {}", target.string(), ec.message()));
  auto content = TRY(platform::readFile(source));
  // The mask drops bits such as set-user-ID. The owner's read and execute bits are then added, so
  // 0644 becomes 0744.
  mode = (mode & fs::perms::all) | fs::perms::owner_read | fs::perms::owner_exec;
  return platform::writeFileAtomic(target, content, mode);
}

// Why an installation whose folder is not the user's stays as it is. The
// suggested command names no value from the manifest.
Error installedByPackage(const Release& release, const fs::path& executable) {
  return Error(fmt::format(
      "Ovrin {} is available, but this copy cannot replace itself: {} is not writable, as for an installation "
      "from a package. Install the new version's package instead (apt install ./ovrin_VERSION_amd64.deb).",
      release.version, executable.parent_path().string()));
}

}  // namespace

std::string_view stateName(UpdateState state) {
  switch (state) {
    case UpdateState::Idle: return "idle";
    case UpdateState::Checking: return "checking";
    case UpdateState::UpToDate: return "up-to-date";
    case UpdateState::Available: return "available";
    case UpdateState::Downloading: return "downloading";
    case UpdateState::Verifying: return "verifying";
    case UpdateState::Installing: return "installing";
    case UpdateState::Ready: return "ready";
    case UpdateState::ByPackage: return "by-package";
    case UpdateState::Error: break;
  }
  return "error";
}

Result<std::unique_ptr<Updater>> Updater::Start(UpdaterOptions options) {
  std::optional<ReleaseKey> key;
  // A malformed key stops the start instead of the first update. With no key, key_ stays empty and
  // verification rests on the digest.
  if (!options.publicKey.empty()) key = TRY(ReleaseKey::Parse(options.publicKey));
  if (options.platform.empty()) options.platform = platformName(platform::currentOS());
  if (options.executable.empty()) options.executable = TRY(platform::currentExecutable());
  return std::unique_ptr<Updater>(new Updater(std::move(options), std::move(key)));
}

Updater::Updater(UpdaterOptions options, std::optional<ReleaseKey> key)
    : options_(std::move(options)), key_(std::move(key)), ticker_([this](std::stop_token stop) { tick(stop); }) {}

// The context is cancelled first, so a periodic cycle in progress can end early; assigning an
// empty jthread then requests the stop and joins. A cycle that another caller began runs in that
// caller's context and is not cancelled here.
void Updater::Stop() {
  periodic_.cancel();
  ticker_ = {};
}

void Updater::tick(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any woken;
  while (true) {
    {
      std::unique_lock lock(mu);
      // The predicate is always false, so a spurious wakeup does not shorten the wait: it ends at
      // the interval or at a stop request. The first check therefore comes one full interval after
      // the start.
      woken.wait_for(lock, stop, options_.checkInterval, [] { return false; });
    }
    if (stop.stop_requested()) return;
    if (auto checked = CheckAndInstall(periodic_.ctx); !checked) {
      logf("updater: periodic check failed: {}", checked.error().Message());
    }
  }
}

Status Updater::CheckAndInstall(const Context& ctx) {
  std::unique_lock cycle(cycleMu_, std::try_to_lock);
  // Being turned away counts as success. currentVersion stays the same after an install, so a
  // cycle run in Ready would find and install the same release again.
  if (!cycle.owns_lock() || state_ == UpdateState::Ready) return {};
  const auto download = options_.downloadDir / kDownloadFile;
  auto ran = runCycle(ctx, download);
  // Installed or refused, the download has served its purpose.
  std::error_code ignored;
  fs::remove(download, ignored);
  if (!ran) {
    // runCycle has already entered ByPackage, which tells more than Error would; the event below
    // still carries the reason.
    if (state_ != UpdateState::ByPackage) enter(UpdateState::Error);
    emit(kUpdateErrorEvent, json::object{{"message", ran.error().Message()}});
  }
  return ran;
}

Status Updater::runCycle(const Context& ctx, const fs::path& download) {
  enter(UpdateState::Checking);
  emit(kUpdateCheckingEvent, json::object{{"currentVersion", options_.currentVersion}});
  auto release = TRY(options_.provider->Check(
      ctx, {.currentVersion = options_.currentVersion, .platform = options_.platform, .arch = options_.arch}));
  if (!release) {
    enter(UpdateState::UpToDate);
    emit(kUpdateUpToDateEvent, json::object{{"currentVersion", options_.currentVersion}});
    return {};
  }
  enter(UpdateState::Available);
  emit(kUpdateAvailableEvent, releaseJSON(*release));
  // Replacing by rename needs write access to the folder, not just to the file. Asked before the
  // download, so nothing is fetched in vain.
  if (!platform::mayWriteIn(options_.executable.parent_path())) {
    enter(UpdateState::ByPackage);
    return fail(installedByPackage(*release, options_.executable));
  }
  enter(UpdateState::Downloading);
  TRY(downloadRelease(ctx, *release, download));
  enter(UpdateState::Verifying);
  TRY(verifyDownload(download, *release, key_));
  enter(UpdateState::Installing);
  TRY_WRAP(replaceExecutable(options_.executable, download), "install update");
  enter(UpdateState::Ready);
  emit(kUpdateReadyEvent, json::object{{"version", release->version}});
  return {};
}

Status Updater::downloadRelease(const Context& ctx, const Release& release, const fs::path& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const auto cannotWrite = [&] { return Error(fmt::format("download update: cannot write {}", file.string())); };
  if (!out) return fail(cannotWrite());
  std::error_code ec;  // everything in the data directory is the user's alone
  // Narrowed to the owner while the file is still empty, before any piece is written.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (ec) return fail(cannotWrite());
  std::int64_t size = 0;
  auto write = [&](std::string_view piece) -> Status {
    // Counts the bytes received, whatever total was announced, and does so before writing: exactly
    // 256 MiB passes, and the piece that goes beyond it is not written.
    size += static_cast<std::int64_t>(piece.size());
    if (size > kMaxDownloadSize) {
      return fail(fmt::format("download update: the file is larger than {}", formatBytes(kMaxDownloadSize)));
    }
    if (!out.write(piece.data(), static_cast<std::streamsize>(piece.size()))) return fail(cannotWrite());
    return {};
  };
  TRY(options_.provider->Download(ctx, release, write, ProgressEvents(options_.emit)));
  // Closing flushes what is still buffered, so a full disk may show only now; the stream is tested
  // once more for that.
  out.close();
  if (!out) return fail(cannotWrite());
  return {};
}

Status Updater::ReadyToRestart() const {
  if (state_ != UpdateState::Ready) return fail("no update is ready to restart into");
  return {};
}

Status Updater::Restart() const {
  TRY(ReadyToRestart());
  auto args = TRY_WRAP(platform::currentArguments(), "restart into the update");
  // On success this process becomes the new program and nothing below runs.
  auto ran = platform::execProgram(options_.executable, args);
  // The executable's path now holds the update, so the old program is copied back from the running
  // image. If that fails too, it is only logged, and the caller still gets the reason the restart
  // failed.
  if (auto restored = replaceExecutable(options_.executable, platform::runningImage()); !restored) {
    logf("updater: putting the running program back: {}", restored.error().Message());
  }
  return fail(Error::Wrap("restart into the update", std::move(ran).error()));
}

void Updater::enter(UpdateState state) {
  // Stored before the event goes out, so a receiver that asks for State does not see the previous
  // one. Receivers run inside the cycle, and a slow one holds it up.
  state_ = state;
  emit(kUpdateStateEvent, json::object{{"state", stateName(state)}});
}

void Updater::emit(std::string_view name, const json::value& data) const {
  if (options_.emit) options_.emit(name, data);
}

}  // namespace ovrin::shell
