/*
 * Checks how a provider turns a manifest fetched over HTTP into a release, and how it then
 * downloads that release's file. The fixture starts a local server and makes a provider for its
 * manifest URL; a test publishes a manifest or a file and then calls Check or Download. Check
 * compares versions before it looks at artifacts, and the release it returns carries the download
 * URL in ProviderData, which is where Download finds it. Failures are compared by their text, in
 * full where the provider writes all of it and by prefix where a lower layer adds its own words.
 */
#include "autoupdater/provider.h"

#include <algorithm>

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include "base/digest.h"
#include "support/error_text.h"
#include "support/update_server.h"

namespace ovrin::autoupdater {
namespace {

namespace json = boost::json;
using test::error_text;
using test::kThisPlatform;
using test::manifest_json;

// The digest is 64 hex digits for 32 bytes. The refusal cases below cut it down: 62 digits make 31
// bytes, and 63 digits cannot be paired.
const std::string kGoodDigest = sha256_hex("new build");

// The running build that manifests are measured against; its platform and architecture select the
// "linux/amd64" artifact.
const shell::CheckRequest kRunning{.CurrentVersion = "0.6.0", .Platform = "linux", .Arch = "amd64"};

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = test::UpdateServer::start();
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server.emplace(std::move(*started));
    // Making a provider does not need a manifest to exist: none has been published yet, and tests
    // publish theirs after SetUp.
    auto created = New(server->manifest_url());
    ASSERT_TRUE(created.has_value()) << created.error().message();
    provider = std::move(*created);
  }

  // The result has three outcomes: an error, an empty optional when there is nothing newer, or a
  // release. Tests therefore look at both layers before reading the release.
  Result<std::optional<shell::Release>> check() { return provider->Check(Context::background(), kRunning); }

  // Declared before provider, so the server is destroyed after it.
  std::optional<test::UpdateServer> server;
  std::shared_ptr<Provider> provider;
};

TEST(NewProvider, RefusesABlankManifestURL) {
  // White space alone counts as blank, so a URL of a space, a tab and a newline is refused like an
  // empty one.
  for (const char* url : {"", " \t\n"}) {
    auto created = New(url);
    EXPECT_EQ(error_text(created), "autoupdater: ManifestURL is required") << '"' << url << '"';
  }
  auto created = New("https://updates.example/manifest.json");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ((*created)->Name(), "ovrin");
}

TEST_F(ProviderTest, OffersANewerReleaseWithItsFileDigestAndURL) {
  // The token holds a slash on purpose: the last slash of the whole URL then lies in the query,
  // which decides the file name expected below.
  const auto url = server->url("/download/ovrin-0.7.0?token=a/b&x=1");
  server->publish_manifest(manifest_json(
      "v0.7.0", kThisPlatform, {{"url", url}, {"sha256", kGoodDigest}, {"signature", "c2lnbmVk"}}));

  auto checked = check();
  ASSERT_TRUE(checked.has_value()) << checked.error().message();
  ASSERT_TRUE(checked->has_value());
  const auto& release = **checked;
  // The version keeps the "v" it had in the manifest; the prefix is ignored for comparing but not
  // removed.
  EXPECT_EQ(release.Version, "v0.7.0");
  EXPECT_EQ(release.Notes, "Faster snapshots.");
  EXPECT_EQ(release.PublishedAt, "2025-06-01T12:00:00Z");
  // The URL read as a path: its last element, query and all.
  EXPECT_EQ(release.Artifact.FileName, "b&x=1");
  EXPECT_EQ(release.Artifact.Platform, "linux");
  EXPECT_EQ(release.Artifact.Arch, "amd64");
  EXPECT_EQ(release.Verification.Algorithm, "sha256");
  // The digest is decoded from hex, 64 digits to 32 bytes, whereas the signature is handed on as
  // the text the manifest had.
  EXPECT_EQ(release.Verification.Digest.size(), 32u);
  EXPECT_EQ(release.Verification.Signature, "c2lnbmVk");
  // Download is given nothing but the release, so the URL has to travel inside it.
  EXPECT_EQ(release.ProviderData, (json::object{{"url", url}}));
}

