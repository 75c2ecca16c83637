#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "autoupdater/manifest.h"
#include "base/context.h"
#include "base/error.h"
#include "net/http_client.h"
#include "shell/update_provider/update_provider.h"

namespace ovrin::autoupdater {

// The manifest format this build reads.
inline constexpr std::int64_t kManifestSchema = 1;

// Sends one request and hands a successful answer's body to sink, as
// net::sendStreaming does.
using Client = std::function<Result<net::ClientResponse>(const Context& ctx, const net::ClientRequest& request,
                                                         const net::BodySink& sink)>;

// net::sendStreaming under a time limit for each whole request, body included.
Client timeLimitedClient(Clock::duration limit);

// The shell updater's source of releases: the publisher's JSON manifest at a
// fixed URL, and the files it points at. Keeps no state between calls.
class Provider final : public shell::UpdateProvider {
 public:
  std::string Name() const override { return "ovrin"; }
  Result<std::optional<shell::Release>> Check(const Context& ctx, const shell::CheckRequest& request) const override;
  // Copies the file in pieces of at most 64 KiB.
  Status Download(const Context& ctx, const shell::Release& release, const shell::DownloadWriter& dst,
                  const shell::DownloadProgress& progress) const override;

  const std::string manifestURL;
  const Client httpClient;  // as its creator gave it; empty for none

 private:
  friend Result<std::shared_ptr<Provider>> newProvider(std::string manifestURL, Client client);
  Provider(std::string manifestURL, Client given, Client inUse)
      : manifestURL(std::move(manifestURL)), httpClient(std::move(given)), client_(std::move(inUse)) {}

  Result<Manifest> fetch(const Context& ctx) const;

  const Client client_;  // the one in use
};

// A provider for the manifest at manifest_url, which may not be blank. It
// sends with client, or without one with a client that gives each request
// 30 seconds.
Result<std::shared_ptr<Provider>> newProvider(std::string manifestURL, Client client = {});

}  // namespace ovrin::autoupdater
