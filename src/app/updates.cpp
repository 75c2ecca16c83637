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
void Updates::registerMethods(shell::ServiceServer& shell, std::function<void()> quit) {
  shell.add_method("UpdateState", [this](const Context&) { return UpdateState(); });
  shell.add_method("CheckForUpdate", [this](const Context&) { return CheckForUpdate(); });
  shell.add_method("RestartForUpdate",
                   [this, quit = std::move(quit)](const Context&) { return RestartForUpdate(quit); });
}

Status Updates::start(UpdatesOptions options) {
  emit_ = options.emit;
  if (options.manifest_url.empty()) {
    logf("updater: {}", kUpdatesOff);
    return {};
  }
  auto provider = TRY_WRAP(autoupdater::New(std::move(options.manifest_url)), "autoupdater.New");
  updater_ = TRY_WRAP(shell::Updater::start({.current_version = std::string(kVersion),
                                             .provider = std::move(provider),
                                             .public_key = std::move(options.public_key),
                                             .check_interval = options.check_interval,
                                             .download_dir = std::move(options.data_dir),
                                             .executable = std::move(options.executable),
                                             .emit = std::move(options.emit)}),
                      "updater.Init");
  tasks_.spawn([this, delay = options.first_check_delay] {
    if (!checks_.ctx.sleep(delay)) return;
    if (auto checked = updater_->check_and_install(checks_.ctx); !checked) {
      logf("updater: initial check failed: {}", checked.error().message());
    }
  });
  return {};
}

std::string Updates::UpdateState() const {
  return std::string(shell::state_name(updater_ ? updater_->state() : shell::UpdateState::idle));
}

Status Updates::CheckForUpdate() {
  if (!updater_) {
    // The front end waits for the cycle's outcome: tell it there is none.
    logf("updater: {}", kUpdatesOff);
    if (emit_) emit_(shell::kUpdateErrorEvent, boost::json::object{{"message", kUpdatesOff}});
    return {};
  }
  tasks_.spawn([this] {
    if (auto checked = updater_->check_and_install(checks_.ctx); !checked) {
      logf("updater: manual check failed: {}", checked.error().message());
    }
  });
  return {};
}

Status Updates::readyToRestart() const {
  if (!updater_) return fail(std::string(kUpdatesOff));
  return updater_->ready_to_restart();
}

Status Updates::RestartForUpdate(const std::function<void()>& quit) {
  TRY(readyToRestart());
  restart_requested_ = true;
  quit();
  return {};
}

Status Updates::restartIntoUpdate() const {
  TRY(readyToRestart());
  return updater_->restart();
}

void Updates::stop() {
  checks_.cancel();
  tasks_.wait();
  if (updater_) updater_->stop();
}

}  // namespace ovrin::app
