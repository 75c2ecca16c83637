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

std::unique_ptr<Mailer> makeMailer(const ServiceOptions& options) {
  if (options.smtpURL.empty()) return std::make_unique<MailDrop>(stdout);
  return std::make_unique<SMTPMailer>(
      SMTPSettings{.url = options.smtpURL, .from = options.mailFrom, .codeLifetime = options.codeLifetime});
}

std::string baseURL(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return fmt::format("http://{}{}{}:{}{}", ipv6 ? "[" : "", host, ipv6 ? "]" : "", port, AccountAPI::kBasePath);
}

// Serves until SIGINT or SIGTERM, or until serving fails.
Status run(const ServiceOptions& options) {
  auto signals = TRY(platform::TerminationSignals::Watch());
  auto store = TRY(AccountStore::Open(options.db, {.codeLifetime = options.codeLifetime}));
  auto mailer = makeMailer(options);
  AccountAPI api(*store, *mailer);
  auto listener = TRY(net::TCPListener::Open(options.listenHost, options.listenPort));
  const auto url = baseURL(options.listenHost, listener.Port());

  net::HTTPServer server(
      [&api](const Context& ctx, const net::HTTPRequest& request) { return api.Handle(ctx, request); },
      AccountAPI::HTTPLimits());
  auto quit = withCancel(signals->GetContext());
  Status served;
  std::jthread serving([&, listener = std::move(listener)]() mutable {
    served = server.Serve(std::move(listener));
    quit.cancel();
  });
  // The socket listens already: connections wait in its backlog.
  fmt::print("listening on {}\n", url);
  std::fflush(stdout);
  logf("account service: listening on {}, accounts in {}", url, options.db.string());

  while (!quit.ctx.Done()) (void)quit.ctx.Sleep(24h);
  logLine("account service: shutting down");
  auto grace = withTimeout(Context::Background(), kShutdownGrace);
  (void)server.Shutdown(grace.ctx);
  serving.join();
  return served;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parseCommandLine(args);
  if (auto* usage = std::get_if<UsageRequest>(&parsed)) {
    std::FILE* out = usage->exitStatus == 0 ? stdout : stderr;
    if (!usage->message.empty()) fmt::print(out, "{}\n\n", usage->message);
    fmt::print(out, "{}", usageText(argv[0]));
    return usage->exitStatus;
  }
  if (std::holds_alternative<VersionRequest>(parsed)) {
    fmt::print("ovrin-account-service {}\n", app::kVersion);
    return 0;
  }
  if (auto ran = run(std::get<ServiceOptions>(parsed)); !ran) {
    logLine(fmt::format("account service: {}", ran.error().Message()));
    return 1;
  }
  return 0;
}
