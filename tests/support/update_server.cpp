#include "support/update_server.h"

#include <memory>

#include <boost/json/serialize.hpp>

#include "base/digest.h"

namespace ovrin::test {

namespace json = boost::json;

json::object manifest_json(std::string_view version, std::string_view key, json::object artifact) {
  return {{"schema", 1},
          {"version", version},
          {"publishedAt", "2025-06-01T12:00:00Z"},
          {"notes", "Faster snapshots."},
          {"artifacts", json::object{{key, std::move(artifact)}}}};
}

Result<UpdateServer> UpdateServer::start() {
  auto server = TRY(FixtureServer::start());
  return UpdateServer(std::move(server));
}

void UpdateServer::publish_manifest(const json::value& manifest) {
  server_.add_route("/manifest.json", [text = json::serialize(manifest)](const HttpRequest& request) {
    if (request.header("Accept") != "application/json") return HttpResponse::text(406, "JSON only");
    return HttpResponse::json(200, text);
  });
}

void UpdateServer::serve_file(std::string path, std::string content, bool announce_length) {
  auto shared = std::make_shared<const std::string>(std::move(content));
  server_.add_route(std::move(path), [shared, announce_length](const HttpRequest&) {
    if (announce_length) return HttpResponse{.content_type = "application/octet-stream", .body = *shared};
    return HttpResponse{.content_type = "application/octet-stream",
                        .stream = [shared](const Context&, net::HttpStream& out) {
                          constexpr std::size_t kPiece = 10000;
                          for (std::size_t at = 0; at < shared->size(); at += kPiece) {
                            if (!out.write(std::string_view(*shared).substr(at, kPiece))) return;
                          }
                        }};
  });
}

void UpdateServer::serve_redirect(std::string path, std::string target) {
  server_.add_route(std::move(path), [target = std::move(target)](const HttpRequest&) {
    return HttpResponse{.status = 302, .body = "moved", .headers = {{"Location", target}}};
  });
}

void UpdateServer::publish_release(std::string_view version, std::string content, json::object extra) {
  json::object artifact{{"url", url("/download/ovrin")}, {"sha256", sha256_hex(content)}};
  for (auto& [key, value] : extra) artifact[key] = value;
  publish_manifest(manifest_json(version, kThisPlatform, std::move(artifact)));
  serve_file("/download/ovrin", std::move(content));
}

}  // namespace ovrin::test
