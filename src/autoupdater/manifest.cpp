/*
 * Turns the manifest's JSON text into a Manifest, failing at the first member of the wrong type.
 * decodeManifest parses the text and passes the root object to small readers, which look a key up
 * through member and write to their out parameter only when a value is there. That is how an
 * absent or null member keeps the struct's default.
 */
#include "autoupdater/manifest.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::autoupdater {

namespace json = boost::json;

namespace {

// The member key of object, when present and not null.
const json::value* member(const json::object& object, std::string_view key) {
  const auto* found = object.if_contains(key);
  return found == nullptr || found->is_null() ? nullptr : found;
}

Status readString(const json::object& object, std::string_view key, std::string& out) {
  const auto* value = member(object, key);
  if (value == nullptr) return {};
  if (!value->is_string()) return fail(fmt::format("{} is not a string", key));
  out = std::string(value->get_string());
  return {};
}

Status readInteger(const json::object& object, std::string_view key, std::int64_t& out) {
  const auto* value = member(object, key);
  if (value == nullptr) return {};
  // Boost.JSON stores 1 as an int64 but 1.0 as a double, so a number written as 1.0 is refused.
  if (!value->is_int64()) return fail(fmt::format("{} is not an integer", key));
  out = value->get_int64();
  return {};
}

Result<Artifact> decodeArtifact(const json::value& value) {
  if (!value.is_object()) return fail("not an object");
  Artifact artifact;
  TRY(readString(value.get_object(), "url", artifact.url));
  TRY(readString(value.get_object(), "sha256", artifact.sha256));
  TRY(readString(value.get_object(), "signature", artifact.signature));
  return artifact;
}

Status readArtifacts(const json::object& object, Manifest& manifest) {
  const auto* artifacts = member(object, "artifacts");
  if (artifacts == nullptr) return {};
  if (!artifacts->is_object()) return fail("artifacts is not an object");
  for (const auto& [key, value] : artifacts->get_object()) {
    const std::string name(key);
    // One malformed entry fails the whole manifest, even when it belongs to a platform other than
    // the running one; the wrapped name tells which entry it was.
    manifest.artifacts[name] = TRY_WRAP(decodeArtifact(value), fmt::format("artifact {}", quote(name)));
  }
  return {};
}

}  // namespace

Result<Manifest> decodeManifest(std::string_view text) {
  boost::system::error_code ec;
  auto document = json::parse(text, ec);
  if (ec) return fail(ec.message());
  if (!document.is_object()) return fail("the manifest is not a JSON object");
  const auto& object = document.get_object();
  Manifest manifest;
  // An absent schema stays 0 and still decodes; Provider::Check is what refuses it, since it wants
  // 1.
  TRY(readInteger(object, "schema", manifest.schema));
  TRY(readString(object, "version", manifest.version));
  TRY(readString(object, "publishedAt", manifest.publishedAt));
  TRY(readString(object, "notes", manifest.notes));
  TRY(readArtifacts(object, manifest));
  return manifest;
}

}  // namespace ovrin::autoupdater
