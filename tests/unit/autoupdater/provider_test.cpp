/*
 * Tests the update provider against a local server, in its two steps. Check fetches the manifest,
 * compares versions and turns the entry for the requested platform into a release; Download then
 * fetches the URL stored in that release's providerData and hands the content to a writer piece by
 * piece. The failure tests compare messages, whose wording tells which step went wrong.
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
using test::errorText;
using test::kThisPlatform;
using test::manifestJSON;

// A valid digest of 64 hex digits, from which the refused manifests below derive their broken
// ones.
const std::string kGoodDigest = sha256Hex("new build");

// The platform is fixed here, so the results do not depend on the machine running the tests.
const shell::CheckRequest kRunning{.currentVersion = "0.6.0", .platform = "linux", .arch = "amd64"};

class ProviderTest : public ::testing::Test {
 protected:
  // The server starts first because the provider is created with its manifest URL. Tests can
  // publish a manifest afterwards, as it is fetched only when Check runs.
  void SetUp() override {
    auto started = test::UpdateServer::Start();
    ASSERT_TRUE(started.has_value()) << started.error().Message();
    server_.emplace(std::move(*started));
    auto created = newProvider(server_->ManifestURL());
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    provider_ = std::move(*created);
  }

  // There are three outcomes: an error, an empty optional when nothing newer is offered, or a
  // release. Tests therefore look at the result first and the optional inside it second.
  Result<std::optional<shell::Release>> check() { return provider_->Check(Context::Background(), kRunning); }

  std::optional<test::UpdateServer> server_;
  std::shared_ptr<Provider> provider_;
};

// A URL made only of whitespace counts as missing.
TEST(NewProvider, RefusesABlankManifestURL) {
  for (const char* url : {"", " \t\n"}) {
    auto created = newProvider(url);
    EXPECT_EQ(errorText(created), "autoupdater: ManifestURL is required") << '"' << url << '"';
  }
  auto created = newProvider("https://updates.example/manifest.json");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ((*created)->Name(), "ovrin");
}

TEST_F(ProviderTest, OffersANewerReleaseWithItsFileDigestAndURL) {
  // The slash inside the query is deliberate: the file name is what follows the last slash
  // anywhere in the URL.
  const auto url = server_->URL("/download/ovrin-0.7.0?token=a/b&x=1");
  server_->PublishManifest(manifestJSON(
      "v0.7.0", kThisPlatform, {{"url", url}, {"sha256", kGoodDigest}, {"signature", "c2lnbmVk"}}));

  auto checked = check();
  ASSERT_TRUE(checked.has_value()) << checked.error().Message();
  ASSERT_TRUE(checked->has_value());
  const auto& release = **checked;
  // The version keeps the "v" it has in the manifest.
  EXPECT_EQ(release.version, "v0.7.0");
  EXPECT_EQ(release.notes, "Faster snapshots.");
  EXPECT_EQ(release.publishedAt, "2025-06-01T12:00:00Z");
  // The URL read as a path: its last element, query and all.
  EXPECT_EQ(release.artifact.fileName, "b&x=1");
  EXPECT_EQ(release.artifact.platform, "linux");
  EXPECT_EQ(release.artifact.arch, "amd64");
  EXPECT_EQ(release.verification.algorithm, "sha256");
  // The 64 hex digits are decoded into 32 raw bytes, while the signature below stays the text from
  // the manifest.
  EXPECT_EQ(release.verification.digest.size(), 32u);
  EXPECT_EQ(release.verification.signature, "c2lnbmVk");
  // Download later reads the URL from here.
  EXPECT_EQ(release.providerData, (json::object{{"url", url}}));
}

// With no slash in the query, the last element starts at "ovrin" and still includes the question
// mark and what follows.
TEST_F(ProviderTest, TheFileNameKeepsTheQueryString) {
  const auto url = server_->URL("/download/ovrin?version=0.7.0");
  server_->PublishManifest(manifestJSON("0.7.0", kThisPlatform, {{"url", url}, {"sha256", kGoodDigest}}));
  auto checked = check();
  ASSERT_TRUE(checked.has_value() && checked->has_value()) << errorText(checked);
  EXPECT_EQ((*checked)->artifact.fileName, "ovrin?version=0.7.0");
}

TEST_F(ProviderTest, NoNewerVersionIsNoReleaseWhateverTheArtifacts) {
  // The first two equal the running version, with and without the "v". A release candidate sorts
  // before its release, and "latest" is no version number.
  for (const char* version : {"0.6.0", "v0.6.0", "0.6.0-rc.1", "latest"}) {
    // This manifest lacks the requested platform and has an empty digest, either of which would be
    // an error for a newer version. Getting no error shows that the version is compared first.
    server_->PublishManifest(manifestJSON(version, "windows/amd64", {{"url", "x"}, {"sha256", ""}}));
    auto checked = check();
    ASSERT_TRUE(checked.has_value()) << version << ": " << checked.error().Message();
    EXPECT_FALSE(checked->has_value()) << version;
  }
}

struct RefusedManifest {
  const char* name;
  json::value manifest;
  std::string message;
};

TEST_F(ProviderTest, RefusesManifestsItCannotUse) {
  // Builds a manifest that is valid except for the digest passed in, so each digest case fails for
  // that reason alone.
  auto withDigest = [](std::string digest) {
    return manifestJSON("0.7.0", kThisPlatform, {{"url", "http://127.0.0.1:1/ovrin"}, {"sha256", std::move(digest)}});
  };
  auto schema2 = withDigest(kGoodDigest);
  schema2["schema"] = 2;
  // The digest cases follow from its length: 62 digits make 31 bytes, and dropping one digit
  // leaves 63, which cannot be paired. Replacing the first digit with "g" keeps the length right,
  // so the error names the letter and offset 0.
  const RefusedManifest cases[] = {
      {"schema 2", schema2, "autoupdater: unsupported manifest schema 2 (build supports 1)"},
      {"no artifact for this platform",
       manifestJSON("0.7.0", "windows/amd64", {{"url", "x"}, {"sha256", kGoodDigest}}),
       "autoupdater: manifest 0.7.0 has no artifact for linux/amd64"},
      {"a digest with a letter past f", withDigest("g" + kGoodDigest.substr(1)),
       "autoupdater: bad sha256 for linux/amd64: invalid hex digit \"g\" at offset 0"},
      {"an empty digest", withDigest(""), "autoupdater: bad sha256 for linux/amd64: 0 bytes instead of 32"},
      {"a short digest", withDigest(kGoodDigest.substr(0, 62)),
       "autoupdater: bad sha256 for linux/amd64: 31 bytes instead of 32"},
      {"an odd number of digits", withDigest(kGoodDigest.substr(1)),
       "autoupdater: bad sha256 for linux/amd64: odd number of hex digits"},
      {"a version that is a number", json::object{{"schema", 1}, {"version", 7}},
       "autoupdater: decode manifest: version is not a string"},
      {"an artifact that is a list",
       json::object{{"schema", 1}, {"artifacts", json::object{{"linux/amd64", json::array{}}}}},
       "autoupdater: decode manifest: artifact \"linux/amd64\": not an object"},
      {"not an object", json::array{1}, "autoupdater: decode manifest: the manifest is not a JSON object"},
  };
  for (const auto& c : cases) {
    // Each case replaces the manifest at the same URL, so one provider serves them all and fetches
    // it anew on every check.
    server_->PublishManifest(c.manifest);
    EXPECT_EQ(errorText(check()), c.message) << c.name;
  }
}

TEST_F(ProviderTest, AFailedFetchSaysWhatFailed) {
  // The JSON stops in the middle of the object, so the fetch succeeds and decoding fails.
  server_->ServeFile("/broken.json", "{\"schema\": 1,", true);
  auto broken = newProvider(server_->URL("/broken.json"));
  // Expects nothing to listen on port 1, so the connection itself fails.
  auto unreachable = newProvider("http://127.0.0.1:1/manifest.json");
  ASSERT_TRUE(broken.has_value() && unreachable.has_value());

  auto missing = newProvider(server_->URL("/nothing-here.json"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(errorText((*missing)->Check(Context::Background(), kRunning)), "autoupdater: manifest HTTP 404");

  auto decoded = (*broken)->Check(Context::Background(), kRunning);
  EXPECT_TRUE(errorText(decoded).starts_with("autoupdater: decode manifest: ")) << errorText(decoded);

  auto fetched = (*unreachable)->Check(Context::Background(), kRunning);
  ASSERT_FALSE(fetched.has_value());
  EXPECT_TRUE(fetched.error().Message().starts_with("autoupdater: fetch manifest: ")) << fetched.error().Message();
  // The error keeps its type as well as its text, so callers can tell a network failure from a bad
  // manifest.
  EXPECT_TRUE(is<NetworkError>(fetched.error()));
}

// Fills in little more than the URL, which is the part of a release that Download needs.
shell::Release releaseAt(std::string url) {
  return shell::Release{.version = "0.7.0", .providerData = {{"url", std::move(url)}}};
}

TEST_F(ProviderTest, DownloadsInPiecesOfAtMost64KiBWithProgress) {
  // The size is no multiple of 64 KiB: 204,807 bytes are three full pieces and 8,199 bytes more,
  // so a short last piece is covered too.
  std::string content(200 * 1024 + 7, '\0');
  // The pattern repeats every 251 bytes, which does not divide 64 KiB evenly, so a lost, repeated
  // or swapped piece of that size would change the result.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  for (bool announceLength : {true, false}) {
    SCOPED_TRACE(announceLength ? "length announced" : "streamed without a length");
    server_->ServeFile("/download/ovrin", content, announceLength);
    std::string written;
    std::size_t largestPiece = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    auto downloaded = provider_->Download(
        Context::Background(), releaseAt(server_->URL("/download/ovrin")),
        [&](std::string_view piece) -> Status {
          largestPiece = std::max(largestPiece, piece.size());
          written.append(piece);
          return {};
        },
        [&](std::int64_t soFar, std::int64_t total) { progress.emplace_back(soFar, total); });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error().Message();
    EXPECT_EQ(written, content);
    EXPECT_LE(largestPiece, 64u * 1024);
    // Has to hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(content.size()));
    // Without an announced length the total is reported as -1 throughout.
    const std::int64_t total = announceLength ? static_cast<std::int64_t>(content.size()) : -1;
    for (std::size_t i = 0; i < progress.size(); ++i) {
      EXPECT_EQ(progress[i].second, total);
      if (i > 0) {
        // Progress has to grow with each report, so no count may come twice.
        EXPECT_GT(progress[i].first, progress[i - 1].first);
      }
    }
  }
}

TEST_F(ProviderTest, DownloadsFollowRedirects) {
  server_->ServeFile("/download/ovrin", "new build");
  // The release points at "/latest", and the content has to come from the address it redirects to.
  server_->ServeRedirect("/latest", "/download/ovrin");
  std::string written;
  auto downloaded = provider_->Download(Context::Background(), releaseAt(server_->URL("/latest")),
                                       [&](std::string_view piece) -> Status {
                                         written.append(piece);
                                         return {};
                                       },
                                       {});
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error().Message();
  EXPECT_EQ(written, "new build");
}

TEST_F(ProviderTest, AFailedDownloadSaysWhatFailed) {
  server_->ServeFile("/download/ovrin", std::string(100'000, 'x'));
  // Fails on the first piece it gets, as a writer with no room left would.
  auto refuse = [](std::string_view) -> Status { return fail("disk full"); };
  auto keep = [](std::string_view) -> Status { return {}; };
  const auto ctx = Context::Background();

  EXPECT_EQ(errorText(provider_->Download(ctx, releaseAt(server_->URL("/download/gone")), keep, {})),
            "autoupdater: download HTTP 404");
  // No URL at all and a URL that is a number are both reported as missing.
  EXPECT_EQ(errorText(provider_->Download(ctx, shell::Release{.version = "0.7.0"}, keep, {})),
            "autoupdater: release metadata missing url");
  EXPECT_EQ(errorText(provider_->Download(ctx, shell::Release{.providerData = {{"url", 7}}}, keep, {})),
            "autoupdater: release metadata missing url");
  // The writer's failure comes back as it is.
  EXPECT_EQ(errorText(provider_->Download(ctx, releaseAt(server_->URL("/download/ovrin")), refuse, {})), "disk full");
  // A failed connection has its own prefix, apart from the HTTP status reported for a missing
  // file.
  auto unreachable = provider_->Download(ctx, releaseAt("http://127.0.0.1:1/ovrin"), keep, {});
  EXPECT_TRUE(errorText(unreachable).starts_with("autoupdater: download: ")) << errorText(unreachable);
}

}  // namespace
}  // namespace ovrin::autoupdater
