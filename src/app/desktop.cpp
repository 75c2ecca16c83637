#include "app/desktop.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/headless_ui.h"
#include "app/tabwright_service.h"
#include "base/log.h"
#include "platform/signals.h"
#include "shell/service_server.h"
#include "shell/window/desktop_window.h"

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

// The window while there can be one, otherwise a wait as with -headless;
// either ends with quit, the window also when the user closes it.
Status run_front_end(const Options& options, const std::string& address, const Context& quit) {
  if (options.headless || !hasDisplay()) {
    log_line("Ovrin is running without a window");
    return wait_for_quit(quit);
  }
  auto shown = shell::show_desktop_window(address, quit);
  if (shown) return {};
  log_line(fmt::format("running without a window: {}", shown.error().message()));
  return wait_for_quit(quit);
}

}  // namespace

Status runDesktop(const Options& options) {
  auto signals = TRY(platform::TerminationSignals::watch());
  auto shell = TRY(shell::ServiceServer::start());
  TabwrightService service;
  const auto emit = [&shell](std::string_view name, const boost::json::value& data) { (void)shell->emit(name, data); };
  // A signal, or a restart into an update, ends the run.
  auto quit = with_cancel(signals->context());
  TRY_WRAP(service.ServiceStartup(signals->context(), {.emit = emit, .quit = quit.cancel, .front_end_port = shell->port()}),
           "error starting service TabwrightService");
  service.registerMethods(*shell);
  // Written with the window too: scripts find the service interface there.
  std::optional<HeadlessUI> ui = TRY(HeadlessUI::publish(service.dataDir(), shell->base_url(), shell->secret()));
  TRY(run_front_end(options, fmt::format("{}/#token={}", shell->base_url(), shell->secret()), quit.ctx));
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
