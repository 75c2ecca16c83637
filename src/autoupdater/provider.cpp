/*
 * Finds a newer release in the publisher's manifest and downloads the file it names. Check fetches
 * and decodes the manifest, compares versions, picks the artifact for the requested platform and
 * architecture, and packs its digest, signature and URL into a Release. Download takes the URL
 * back out of that Release, so it does not fetch the manifest again. It only streams bytes: digest
 * and signature travel along for the caller and are not compared here. Both kinds of request go
 * through client_.
 */
#include "autoupdater/provider.h"

#include <charconv>

#include <fmt/format.h>

#include "autoupdater/semantic_version.h"
#include "base/quote.h"
#include "base/text.h"

namespace ovrin::autoupdater {

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kRequestTimeLimit = 30s;
constexpr std::size_t kPieceSize = 64 * 1024;
// Far above any real manifest; what a hostile server can make us hold.
constexpr std::size_t kMaxManifestSize = 1024 * 1024;
constexpr std::size_t kDigestSize = 32;

bool isSuccess(int status) { return status >= 200 && status <= 299; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 32 bytes a SHA-256 digest in hex stands for.
Result<std::string> decodeDigest(std::string_view hex) {
  // Digits are checked before the length, so "abz" is reported for the z at offset 2, not for its
  // odd length. The decoding loop relies on both checks: it reads digits in pairs and does not
  // test for -1.
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (hexValue(hex[i]) < 0) return fail(fmt::format("invalid hex digit {} at offset {}", quote(hex.substr(i, 1)), i));
  }
  if (hex.size() % 2 != 0) return fail("odd number of hex digits");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167.
    bytes.push_back(static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
  }
  if (bytes.size() != kDigestSize) return fail(fmt::format("{} bytes instead of {}", bytes.size(), kDigestSize));
  return bytes;
}

// The last element of url read as a slash-separated path, so a query string
// stays attached: "https://host/dl/ovrin?t=1" gives "ovrin?t=1".
std::string lastPathElement(std::string_view url) {
  if (url.empty()) return ".";
  const auto end = url.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  url = url.substr(0, end + 1);
  return std::string(url.substr(url.rfind('/') + 1));  // all of it when there is no slash
}

// The answer's Content-Length, or -1 when it has none that reads as one.
std::int64_t announcedLength(const net::ClientResponse& head) {
  auto length = head.Header("Content-Length");
  std::int64_t value = -1;
  if (!length || std::from_chars(length->data(), length->data() + length->size(), value).ec != std::errc{}) return -1;
  return value;
}

}  // namespace

Client timeLimitedClient(Clock::duration limit) {
  return [limit](const Context& ctx, const net::ClientRequest& request, const net::BodySink& sink) {
    // Derived from ctx, so the caller's cancellation or an earlier deadline still ends the
    // request: with 10 seconds left on ctx, a limit of 30 seconds has no effect.
    const auto limited = withTimeout(ctx, limit);
    return net::sendStreaming(limited.ctx, request, sink);
  };
}

Result<std::shared_ptr<Provider>> newProvider(std::string manifestURL, Client client) {
  if (trim(manifestURL).empty()) return fail("autoupdater: ManifestURL is required");
  // client is copied here because the original moves on into httpClient, which shows what the
  // creator gave, even when that is empty.
  auto inUse = client ? client : timeLimitedClient(kRequestTimeLimit);
  return std::shared_ptr<Provider>(new Provider(std::move(manifestURL), std::move(client), std::move(inUse)));
}

