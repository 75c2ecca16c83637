/*
 * Runs update checks on background tasks and carries a requested restart across the program's
 * shutdown. Start creates the updater; while there is none, the state reads as idle and a restart
 * fails. The first and the manual checks share one cancelable context and one task group, which
 * Stop cancels and then drains. A restart takes two steps: RestartForUpdate records the request
 * and asks for shutdown, and RestartIntoUpdate starts the new version afterwards.
 */
#include "app/updates.h"

#include "app/update_settings.h"
#include "app/version.h"
#include "autoupdater/provider.h"
#include "base/log.h"
#include "platform/environment.h"
#include "shell/service_server.h"

namespace ovrin::app {

namespace {

constexpr std::string_view kUpdatesOff = "updates are off: no manifest URL is configured";

}  // namespace

std::string updateManifestURL() { return platform::env("OVRIN_UPDATE_URL").value_or(std::string(kUpdateManifestURL)); }

std::string updatePublicKey() { return std::string(kUpdatePublicKey); }

// The check runs on in the background after the call has answered, so the
// call's context is not the check's.
void Updates::RegisterMethods(shell::ServiceServer& shell, std::function<void()> quit) {
  // The handlers capture a bare this, so this object must outlive the calls shell can still make.
  shell.AddMethod("UpdateState", [this](const Context&) { return UpdateState(); });
  shell.AddMethod("CheckForUpdate", [this](const Context&) { return CheckForUpdate(); });
  shell.AddMethod("RestartForUpdate",
                   [this, quit = std::move(quit)](const Context&) { return RestartForUpdate(quit); });
}

Status Updates::Start(UpdatesOptions options) {
  // Copied because the callback is moved into the updater's options below, and stored before the
  // early return because CheckForUpdate reports through it when updates are off.
  emit_ = options.emit;
  if (options.manifestURL.empty()) {
    logf("updater: {}", kUpdatesOff);
    return {};
  }
  auto provider = TRY_WRAP(autoupdater::newProvider(std::move(options.manifestURL)), "autoupdater.New");
  updater_ = TRY_WRAP(shell::Updater::Start({.currentVersion = std::string(kVersion),
                                             .provider = std::move(provider),
                                             .publicKey = std::move(options.publicKey),
                                             .checkInterval = options.checkInterval,
                                             .downloadDir = std::move(options.dataDir),
                                             .executable = std::move(options.executable),
                                             .emit = std::move(options.emit)}),
                      "updater.Init");
  tasks_.Spawn([this, delay = options.firstCheckDelay] {
    // Sleep fails once Stop cancels checks_, so a shutdown during the delay neither waits it out
    // nor starts a check.
    if (!checks_.ctx.Sleep(delay)) return;
    if (auto checked = updater_->CheckAndInstall(checks_.ctx); !checked) {
      logf("updater: initial check failed: {}", checked.error().Message());
    }
  });
  return {};
}

std::string Updates::UpdateState() const {
  return std::string(shell::stateName(updater_ ? updater_->State() : shell::UpdateState::Idle));
}

Status Updates::CheckForUpdate() {
  if (!updater_) {
    // The front end waits for the cycle's outcome: tell it there is none.
    logf("updater: {}", kUpdatesOff);
    if (emit_) emit_(shell::kUpdateErrorEvent, boost::json::object{{"message", kUpdatesOff}});
    return {};
  }
  tasks_.Spawn([this] {
    if (auto checked = updater_->CheckAndInstall(checks_.ctx); !checked) {
      logf("updater: manual check failed: {}", checked.error().Message());
    }
  });
  return {};
}

Status Updates::readyToRestart() const {
  if (!updater_) return fail(std::string(kUpdatesOff));
  return updater_->ReadyToRestart();
}

Status Updates::RestartForUpdate(const std::function<void()>& quit) {
  TRY(readyToRestart());
  restartRequested_ = true;
  quit();
  return {};
}

Status Updates::RestartIntoUpdate() const {
  // Also guards the dereference below: without an updater this returns an error first.
  TRY(readyToRestart());
  return updater_->Restart();
}

void Updates::Stop() {
  // Cancelling comes first, or Wait could sit through the whole first-check delay. The updater is
  // stopped last because the tasks call into it.
  checks_.cancel();
  tasks_.Wait();
  if (updater_) updater_->Stop();
}

}  // namespace ovrin::app
