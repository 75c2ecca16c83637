/*
 * Runs the account service: reads the options, opens the store, the mailer and the listening
 * socket, then serves HTTP on a second thread while the main thread waits for a termination
 * signal. A failure of serving cancels the same wait, so both ways out pass through one shutdown.
 * The exit status is 0 after a normal stop, 1 when running failed and 2 for a command-line
 * mistake.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "account-service/account_api.h"
#include "account-service/account_store.h"
#include "account-service/command_line.h"
#include "account-service/mailer.h"
#include "account-service/smtp_mailer.h"
#include "app/version.h"
#include "base/context.h"
#include "base/log.h"
#include "net/http_server.h"
#include "platform/signals.h"

using namespace ovrin;
using namespace ovrin::account_service;
using namespace std::chrono_literals;

namespace {

constexpr Clock::duration kShutdownGrace = 5s;

std::unique_ptr<Mailer> make_mailer(const ServiceOptions& options) {
  if (options.smtp_url.empty()) return std::make_unique<MailDrop>(stdout);
  return std::make_unique<SmtpMailer>(
      SmtpSettings{.url = options.smtp_url, .from = options.mail_from, .code_lifetime = options.code_lifetime});
}

// An IPv6 host, known by its colon, needs brackets in a URL so that its own colons are not taken
// for the port's.
std::string base_url(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return fmt::format("http://{}{}{}:{}{}", ipv6 ? "[" : "", host, ipv6 ? "]" : "", port, AccountApi::kBasePath);
}

// Serves until SIGINT or SIGTERM, or until serving fails.
Status run(const ServiceOptions& options) {
  auto signals = TRY(platform::TerminationSignals::watch());
  auto store = TRY(AccountStore::open(options.db, {.code_lifetime = options.code_lifetime}));
  auto mailer = make_mailer(options);
  // The store and the mailer are declared before the API and the server that use them, so they are
  // destroyed after them.
  AccountApi api(*store, *mailer);
  auto listener = TRY(net::TcpListener::open(options.listen_host, options.listen_port));
  // The port is asked of the listener, since a requested port 0 is replaced by a real one on
  // opening, and before the listener is moved into the thread below.
  const auto url = base_url(options.listen_host, listener.port());

  net::HttpServer server(
      [&api](const Context& ctx, const net::HttpRequest& request) { return api.handle(ctx, request); },
      AccountApi::http_limits());
  auto quit = with_cancel(signals->context());
  // Written by the serving thread and read only after the join, so it needs no lock.
  Status served;
  std::jthread serving([&, listener = std::move(listener)]() mutable {
    served = server.serve(std::move(listener));
    quit.cancel();
  });
  // The socket listens already: connections wait in its backlog.
  fmt::print("listening on {}\n", url);
  // Output to a pipe or file is buffered, so without the flush a script waiting for this line
  // might not see it.
  std::fflush(stdout);
  logf("account service: listening on {}, accounts in {}", url, options.db.string());

  while (!quit.ctx.done()) (void)quit.ctx.sleep(24h);
  log_line("account service: shutting down");
  // The context waited on has ended by now, so the grace period starts from a fresh one.
  auto grace = with_timeout(Context::background(), kShutdownGrace);
  (void)server.shutdown(grace.ctx);
  serving.join();
  return served;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parse_command_line(args);
  if (auto* usage = std::get_if<UsageRequest>(&parsed)) {
    std::FILE* out = usage->exit_status == 0 ? stdout : stderr;
    if (!usage->message.empty()) fmt::print(out, "{}\n\n", usage->message);
    fmt::print(out, "{}", usage_text(argv[0]));
    return usage->exit_status;
  }
  if (std::holds_alternative<VersionRequest>(parsed)) {
    fmt::print("ovrin-account-service {}\n", app::kVersion);
    return 0;
  }
  if (auto ran = run(std::get<ServiceOptions>(parsed)); !ran) {
    log_line(fmt::format("account service: {}", ran.error().message()));
    return 1;
  }
  return 0;
}