TEST_F(ProviderTest, TheFileNameKeepsTheQueryString) {
  const auto url = server->url("/download/ovrin?version=0.7.0");
  server->publish_manifest(manifest_json("0.7.0", kThisPlatform, {{"url", url}, {"sha256", kGoodDigest}}));
  auto checked = check();
  ASSERT_TRUE(checked.has_value() && checked->has_value()) << error_text(checked);
  EXPECT_EQ((*checked)->Artifact.FileName, "ovrin?version=0.7.0");
}

TEST_F(ProviderTest, NoNewerVersionIsNoReleaseWhateverTheArtifacts) {
  // Equal, equal with a prefix, a pre-release of the running version, and a text that is no
  // version: none ranks above 0.6.0.
  for (const char* version : {"0.6.0", "v0.6.0", "0.6.0-rc.1", "latest"}) {
    // The artifact is for another platform and its digest is empty, either of which would be an
    // error for a newer version. Getting no error shows that the version is compared first.
    server->publish_manifest(manifest_json(version, "windows/amd64", {{"url", "x"}, {"sha256", ""}}));
    auto checked = check();
    ASSERT_TRUE(checked.has_value()) << version << ": " << checked.error().message();
    EXPECT_FALSE(checked->has_value()) << version;
  }
}

// name labels a failing case in the output; message is the complete error text, not a part of it.
struct RefusedManifest {
  const char* name;
  json::value manifest;
  std::string message;
};

TEST_F(ProviderTest, RefusesManifestsItCannotUse) {
  // Everything but the digest is usable and 0.7.0 is newer than the running version, so the check
  // gets as far as the digest.
  auto with_digest = [](std::string digest) {
    return manifest_json("0.7.0", kThisPlatform, {{"url", "http://127.0.0.1:1/ovrin"}, {"sha256", std::move(digest)}});
  };
  // A manifest that is good in all other respects, so the schema number alone can cause the
  // refusal.
  auto schema_2 = with_digest(kGoodDigest);
  schema_2["schema"] = 2;
  const RefusedManifest cases[] = {
      {"schema 2", schema_2, "autoupdater: unsupported manifest schema 2 (build supports 1)"},
      {"no artifact for this platform",
       manifest_json("0.7.0", "windows/amd64", {{"url", "x"}, {"sha256", kGoodDigest}}),
       "autoupdater: manifest 0.7.0 has no artifact for linux/amd64"},
      {"a digest with a letter past f", with_digest("g" + kGoodDigest.substr(1)),
       "autoupdater: bad sha256 for linux/amd64: invalid hex digit \"g\" at offset 0"},
      {"an empty digest", with_digest(""), "autoupdater: bad sha256 for linux/amd64: 0 bytes instead of 32"},
      {"a short digest", with_digest(kGoodDigest.substr(0, 62)),
       "autoupdater: bad sha256 for linux/amd64: 31 bytes instead of 32"},
      {"an odd number of digits", with_digest(kGoodDigest.substr(1)),
       "autoupdater: bad sha256 for linux/amd64: odd number of hex digits"},
      {"a version that is a number", json::object{{"schema", 1}, {"version", 7}},
       "autoupdater: decode manifest: version is not a string"},
      {"an artifact that is a list",
       json::object{{"schema", 1}, {"artifacts", json::object{{"linux/amd64", json::array{}}}}},
       "autoupdater: decode manifest: artifact \"linux/amd64\": not an object"},
      {"not an object", json::array{1}, "autoupdater: decode manifest: the manifest is not a JSON object"},
  };
  // The same provider serves all the cases, so it has to fetch the manifest again at each check
  // rather than keep the first one.
  for (const auto& c : cases) {
    server->publish_manifest(c.manifest);
    EXPECT_EQ(error_text(check()), c.message) << c.name;
  }
}

