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

Status waitForQuit(const Context& signalled) {
  std::mutex mu;
  std::condition_variable never;
  std::unique_lock lock(mu);
  (void)signalled.Wait(lock, never, [] { return false; });
  return {};
}

// The window while there can be one, otherwise a wait as with -headless;
// either ends with quit, the window also when the user closes it.
Status runFrontEnd(const Options& options, const std::string& address, const Context& quit) {
  if (options.headless || !hasDisplay()) {
    logLine("Ovrin is running without a window");
    return waitForQuit(quit);
  }
  auto shown = shell::showDesktopWindow(address, quit);
  if (shown) return {};
  logLine(fmt::format("running without a window: {}", shown.error().Message()));
  return waitForQuit(quit);
}

}  // namespace

Status runDesktop(const Options& options) {
  auto signals = TRY(platform::TerminationSignals::Watch());
  auto shell = TRY(shell::ServiceServer::Start());
  TabwrightService service;
  const auto emit = [&shell](std::string_view name, const boost::json::value& data) { (void)shell->Emit(name, data); };
  // A signal, or a restart into an update, ends the run.
  auto quit = withCancel(signals->GetContext());
  TRY_WRAP(service.ServiceStartup(signals->GetContext(), {.emit = emit, .quit = quit.cancel, .frontEndPort = shell->Port()}),
           "error starting service TabwrightService");
  service.RegisterMethods(*shell);
  // Written with the window too: scripts find the service interface there.
  std::optional<HeadlessUI> ui = TRY(HeadlessUI::Publish(service.DataDir(), shell->BaseURL(), shell->Secret()));
  TRY(runFrontEnd(options, fmt::format("{}/#token={}", shell->BaseURL(), shell->Secret()), quit.ctx));
  logLine("Ovrin shutting down");
  auto [grace, release] = withTimeout(Context::Background(), kShellShutdownGrace);
  (void)shell->Shutdown(grace);
  release();
  TRY(service.ServiceShutdown());
  // The new version writes its own ui.json.
  ui.reset();
  if (service.RestartRequested()) return service.RestartIntoUpdate();
  return {};
}

}  // namespace ovrin::app
