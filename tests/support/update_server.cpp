#include "support/update_server.h"

#include <memory>

#include <boost/json/serialize.hpp>

#include "base/digest.h"

namespace ovrin::test {

namespace json = boost::json;

json::object manifestJSON(std::string_view version, std::string_view key, json::object artifact) {
  return {{"schema", 1},
          {"version", version},
          {"publishedAt", "2025-06-01T12:00:00Z"},
          {"notes", "Faster snapshots."},
          {"artifacts", json::object{{key, std::move(artifact)}}}};
}

Result<UpdateServer> UpdateServer::Start() {
  auto server = TRY(FixtureServer::Start());
  return UpdateServer(std::move(server));
}

void UpdateServer::PublishManifest(const json::value& manifest) {
  server_.AddRoute("/manifest.json", [text = json::serialize(manifest)](const HTTPRequest& request) {
    if (request.Header("Accept") != "application/json") return HTTPResponse::Text(406, "JSON only");
    return HTTPResponse::JSON(200, text);
  });
}

void UpdateServer::ServeFile(std::string path, std::string content, bool announceLength) {
  auto shared = std::make_shared<const std::string>(std::move(content));
  server_.AddRoute(std::move(path), [shared, announceLength](const HTTPRequest&) {
    if (announceLength) return HTTPResponse{.contentType = "application/octet-stream", .body = *shared};
    return HTTPResponse{.contentType = "application/octet-stream",
                        .stream = [shared](const Context&, net::HTTPStream& out) {
                          constexpr std::size_t kPiece = 10000;
                          for (std::size_t at = 0; at < shared->size(); at += kPiece) {
                            if (!out.Write(std::string_view(*shared).substr(at, kPiece))) return;
                          }
                        }};
  });
}

void UpdateServer::ServeRedirect(std::string path, std::string target) {
  server_.AddRoute(std::move(path), [target = std::move(target)](const HTTPRequest&) {
    return HTTPResponse{.status = 302, .body = "moved", .headers = {{"Location", target}}};
  });
}

void UpdateServer::PublishRelease(std::string_view version, std::string content, json::object extra) {
  json::object artifact{{"url", URL("/download/ovrin")}, {"sha256", sha256Hex(content)}};
  for (auto& [key, value] : extra) artifact[key] = value;
  PublishManifest(manifestJSON(version, kThisPlatform, std::move(artifact)));
  ServeFile("/download/ovrin", std::move(content));
}

}  // namespace ovrin::test