TEST_F(ProviderTest, AFailedFetchSaysWhatFailed) {
  // The body breaks off after a comma, so it arrives whole over HTTP and fails only when it is
  // parsed.
  server->serve_file("/broken.json", "{\"schema\": 1,", true);
  auto broken = New(server->url("/broken.json"));
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails.
  auto unreachable = New("http://127.0.0.1:1/manifest.json");
  ASSERT_TRUE(broken.has_value() && unreachable.has_value());

  auto missing = New(server->url("/nothing-here.json"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(error_text((*missing)->Check(Context::background(), kRunning)), "autoupdater: manifest HTTP 404");

  auto decoded = (*broken)->Check(Context::background(), kRunning);
  EXPECT_TRUE(error_text(decoded).starts_with("autoupdater: decode manifest: ")) << error_text(decoded);

  auto fetched = (*unreachable)->Check(Context::background(), kRunning);
  ASSERT_FALSE(fetched.has_value());
  EXPECT_TRUE(fetched.error().message().starts_with("autoupdater: fetch manifest: ")) << fetched.error().message();
  // The added prefix must not hide the kind of the error, or callers could no longer tell a
  // network failure from a bad manifest.
  EXPECT_TRUE(is<NetworkError>(fetched.error()));
}

// Builds the least a download needs: the URL under the "url" key of ProviderData, as Check would
// have put it there.
shell::Release releaseAt(std::string url) {
  return shell::Release{.Version = "0.7.0", .ProviderData = {{"url", std::move(url)}}};
}

TEST_F(ProviderTest, DownloadsInPiecesOfAtMost64KiBWithProgress) {
  // That is 204807 bytes: three pieces of 65536 leave 8199 over, so at least four pieces are
  // needed and the last need not be full.
  std::string content(200 * 1024 + 7, '\0');
  // The pattern repeats every 251 bytes, which does not divide 65536 (the remainder is 25). Full
  // pieces therefore differ from their neighbours, and one lost, doubled or out of place changes
  // the result.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  for (bool announce_length : {true, false}) {
    SCOPED_TRACE(announce_length ? "length announced" : "streamed without a length");
    server->serve_file("/download/ovrin", content, announce_length);
    std::string written;
    std::size_t largest_piece = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    auto downloaded = provider->Download(
        Context::background(), releaseAt(server->url("/download/ovrin")),
        [&](std::string_view piece) -> Status {
          largest_piece = std::max(largest_piece, piece.size());
          written.append(piece);
          return {};
        },
        [&](std::int64_t so_far, std::int64_t total) { progress.emplace_back(so_far, total); });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message();
    EXPECT_EQ(written, content);
    EXPECT_LE(largest_piece, 64u * 1024);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(content.size()));
    // Without an announced length the total is unknown, and progress reports -1 for it throughout.
    const std::int64_t total = announce_length ? static_cast<std::int64_t>(content.size()) : -1;
    for (std::size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].second, total);
      if (i > 0) {
        // Strictly greater: a report that repeats the previous count would fail too.
        EXPECT_GT(progress[i].first, progress[i - 1].first);
      }
    }
  }
}

TEST_F(ProviderTest, DownloadsFollowRedirects) {
  server->serve_file("/download/ovrin", "new build");
  server->serve_redirect("/latest", "/download/ovrin");
  std::string written;
  // The writer must see the final file alone, with no body from the redirect response. The
  // progress callback may be left empty.
  auto downloaded = provider->Download(Context::background(), releaseAt(server->url("/latest")),
                                       [&](std::string_view piece) -> Status {
                                         written.append(piece);
                                         return {};
                                       },
                                       {});
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message();
  EXPECT_EQ(written, "new build");
}

TEST_F(ProviderTest, AFailedDownloadSaysWhatFailed) {
  // More than one piece of 64 KiB, so a writer that refuses its first piece does so with data
  // still to come.
  server->serve_file("/download/ovrin", std::string(100'000, 'x'));
  auto refuse = [](std::string_view) -> Status { return fail("disk full"); };
  auto keep = [](std::string_view) -> Status { return {}; };
  const auto ctx = Context::background();

  EXPECT_EQ(error_text(provider->Download(ctx, releaseAt(server->url("/download/gone")), keep, {})),
            "autoupdater: download HTTP 404");
  // A missing URL and one that is not a string get the same message, and both are found without a
  // server being involved.
  EXPECT_EQ(error_text(provider->Download(ctx, shell::Release{.Version = "0.7.0"}, keep, {})),
            "autoupdater: release metadata missing url");
  EXPECT_EQ(error_text(provider->Download(ctx, shell::Release{.ProviderData = {{"url", 7}}}, keep, {})),
            "autoupdater: release metadata missing url");
  // The writer's failure comes back as it is.
  EXPECT_EQ(error_text(provider->Download(ctx, releaseAt(server->url("/download/ovrin")), refuse, {})), "disk full");
  auto unreachable = provider->Download(ctx, releaseAt("http://127.0.0.1:1/ovrin"), keep, {});
  EXPECT_TRUE(error_text(unreachable).starts_with("autoupdater: download: ")) << error_text(unreachable);
}

}  // namespace
}  // namespace ovrin::autoupdater
