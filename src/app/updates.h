#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "shell/updater.h"

namespace ovrin::shell {
class ServiceServer;
}

namespace ovrin::app {

// The manifest updates come from: $OVRIN_UPDATE_URL when set and not
// empty, else the build's setting. Empty when neither names one.
std::string updateManifestURL();
// The build's key releases must be signed with; empty for none.
std::string updatePublicKey();

struct UpdatesOptions {
  std::filesystem::path data_dir;  // where a download waits for its verification
  shell::UpdateEvents emit = {};
  std::string manifest_url = updateManifestURL();
  std::string public_key = updatePublicKey();
  std::filesystem::path executable = {};  // the file an update replaces; this program's own when empty
  Clock::duration first_check_delay = std::chrono::seconds(30);
  Clock::duration check_interval = std::chrono::hours(6);
};

// The program's self-update as the desktop service runs it: the updater
// with the manifest's provider, its first check, and the front end's
// UpdateState, CheckForUpdate and RestartForUpdate.
class Updates {
 public:
  Updates() = default;
  ~Updates() { stop(); }
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Sets the updater up, which then checks every check_interval, and checks
  // once first_check_delay from now. With no manifest URL updates are off:
  // the state stays "idle" and checks do nothing. Failures read
  // "autoupdater.New: ..." and "updater.Init: ...".
  Status start(UpdatesOptions options);

  // The front end's UpdateState, CheckForUpdate and RestartForUpdate; quit
  // as RestartForUpdate takes it.
  void registerMethods(shell::ServiceServer& shell, std::function<void()> quit);

  std::string UpdateState() const;
  // Checks in the background and returns at once; a failure, or updates
  // being off, reaches the front end as the updater's error event, and the log.
  Status CheckForUpdate();
  // Fails unless an update is ready; otherwise remembers the request and
  // calls quit, which must only ask the program to shut down: this runs on
  // a service call, which the shutdown waits for.
  Status RestartForUpdate(const std::function<void()>& quit);
  bool restartRequested() const { return restart_requested_; }
  // After the program has shut down cleanly: runs the installed update in
  // this process's place with the same arguments. Returns only on failure,
  // with the version that ran back in place.
  Status restartIntoUpdate() const;

  // Ends the checks in progress and the periodic one, and waits for them.
  void stop();

 private:
  Status readyToRestart() const;

  shell::UpdateEvents emit_;
  std::unique_ptr<shell::Updater> updater_;
  CancelableContext checks_ = with_cancel(Context::background());  // the first and the manual checks run in it
  TaskGroup tasks_;  // after what its tasks use
  std::atomic<bool> restart_requested_ = false;
};

}  // namespace ovrin::app
