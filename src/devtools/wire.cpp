#include "devtools/wire.h"

#include <charconv>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "devtools/block_recycler.h"
#include "devtools/json_fields.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// Boost.JSON stops at 32 levels by default; a deep DOM.describeNode goes
// far beyond that, while the browser's own encoder stops at a few hundred.
constexpr std::size_t kMaxDepth = 1000;
// Most replies fit the pool's first block.
constexpr std::size_t kFirstBlock = 4096;

// Moved out by construction, which keeps the pooled storage; assigning
// into a value of another storage would copy the whole tree.
json::value takeMember(json::object& object, std::string_view key) {
  auto* found = object.if_contains(key);
  if (found == nullptr) return json::value();
  return json::value(std::move(*found));
}

Error replyError(const json::value& error) {
  if (!error.is_object()) return protocolError(0, json::serialize(error), "");
  // A code past the integers' range, which only a broken peer sends, counts as none.
  double code = numberField(error, "code");
  bool fits = code >= -0x1p63 && code < 0x1p63;
  return protocolError(fits ? static_cast<std::int64_t>(code) : 0, stringField(error, "message"),
                        stringField(error, "data"));
}

}  // namespace

Result<IncomingMessage> parseMessage(std::string_view text) {
  json::parse_options options;
  options.max_depth = kMaxDepth;
  json::error_code ec;
  auto pool = json::make_shared_resource<json::monotonic_resource>(kFirstBlock, &BlockRecycler::Shared());
  json::value parsed = json::parse(text, ec, std::move(pool), options);
  if (ec) return fail(fmt::format("parsing devtools message: {}", ec.message()));
  auto* object = parsed.if_object();
  if (object == nullptr) return fail("parsing devtools message: not an object");

  std::int64_t id = 0;
  if (const auto* found = object->if_contains("id"); found != nullptr && found->is_number()) {
    id = found->to_number<std::int64_t>(ec);
  }
  if (id != 0) {
    std::optional<Error> error;
    if (const auto* found = object->if_contains("error")) error = replyError(*found);
    return IncomingMessage{.id = id,
                           .sessionID = stringField(parsed, "sessionId"),
                           .method = {},
                           .body = takeMember(*object, "result"),
                           .error = std::move(error)};
  }
  return IncomingMessage{.sessionID = stringField(parsed, "sessionId"),
                         .method = stringField(parsed, "method"),
                         .body = takeMember(*object, "params"),
                         .error = std::nullopt};
}

std::string encodeRequest(std::int64_t id, std::string_view sessionID, std::string_view method,
                           json::object params) {
  json::object request;
  request["id"] = id;
  if (!sessionID.empty()) request["sessionId"] = sessionID;
  request["method"] = method;
  if (!params.empty()) request["params"] = std::move(params);
  return json::serialize(request);
}

std::optional<std::int64_t> replyIDFromHead(std::string_view head) {
  constexpr std::string_view kPrefix = R"({"id":)";
  if (!head.starts_with(kPrefix)) return std::nullopt;
  head.remove_prefix(kPrefix.size());
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), id);
  if (ec != std::errc() || id <= 0 || end == head.data() + head.size() || (*end != ',' && *end != '}')) {
    return std::nullopt;
  }
  return id;
}

}  // namespace ovrin::devtools
