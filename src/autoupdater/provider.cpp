/*
 * Finds and fetches releases for the shell updater over HTTP. Check downloads the manifest into
 * memory, compares its version with the running one and turns the artifact for the requested
 * platform into a Release. That Release carries the download URL in ProviderData, and Download
 * reads it back from there, so the two calls share nothing but the Release and the client.
 * Download streams the file to the caller's writer and passes on the expected digest and signature
 * unchecked, as part of the Release.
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
  // Checking every digit first means hexValue cannot return -1 in the loop that builds the bytes.
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (hexValue(hex[i]) < 0) return fail(fmt::format("invalid hex digit {} at offset {}", quote(hex.substr(i, 1)), i));
  }
  // An even length keeps hex[i + 1] in range below.
  if (hex.size() % 2 != 0) return fail("odd number of hex digits");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
    bytes.push_back(static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
  }
  // An empty digest passes both checks above and is refused here, with 0 bytes instead of 32.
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
  auto length = head.header("Content-Length");
  std::int64_t value = -1;
  if (!length || std::from_chars(length->data(), length->data() + length->size(), value).ec != std::errc{}) return -1;
  return value;
}

}  // namespace

Client timeLimitedClient(Clock::duration limit) {
  return [limit](const Context& ctx, const net::ClientRequest& request, const net::BodySink& sink) {
    // Made anew in each call, so the time starts with the request and not when the client was
    // created. It stays in scope until the send returns.
    const auto limited = with_timeout(ctx, limit);
    return net::send_streaming(limited.ctx, request, sink);
  };
}

Result<std::shared_ptr<Provider>> New(std::string manifest_url, Client client) {
  if (trim(manifest_url).empty()) return fail("autoupdater: ManifestURL is required");
  // The client is copied here because the original is moved into the provider afterwards, where an
  // empty one stays visible as HTTPClient.
  auto in_use = client ? client : timeLimitedClient(kRequestTimeLimit);
  return std::shared_ptr<Provider>(new Provider(std::move(manifest_url), std::move(client), std::move(in_use)));
}

Result<Manifest> Provider::fetch(const Context& ctx) const {
  std::string body;
  auto collect = [&body](const net::ClientResponse&, std::string_view piece) -> Status {
    // Tested before appending, so body never grows past the limit; a manifest of exactly that size
    // still passes.
    if (body.size() + piece.size() > kMaxManifestSize) {
      return fail(fmt::format("the manifest is larger than {}", format_bytes(kMaxManifestSize)));
    }
    body.append(piece);
    return {};
  };
  auto response = client_(ctx,
                          {.method = "GET",
                           .url = ManifestURL,
                           .headers = {{"Accept", "application/json"}},
                           .follow_redirects = true},
                          collect);
  if (!response) return fail(Error::wrap("autoupdater: fetch manifest", std::move(response).error()));
  // The sink gets only a successful answer's body, so for another status body holds nothing worth
  // decoding.
  if (!isSuccess(response->status)) return fail(fmt::format("autoupdater: manifest HTTP {}", response->status));
  return TRY_WRAP(decodeManifest(body), "autoupdater: decode manifest");
}

Result<std::optional<shell::Release>> Provider::Check(const Context& ctx, const shell::CheckRequest& request) const {
  auto manifest = TRY(fetch(ctx));
  // Compared before any other field is used, since another format may give them other meanings. A
  // manifest without a schema has 0 and fails here.
  if (manifest.Schema != kManifestSchema) {
    return fail(fmt::format("autoupdater: unsupported manifest schema {} (build supports {})", manifest.Schema,
                            kManifestSchema));
  }
  // Decided before the artifact lookup, so a release that lacks this platform is an error only
  // when it is newer than the running version.
  if (!isNewer(manifest.Version, request.CurrentVersion)) return std::nullopt;
  const auto key = fmt::format("{}/{}", request.Platform, request.Arch);
  const auto found = manifest.Artifacts.find(key);
  if (found == manifest.Artifacts.end()) {
    return fail(fmt::format("autoupdater: manifest {} has no artifact for {}", manifest.Version, key));
  }
  const auto& artifact = found->second;
  // Decoding the digest here makes a malformed one fail the check, before anything is downloaded.
  auto digest = TRY_WRAP(decodeDigest(artifact.SHA256), fmt::format("autoupdater: bad sha256 for {}", key));
  return shell::Release{
      .Version = manifest.Version,
      .Notes = manifest.Notes,
      .PublishedAt = manifest.PublishedAt,
      .Artifact = {.FileName = lastPathElement(artifact.URL), .Platform = request.Platform, .Arch = request.Arch},
      .Verification = {.Algorithm = "sha256", .Digest = std::move(digest), .Signature = artifact.Signature},
      .ProviderData = {{"url", artifact.URL}},
  };
}

Status Provider::Download(const Context& ctx, const shell::Release& release, const shell::DownloadWriter& dst,
                          const shell::DownloadProgress& progress) const {
  // Check stores this member; a Release without it cannot be downloaded, because the provider
  // remembers no URL itself.
  const auto* url = release.ProviderData.if_contains("url");
  if (url == nullptr || !url->is_string()) return fail("autoupdater: release metadata missing url");
  std::int64_t written = 0;
  bool body_started = false;
  // Runs once for each piece the client delivers, while written and body_started carry over
  // between the runs. An error from dst is returned at once and ends the copying.
  auto copy = [&](const net::ClientResponse& head, std::string_view piece) -> Status {
    body_started = true;
    const auto total = announcedLength(head);
    while (!piece.empty()) {
      // The client's pieces may be larger than the limit: 150000 bytes go out as 65536, 65536 and
      // 18928.
      auto part = piece.substr(0, kPieceSize);
      TRY(dst(part));
      // Counted after dst has accepted the part, so progress never reports bytes that were not
      // written. The total is -1 when the length is unknown.
      written += static_cast<std::int64_t>(part.size());
      if (progress) progress(written, total);
      piece.remove_prefix(part.size());
    }
    return {};
  };
  net::ClientRequest request{.method = "GET", .url = std::string(url->get_string()), .follow_redirects = true};
  auto response = client_(ctx, request, copy);
  if (!response) {
    // Once the body flows, a failure to write or read it is returned as it is.
    if (body_started) return fail(std::move(response).error());
    return fail(Error::wrap("autoupdater: download", std::move(response).error()));
  }
  if (!isSuccess(response->status)) return fail(fmt::format("autoupdater: download HTTP {}", response->status));
  return {};
}

}  // namespace ovrin::autoupdater
