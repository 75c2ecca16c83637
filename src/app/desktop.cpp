#include "app/desktop.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/headless_ui.h"
#include "app/service_methods.h"
#include "app/tabwright_service.h"
#include "base/log.h"
#include "platform/signals.h"
#include "shell/service_server.h"

namespace ovrin::app {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kShellShutdownGrace = 5s;

Status wait_for_quit(const Context& signalled) {
  std::mutex mu;
  std::condition_variable never;
  std::unique_lock lock(mu);
  (void)signalled.wait(lock, never, [] { return false; });
  return {};
}

}  // namespace

Status runDesktop(const Options& options) {
  auto signals = TRY(platform::TerminationSignals::watch());
  auto shell = TRY(shell::ServiceServer::start());
  TabwrightService service;
  const auto emit = [&shell](std::string_view name, const boost::json::value& data) { (void)shell->emit(name, data); };
  // A signal, or a restart into an update, ends the run.
  auto quit = with_cancel(signals->context());
  TRY_WRAP(service.ServiceStartup(signals->context(), {.emit = emit, .quit = quit.cancel}),
           "error starting service TabwrightService");
  registerServiceMethods(*shell, service);
  if (!options.headless && hasDisplay()) {
    log_line("the desktop window is not part of this version yet; running without a window");
  }
  std::optional<HeadlessUI> ui = TRY(HeadlessUI::publish(service.dataDir(), shell->base_url(), shell->secret()));
  TRY(wait_for_quit(quit.ctx));
  log_line("Ovrin shutting down");
  auto [grace, release] = with_timeout(Context::background(), kShellShutdownGrace);
  (void)shell->shutdown(grace);
  release();
  TRY(service.ServiceShutdown());
  // The new version writes its own ui.json.
  ui.reset();
  if (service.RestartRequested()) return service.RestartIntoUpdate();
  return {};
}

}  // namespace ovrin::app