Result<Manifest> Provider::fetch(const Context& ctx) const {
  std::string body;
  auto collect = [&body](const net::ClientResponse&, std::string_view piece) -> Status {
    // Counted before appending, so body never holds more than 1 MiB whatever length the server
    // announces; exactly 1 MiB still passes.
    if (body.size() + piece.size() > kMaxManifestSize) {
      return fail(fmt::format("the manifest is larger than {}", formatBytes(kMaxManifestSize)));
    }
    body.append(piece);
    return {};
  };
  auto response = client_(ctx,
                          {.method = "GET",
                           .url = manifestURL,
                           .headers = {{"Accept", "application/json"}},
                           .followRedirects = true},
                          collect);
  if (!response) return fail(Error::Wrap("autoupdater: fetch manifest", std::move(response).error()));
  // An HTTP error status arrives as a response, not as a client failure, so it must be caught
  // before body is decoded.
  if (!isSuccess(response->status)) return fail(fmt::format("autoupdater: manifest HTTP {}", response->status));
  return TRY_WRAP(decodeManifest(body), "autoupdater: decode manifest");
}

Result<std::optional<shell::Release>> Provider::Check(const Context& ctx, const shell::CheckRequest& request) const {
  auto manifest = TRY(fetch(ctx));
  // Comes before the version comparison, so a manifest in another format is an error even when its
  // version is not newer.
  if (manifest.schema != kManifestSchema) {
    return fail(fmt::format("autoupdater: unsupported manifest schema {} (build supports {})", manifest.schema,
                            kManifestSchema));
  }
  // An equal, older or unparsable version means no update rather than an error. The artifact
  // lookup and digest checks below therefore matter only for a release that would be offered.
  if (!isNewer(manifest.version, request.currentVersion)) return std::nullopt;
  const auto key = fmt::format("{}/{}", request.platform, request.arch);
  const auto found = manifest.artifacts.find(key);
  if (found == manifest.artifacts.end()) {
    return fail(fmt::format("autoupdater: manifest {} has no artifact for {}", manifest.version, key));
  }
  const auto& artifact = found->second;
  // A malformed digest fails the check itself, before any download starts.
  auto digest = TRY_WRAP(decodeDigest(artifact.sha256), fmt::format("autoupdater: bad sha256 for {}", key));
  return shell::Release{
      .version = manifest.version,
      .notes = manifest.notes,
      .publishedAt = manifest.publishedAt,
      .artifact = {.fileName = lastPathElement(artifact.url), .platform = request.platform, .arch = request.arch},
      .verification = {.algorithm = "sha256", .digest = std::move(digest), .signature = artifact.signature},
      .providerData = {{"url", artifact.url}},
  };
}

Status Provider::Download(const Context& ctx, const shell::Release& release, const shell::DownloadWriter& dst,
                          const shell::DownloadProgress& progress) const {
  const auto* url = release.providerData.if_contains("url");
  if (url == nullptr || !url->is_string()) return fail("autoupdater: release metadata missing url");
  std::int64_t written = 0;
  bool bodyStarted = false;
  auto copy = [&](const net::ClientResponse& head, std::string_view piece) -> Status {
    bodyStarted = true;
    const auto total = announcedLength(head);
    // A piece may have any size: one of 150 KiB goes out as 64, 64 and 22 KiB. TRY leaves before
    // the count is raised, so written covers only parts that dst accepted, and progress reports
    // that sum with total, which is -1 when no usable length was announced.
    while (!piece.empty()) {
      auto part = piece.substr(0, kPieceSize);
      TRY(dst(part));
      written += static_cast<std::int64_t>(part.size());
      if (progress) progress(written, total);
      piece.remove_prefix(part.size());
    }
    return {};
  };
  net::ClientRequest request{.method = "GET", .url = std::string(url->get_string()), .followRedirects = true};
  auto response = client_(ctx, request, copy);
  if (!response) {
    // Once the body flows, a failure to write or read it is returned as it is.
    if (bodyStarted) return fail(std::move(response).error());
    return fail(Error::Wrap("autoupdater: download", std::move(response).error()));
  }
  if (!isSuccess(response->status)) return fail(fmt::format("autoupdater: download HTTP {}", response->status));
  return {};
}

}  // namespace ovrin::autoupdater
