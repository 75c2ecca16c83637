#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/error.h"
#include "support/fixture_server.h"

namespace ovrin::test {

// The artifact key of the system the tests run on.
inline constexpr std::string_view kThisPlatform = "linux/amd64";

// A schema 1 manifest offering version, with one artifact under key.
boost::json::object manifestJSON(std::string_view version, std::string_view key, boost::json::object artifact);

// A publisher's update server on 127.0.0.1: the manifest at /manifest.json
// and the files it points at.
class UpdateServer {
 public:
  static Result<UpdateServer> Start();

  std::string ManifestURL() const { return server_.URL("/manifest.json"); }
  std::string URL(std::string_view path) const { return server_.URL(path); }
  // Requests for path, whatever their query and answer.
  int RequestCount(std::string_view path) const { return server_.RequestCount(path); }

  // Serves manifest as /manifest.json to requests that accept JSON.
  void PublishManifest(const boost::json::value& manifest);
  // Serves content at path, announcing its length, or streamed in pieces
  // without one.
  void ServeFile(std::string path, std::string content, bool announceLength = true);
  // Answers path with a redirect to target, with a body of its own.
  void ServeRedirect(std::string path, std::string target);
  // Offers content as version for this platform: the file at /download/ovrin
  // and a manifest with its digest; extra goes into the manifest's artifact.
  void PublishRelease(std::string_view version, std::string content, boost::json::object extra = {});

 private:
  explicit UpdateServer(FixtureServer server) : server_(std::move(server)) {}
  FixtureServer server_;
};

}  // namespace ovrin::test
