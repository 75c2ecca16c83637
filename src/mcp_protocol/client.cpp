/*
 * Sends each JSON-RPC message as an HTTP POST and picks the matching reply out of the answer. A
 * request passes through post(), which adds the headers, then its body becomes a list of messages,
 * one for plain JSON or several for an event stream, which replyFor() searches by id. The session
 * id and protocol version learned from answers are shared state under mu_, and later headers carry
 * them. Initialize comes first, since it obtains the version; Close gives the session up.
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
  // The exchange leaves data empty for the next event; an event without data adds no message, so
  // repeated blank lines do no harm.
  auto flush = [&] {
    if (!data.empty()) messages.push_back(std::exchange(data, {}));
  };
  while (!stream.empty()) {
    auto end = stream.find('\n');
    auto line = stream.substr(0, end);
    stream.remove_prefix(end == std::string_view::npos ? stream.size() : end + 1);
    // With CRLF line ends, a blank line arrives as "\r"; unless that goes first, the empty test
    // below would miss the end of the event.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      flush();
    } else if (line.starts_with("data:")) {
      // Several data lines in one event are one message: "data: x" then "data: y" gives "x\ny".
      if (!data.empty()) data += '\n';
      data += trim(line.substr(5), " ");
    }
  }
  // The last event counts even when the stream ends without a blank line.
  flush();
  return messages;
}

// The reply to request id among the answer's messages: its result, or its
// error as an RpcError.
Result<json::value> replyFor(std::int64_t id, const std::vector<std::string>& messages) {
  for (const auto& text : messages) {
    boost::system::error_code ec;
    auto message = json::parse(text, ec);
    // A stream may carry other messages before the reply, so whatever is unreadable or has another
    // id is passed over, not treated as a failure.
    if (ec || !message.is_object()) continue;
    const auto& object = message.get_object();
    const auto* got = object.if_contains("id");
    if (got == nullptr || !got->is_int64() || got->get_int64() != id) continue;
    if (const auto* error = object.if_contains("error"); error != nullptr && error->is_object()) {
      const auto* code = error->get_object().if_contains("code");
      const auto* text_of = error->get_object().if_contains("message");
      return fail(rpc_error(code != nullptr && code->is_int64() ? static_cast<int>(code->get_int64()) : kInternalError,
                            text_of != nullptr && text_of->is_string() ? std::string(text_of->get_string()) : ""));
    }
    if (const auto* result = object.if_contains("result")) return *result;
  }
  return fail("the answer holds no reply to the request");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> McpClient::headers() const {
  auto headers = options_.headers;
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("Accept", "application/json, text/event-stream");
  std::lock_guard lock(mu_);
  if (!session_id_.empty()) headers.emplace_back("Mcp-Session-Id", session_id_);
  if (!protocol_version_.empty()) headers.emplace_back("MCP-Protocol-Version", protocol_version_);
  return headers;
}

// headers() releases mu_ before the send, so no lock is held during network traffic. The method
// serves only the error text.
Result<net::ClientResponse> McpClient::post(const Context& ctx, std::string_view method, const json::object& message) {
  auto answer = TRY(net::send(ctx, {.method = "POST",
                                    .url = options_.url,
                                    .headers = headers(),
                                    .body = json::serialize(message),
                                    .max_body = options_.max_answer}));
  if (answer.status < 200 || answer.status > 299) {
    return fail(Error::of<net::HttpStatusError>(fmt::format("{} answered {}", method, answer.status_text), answer.status));
  }
  return answer;
}

Result<json::value> McpClient::request(const Context& ctx, std::string_view method, json::object params) {
  // The atomic increment gives concurrent calls distinct ids, starting at 1.
  const auto id = ++last_id_;
  auto answer = TRY(post(ctx, method, {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}));
  if (auto session = answer.header("Mcp-Session-Id")) {
    std::lock_guard lock(mu_);
    session_id_ = *session;
  }
  // Parameters and case don't matter: "Text/Event-Stream; charset=utf-8" is a stream. Any other
  // type, or none, is read as a single JSON message.
  const auto type = ascii_lower(answer.header("Content-Type").value_or(""));
  if (type.starts_with("text/event-stream")) return replyFor(id, eventData(answer.body));
  return replyFor(id, {answer.body});
}

Status McpClient::notify(const Context& ctx, std::string_view method) {
  // Without an id no reply is due, so the answer's body is ignored.
  TRY(post(ctx, method, {{"jsonrpc", "2.0"}, {"method", method}}));
  return {};
}

Status McpClient::Initialize(const Context& ctx, std::string_view protocol_version, std::string_view name,
                             std::string_view version) {
  auto result = TRY(request(ctx, "initialize",
                            {{"protocolVersion", protocol_version},
                             {"capabilities", json::object{}},
                             {"clientInfo", {{"name", name}, {"version", version}}}}));
  const auto* agreed = result.is_object() ? result.get_object().if_contains("protocolVersion") : nullptr;
  {
    // Stored before notify(), so that the notification already carries the agreed version. The
    // lock must end first: headers() takes the same mutex, which is not recursive.
    std::lock_guard lock(mu_);
    protocol_version_ = agreed != nullptr && agreed->is_string() ? std::string(agreed->get_string()) : "";
  }
  return notify(ctx, "notifications/initialized");
}

Result<ToolResult> McpClient::CallTool(const Context& ctx, const json::object& params) {
  return toolResultFrom(TRY(request(ctx, "tools/call", params)));
}

void McpClient::Close(const Context& ctx) {
  std::string session;
  {
    std::lock_guard lock(mu_);
    // Taking the id out under the lock lets only one of several concurrent calls send the DELETE.
    session = std::exchange(session_id_, {});
  }
  if (session.empty()) return;
  auto headers = options_.headers;
  headers.emplace_back("Mcp-Session-Id", session);
  (void)net::send(ctx, {.method = "DELETE", .url = options_.url, .headers = std::move(headers)});
}

// Fails only for a non-object; without a content array the result is empty but keeps is_error.
Result<ToolResult> toolResultFrom(const json::value& result) {
  if (!result.is_object()) return fail("the tool result is not an object");
  ToolResult out;
  const auto& object = result.get_object();
  if (const auto* error = object.if_contains("isError"); error != nullptr && error->is_bool()) {
    out.is_error = error->get_bool();
  }
  const auto* content = object.if_contains("content");
  if (content == nullptr || !content->is_array()) return out;
  auto text_of = [](const json::object& item, std::string_view key) {
    const auto* value = item.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
  };
  for (const auto& item : content->get_array()) {
    if (!item.is_object()) continue;
    const auto& fields = item.get_object();
    const auto type = text_of(fields, "type");
    // Items of other types are left out; a text item lacking its text is kept as an empty one.
    if (type == "text") out.content.push_back(ToolContent::text_item(text_of(fields, "text")));
    if (type == "image") out.content.push_back(ToolContent::image_item(text_of(fields, "data"), text_of(fields, "mimeType")));
  }
  return out;
}

}  // namespace ovrin::mcp_protocol
