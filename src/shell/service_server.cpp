#include "shell/service_server.h"

#include <utility>

#include <boost/json/parse.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/log.h"
#include "base/quote.h"
#include "shell/frontend_files.h"

namespace ovrin::shell {
namespace {

using net::HttpRequest;
using net::HttpResponse;

// What any /api answer carries: it is for this caller alone.
HttpResponse api_answer(HttpResponse response) {
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// {"message": text}; a string always prints.
HttpResponse message_answer(int status, std::string_view text) {
  return api_answer(HttpResponse::json(status, *write_json(boost::json::object{{"message", text}}, JsonStyle::compact)));
}

HttpResponse method_not_allowed(std::string_view allowed) {
  auto response = message_answer(405, "method not allowed");
  response.headers.emplace_back("Allow", allowed);
  return response;
}

HttpResponse unauthorized() {
  auto response = message_answer(401, "missing or wrong secret");
  response.headers.emplace_back("WWW-Authenticate", "Bearer");
  return response;
}

// Whether the head announces a body.
bool has_body(const HttpRequest& head) {
  auto length = head.header("Content-Length");
  return head.header("Transfer-Encoding") || (length && *length != "0");
}

bool is_api(const boost::urls::segments_view& segments) { return !segments.empty() && segments.front() == "api"; }

Result<boost::json::array> parse_arguments(std::string_view method, std::string_view body) {
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return fail(fmt::format("arguments of {}: not JSON: {}", method, ec.message()));
  if (!value.is_array()) return fail(fmt::format("arguments of {}: not a JSON array", method));
  return std::move(value.as_array());
}

}  // namespace

Result<std::unique_ptr<ServiceServer>> ServiceServer::start(ServiceServerOptions options) {
  if (options.secret.empty()) {
    options.secret = TRY(new_secret());
  } else if (!valid_secret(options.secret)) {
    return fail("service server: the secret must be 64 hex characters");
  }
  auto listener = TRY_WRAP(net::TcpListener::open("127.0.0.1", 0), "service server");
  return std::unique_ptr<ServiceServer>(new ServiceServer(std::move(options.secret), std::move(listener), options.events));
}

ServiceServer::ServiceServer(std::string secret, net::TcpListener listener, EventStreamOptions events)
    : secret_(std::move(secret)),
      port_(listener.port()),
      guard_(secret_, listener),
      events_(events),
      http_([this](const Context& ctx, const HttpRequest& request) { return respond(ctx, request); }, {},
            [this](const HttpRequest& head) { return check(head); }) {
  serving_ = std::jthread([this, listener = std::move(listener)]() mutable {
    if (auto served = http_.serve(std::move(listener)); !served) logf("service server: {}", served.error().message());
  });
}

ServiceServer::~ServiceServer() { (void)shutdown(with_timeout(Context::background(), std::chrono::seconds(5)).ctx); }

std::string ServiceServer::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

Status ServiceServer::emit(std::string_view name, const boost::json::value& data) { return events_.emit(name, data); }

Status ServiceServer::shutdown(const Context& ctx) {
  auto stopped = http_.shutdown(ctx);
  if (serving_.joinable()) serving_.join();
  return stopped;
}

void ServiceServer::register_method(std::string name, Method method) {
  auto shared = std::make_shared<const Method>(std::move(method));
  std::lock_guard lock(methods_mu_);
  methods_[std::move(name)] = std::move(shared);
}

std::shared_ptr<const Method> ServiceServer::find_method(std::string_view name) const {
  std::lock_guard lock(methods_mu_);
  auto found = methods_.find(name);
  return found == methods_.end() ? nullptr : found->second;
}

std::optional<HttpResponse> ServiceServer::check(const HttpRequest& head) const {
  if (!guard_.same_origin(head)) return message_answer(403, "forbidden: foreign host or origin");
  auto target = boost::urls::parse_origin_form(head.target);
  if (!target) return message_answer(400, "malformed request target");
  // The front end's files are only read: a body would be read for nothing.
  if (!is_api(target->segments())) {
    if (has_body(head)) return message_answer(413, "a request for a file takes no body");
    return std::nullopt;
  }
  // Only in a header: a secret in an address ends up in logs and histories.
  if (!guard_.bearer_matches(head)) return unauthorized();
  return std::nullopt;
}

HttpResponse ServiceServer::respond(const Context& ctx, const HttpRequest& request) {
  // The head's check has found the target well formed.
  auto target = *boost::urls::parse_origin_form(request.target);
  auto segments = target.segments();
  if (!is_api(segments)) return serve_frontend_file(request.method, target.path());
  bool events = segments.size() == 2 && segments.back() == "events";
  if (segments.size() != 2) return message_answer(404, "not found");
  if (events) return request.method == "GET" ? event_stream() : method_not_allowed("GET");
  if (request.method != "POST") return method_not_allowed("POST");
  return call(ctx, segments.back(), request.body);
}

HttpResponse ServiceServer::call(const Context& ctx, std::string_view name, std::string_view body) const {
  auto method = find_method(name);
  if (!method) return message_answer(404, fmt::format("unknown method {}", quote(name)));
  auto args = parse_arguments(name, body);
  if (!args) return message_answer(400, args.error().message());
  auto result = (*method)(ctx, *args);
  if (!result) return message_answer(400, result.error().message());
  auto json = write_json(*result, JsonStyle::compact);
  if (!json) return message_answer(500, fmt::format("result of {}: {}", name, json.error().message()));
  return api_answer(HttpResponse::json(200, std::move(*json)));
}

HttpResponse ServiceServer::event_stream() {
  // Subscribed before the head goes out, so a client that has seen the head
  // misses no event emitted after.
  auto subscriber = events_.subscribe();
  return HttpResponse{
      .content_type = "text/event-stream",
      .headers = {{"Cache-Control", "no-cache"}},
      .stream = [subscriber](const Context& ctx, net::HttpStream& out) { subscriber->serve(ctx, out); },
  };
}

}  // namespace ovrin::shell
