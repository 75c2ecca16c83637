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
  std::filesystem::path dataDir;  // where a download waits for its verification
  shell::UpdateEvents emit = {};
  std::string manifestURL = updateManifestURL();
  std::string publicKey = updatePublicKey();
  std::filesystem::path executable = {};  // the file an update replaces; this program's own when empty
  Clock::duration firstCheckDelay = std::chrono::seconds(30);
  Clock::duration checkInterval = std::chrono::hours(6);
};

// The program's self-update as the desktop service runs it: the updater
// with the manifest's provider, its first check, and the front end's
// UpdateState, CheckForUpdate and RestartForUpdate.
class Updates {
 public:
  Updates() = default;
  ~Updates() { Stop(); }
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Sets the updater up, which then checks every checkInterval, and checks
  // once firstCheckDelay from now. With no manifest URL updates are off:
  // the state stays "idle" and checks do nothing. Failures read
  // "autoupdater.New: ..." and "updater.Init: ...".
  Status Start(UpdatesOptions options);

  // The front end's UpdateState, CheckForUpdate and RestartForUpdate; quit
  // as RestartForUpdate takes it.
  void RegisterMethods(shell::ServiceServer& shell, std::function<void()> quit);

  std::string UpdateState() const;
  // Checks in the background and returns at once; a failure, or updates
  // being off, reaches the front end as the updater's error event, and the log.
  Status CheckForUpdate();
  // Fails unless an update is ready; otherwise remembers the request and
  // calls quit, which must only ask the program to shut down: this runs on
  // a service call, which the shutdown waits for.
  Status RestartForUpdate(const std::function<void()>& quit);
  bool RestartRequested() const { return restartRequested_; }
  // After the program has shut down cleanly: runs the installed update in
  // this process's place with the same arguments. Returns only on failure,
  // with the version that ran back in place.
  Status RestartIntoUpdate() const;

  // Ends the checks in progress and the periodic one, and waits for them.
  void Stop();

 private:
  Status readyToRestart() const;

  shell::UpdateEvents emit_;
  std::unique_ptr<shell::Updater> updater_;
  CancelableContext checks_ = withCancel(Context::Background());  // the first and the manual checks run in it
  TaskGroup tasks_;  // after what its tasks use
  std::atomic<bool> restartRequested_ = false;
};

}  // namespace ovrin::app
