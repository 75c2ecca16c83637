#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "shell/release_verification.h"
#include "shell/update_provider/update_provider.h"

namespace ovrin::shell {

// Where the updater is; stateName gives the front end's words ("up-to-date").
// ByPackage: a newer release is out, but this installation's folder is not
// the user's to change (a system package): its package manager updates it.
enum class UpdateState {
  Idle,
  Checking,
  UpToDate,
  Available,
  Downloading,
  Verifying,
  Installing,
  Ready,
  ByPackage,
  Error
};
std::string_view stateName(UpdateState state);

// The updater's events, each with one JSON object:
inline constexpr std::string_view kUpdateStateEvent = "update:state";          // {state}, on every change
inline constexpr std::string_view kUpdateCheckingEvent = "update:checking";    // {currentVersion}: a check started
inline constexpr std::string_view kUpdateUpToDateEvent = "update:up-to-date";  // {currentVersion}: nothing newer
// {version, notes, publishedAt, fileName}: a newer release, about to be downloaded
inline constexpr std::string_view kUpdateAvailableEvent = "update:available";
// {downloaded, total}: bytes so far and the announced size, -1 when unknown;
// at each whole percent, or each MiB when the size is unknown
inline constexpr std::string_view kUpdateProgressEvent = "update:progress";
inline constexpr std::string_view kUpdateReadyEvent = "update:ready";  // {version}: installed, runs after a restart
inline constexpr std::string_view kUpdateErrorEvent = "update:error";  // {message}: the cycle failed

// Receives the events, on the thread running the cycle.
using UpdateEvents = std::function<void(std::string_view name, const boost::json::value& data)>;

struct UpdaterOptions {
  std::string currentVersion = {};
  std::shared_ptr<const UpdateProvider> provider = {};
  // Base64 of the publisher's raw Ed25519 public key. When set, a release
  // must carry a good signature; when empty, none is asked for.
  std::string publicKey = {};
  Clock::duration checkInterval = std::chrono::hours(6);
  std::string platform = {};  // this system's name ("linux") when empty
  std::string arch = "amd64";
  std::filesystem::path downloadDir = {};  // where a download waits for its verification
  std::filesystem::path executable = {};    // the file an update replaces; this program's own when empty
  UpdateEvents emit = {};
};

// Keeps the program current. A cycle asks the provider for a newer release
// and, when there is one, downloads it into the download folder, verifies
// it and installs it at once by renaming a copy over the executable, ending
// in "ready"; "up-to-date" when there is nothing newer, "by-package" with
// nothing downloaded when the executable's folder is not writable, "error"
// on any other failure. Both failures send the error event with the reason. One cycle runs at a time: the periodic check and callers of
// CheckAndInstall share it.
class Updater {
 public:
  // Starts the periodic check. Fails for a public key that does not read as
  // one, and when this program's executable cannot be found.
  static Result<std::unique_ptr<Updater>> Start(UpdaterOptions options);
  ~Updater() { Stop(); }
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  UpdateState State() const { return state_; }

  // Runs one cycle within ctx and returns its failure. Returns at once,
  // doing nothing, while another cycle runs or an installed update waits for
  // the restart.
  Status CheckAndInstall(const Context& ctx);

  // Fails unless an installed update waits for the restart.
  Status ReadyToRestart() const;

  // Runs the installed update in this process's place, with the same
  // arguments; for after the program has shut down cleanly. Fails unless an
  // update is ready. Returns only on failure, having put the running program
  // back in the executable's place, so the version that ran is there to start.
  Status Restart() const;

  // Ends a running periodic cycle and the periodic check, and waits for
  // them. state() and restart() still answer.
  void Stop();

 private:
  Updater(UpdaterOptions options, std::optional<ReleaseKey> key);

  Status runCycle(const Context& ctx, const std::filesystem::path& download);
  Status downloadRelease(const Context& ctx, const Release& release, const std::filesystem::path& file) const;
  void enter(UpdateState state);
  void emit(std::string_view name, const boost::json::value& data) const;
  void tick(std::stop_token stop);

  const UpdaterOptions options_;
  const std::optional<ReleaseKey> key_;
  std::atomic<UpdateState> state_ = UpdateState::Idle;
  std::mutex cycleMu_;  // held through a cycle
  CancelableContext periodic_ = withCancel(Context::Background());  // the periodic check's cycles run in it
  std::jthread ticker_;  // last: it uses the rest
};

}  // namespace ovrin::shell
