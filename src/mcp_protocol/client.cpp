/*
 * Exchanges JSON-RPC messages with an MCP server over HTTP POST and turns tool results into
 * ToolResult values. Initialize and CallTool both go through request, which numbers the message,
 * has post send it and has replyFor pick the answer with the same id. The session ID and protocol
 * version learned on the way are kept under mu_, and headers adds them to later messages.
 * Initialize therefore comes before CallTool, and Close ends the session last.
 */
#include "mcp_protocol/client.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "net/http_client.h"

namespace ovrin::mcp_protocol {

namespace {

namespace json = boost::json;

// The JSON-RPC messages of an event stream's data lines, in order.
std::vector<std::string> eventData(std::string_view stream) {
  std::vector<std::string> messages;
  std::string data;
  // Leaves data empty for the next event, so an event without data, or several blank lines in a
  // row, adds no message.
  auto flush = [&] {
    if (!data.empty()) messages.push_back(std::exchange(data, {}));
  };
  while (!stream.empty()) {
    auto end = stream.find('\n');
    auto line = stream.substr(0, end);
    // A last line without a newline leaves end at npos, where end + 1 would wrap to 0 and the loop
    // would never finish.
    stream.remove_prefix(end == std::string_view::npos ? stream.size() : end + 1);
    // With CRLF line ends, a blank line would otherwise read as "\r" and not end its event.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      flush();
    } else if (line.starts_with("data:")) {
      if (!data.empty()) data += '\n';
      data += trim(line.substr(5), " ");
    }
  }
  // A stream that stops without a blank line still yields its last event.
  flush();
  return messages;
}

// The reply to request id among the answer's messages: its result, or its
// error as an RPCError.
Result<json::value> replyFor(std::int64_t id, const std::vector<std::string>& messages) {
  for (const auto& text : messages) {
    boost::system::error_code ec;
    auto message = json::parse(text, ec);
    if (ec || !message.is_object()) continue;
    const auto& object = message.get_object();
    const auto* got = object.if_contains("id");
    // A stream may carry notifications or other messages before the reply, so those without this
    // exact integer id are passed over: for id 7, both "7" and 8 are skipped.
    if (got == nullptr || !got->is_int64() || got->get_int64() != id) continue;
    if (const auto* error = object.if_contains("error"); error != nullptr && error->is_object()) {
      const auto* code = error->get_object().if_contains("code");
      const auto* textOf = error->get_object().if_contains("message");
      return fail(rpcError(code != nullptr && code->is_int64() ? static_cast<int>(code->get_int64()) : InternalError,
                            textOf != nullptr && textOf->is_string() ? std::string(textOf->get_string()) : ""));
    }
    if (const auto* result = object.if_contains("result")) return *result;
  }
  return fail("the answer holds no reply to the request");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MCPClient::headers() const {
  auto headers = options_.headers;
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("Accept", "application/json, text/event-stream");
  // Guards only the two learned values, as options_ is const. The list is a copy, so post sends it
  // with the lock already released.
  std::lock_guard lock(mu_);
  if (!sessionID_.empty()) headers.emplace_back("Mcp-Session-Id", sessionID_);
  if (!protocolVersion_.empty()) headers.emplace_back("MCP-Protocol-Version", protocolVersion_);
  return headers;
}

Result<net::ClientResponse> MCPClient::post(const Context& ctx, std::string_view method, const json::object& message) {
  auto answer = TRY(net::send(ctx, {.method = "POST",
                                    .url = options_.url,
                                    .headers = headers(),
                                    .body = json::serialize(message),
                                    .maxBody = options_.maxAnswer}));
  if (answer.status < 200 || answer.status > 299) {
    return fail(Error::Of<net::HTTPStatusError>(fmt::format("{} answered {}", method, answer.statusText), answer.status));
  }
  return answer;
}

Result<json::value> MCPClient::request(const Context& ctx, std::string_view method, json::object params) {
  // The atomic increment gives concurrent calls different ids, starting at 1.
  const auto id = ++lastID_;
  auto answer = TRY(post(ctx, method, {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
  // An answer without this header leaves the earlier session ID in place.
  if (auto session = answer.Header("Mcp-Session-Id")) {
    std::lock_guard lock(mu_);
    sessionID_ = *session;
  }
  // Lowercased because media types ignore case, and matched by prefix so that "text/event-stream;
  // charset=utf-8" counts too. Without the header, the body is read as one JSON message.
  const auto type = asciiLower(answer.Header("Content-Type").value_or(""));
  if (type.starts_with("text/event-stream")) return replyFor(id, eventData(answer.body));
  return replyFor(id, {answer.body});
}

Status MCPClient::notify(const Context& ctx, std::string_view method) {
  TRY(post(ctx, method, {{"jsonrpc", "2.0"}, {"method", method}}));
  return {};
}

Status MCPClient::Initialize(const Context& ctx, std::string_view protocolVersion, std::string_view name,
                             std::string_view version) {
  auto result = TRY(request(ctx, "initialize",
                            {{"protocolVersion", protocolVersion},
                             {"capabilities", json::object{}},
                             {"clientInfo", {{"name", name}, {"version", version}}}}));
  const auto* agreed = result.is_object() ? result.get_object().if_contains("protocolVersion") : nullptr;
  {
    // The block releases mu_ before notify, whose call to headers locks it again; holding it there
    // would deadlock.
    std::lock_guard lock(mu_);
    protocolVersion_ = agreed != nullptr && agreed->is_string() ? std::string(agreed->get_string()) : "";
  }
  return notify(ctx, "notifications/initialized");
}

Result<ToolResult> MCPClient::CallTool(const Context& ctx, const json::object& params) {
  return toolResultFrom(TRY(request(ctx, "tools/call", params)));
}

void MCPClient::Close(const Context& ctx) {
  std::string session;
  {
    std::lock_guard lock(mu_);
    // Taking the ID out under the lock means that of two concurrent calls only one ends the
    // session.
    session = std::exchange(sessionID_, {});
  }
  if (session.empty()) return;
  auto headers = options_.headers;
  headers.emplace_back("Mcp-Session-Id", session);
  (void)net::send(ctx, {.method = "DELETE", .url = options_.url, .headers = std::move(headers)});
}

Result<ToolResult> toolResultFrom(const json::value& result) {
  if (!result.is_object()) return fail("the tool result is not an object");
  ToolResult out;
  const auto& object = result.get_object();
  if (const auto* error = object.if_contains("isError"); error != nullptr && error->is_bool()) {
    out.isError = error->get_bool();
  }
  const auto* content = object.if_contains("content");
  // A result without a content array is still a success, with no items and isError as read above.
  if (content == nullptr || !content->is_array()) return out;
  auto textOf = [](const json::object& item, std::string_view key) {
    const auto* value = item.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
  };
  for (const auto& item : content->get_array()) {
    if (!item.is_object()) continue;
    const auto& fields = item.get_object();
    const auto type = textOf(fields, "type");
    // Items of other types are dropped; the rest keep their order, and a missing field becomes an
    // empty string.
    if (type == "text") out.content.push_back(ToolContent::TextItem(textOf(fields, "text")));
    if (type == "image") out.content.push_back(ToolContent::ImageItem(textOf(fields, "data"), textOf(fields, "mimeType")));
  }
  return out;
}

}  // namespace ovrin::mcp_protocol
