/*
 * Runs the loopback HTTP server that hands out the front end's files, answers JSON method calls
 * and streams events. A request's head goes through check first, and a request let through is
 * routed by its path in respond. Start settles the secret and opens the port before the
 * constructor launches the serving thread, and Shutdown stops the server before joining that
 * thread. The method table is shared between registration and calls, under its own lock.
 */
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

using net::HTTPRequest;
using net::HTTPResponse;

// What any /api answer carries: it is for this caller alone.
HTTPResponse apiAnswer(HTTPResponse response) {
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// {"message": text}; a string always prints.
HTTPResponse messageAnswer(int status, std::string_view text) {
  return apiAnswer(HTTPResponse::JSON(status, *writeJSON(boost::json::object{{"message", text}}, JSONStyle::Compact)));
}

HTTPResponse methodNotAllowed(std::string_view allowed) {
  auto response = messageAnswer(405, "method not allowed");
  // HTTP wants a 405 to name the methods that would work.
  response.headers.emplace_back("Allow", allowed);
  return response;
}

HTTPResponse unauthorized() {
  auto response = messageAnswer(401, "missing or wrong secret");
  response.headers.emplace_back("WWW-Authenticate", "Bearer");
  return response;
}

// Whether the head announces a body.
bool hasBody(const HTTPRequest& head) {
  // A chunked body has no length, so any Transfer-Encoding counts as a body. A Content-Length
  // counts unless it is exactly "0".
  auto length = head.Header("Content-Length");
  return head.Header("Transfer-Encoding") || (length && *length != "0");
}

// Segments are compared decoded, so /%61pi is the API as much as /api is. Both check and respond
// ask this function, which keeps a path from being a file to one and a call to the other.
bool isAPI(const boost::urls::segments_view& segments) { return !segments.empty() && segments.front() == "api"; }

Result<boost::json::array> parseArguments(std::string_view method, std::string_view body) {
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return fail(fmt::format("arguments of {}: not JSON: {}", method, ec.message()));
  if (!value.is_array()) return fail(fmt::format("arguments of {}: not a JSON array", method));
  return std::move(value.as_array());
}

}  // namespace

Result<std::unique_ptr<ServiceServer>> ServiceServer::Start(ServiceServerOptions options) {
  if (options.secret.empty()) {
    options.secret = TRY(newSecret());
  } else if (!validSecret(options.secret)) {
    return fail("service server: the secret must be 64 hex characters");
  }
  // Opened here rather than on the serving thread, so a failure reaches Start's caller.
  auto listener = TRY_WRAP(net::TCPListener::Open("127.0.0.1", 0), "service server");
  return std::unique_ptr<ServiceServer>(new ServiceServer(std::move(options.secret), std::move(listener), options.events));
}

// The listener's port and address are read here, before the body moves it into the thread. guard_
// is built from the member secret_, as the parameter has been moved from by then. The callbacks
// keep this, so the object must not change its address.
ServiceServer::ServiceServer(std::string secret, net::TCPListener listener, EventStreamOptions events)
    : secret_(std::move(secret)),
      port_(listener.Port()),
      guard_(secret_, listener),
      events_(events),
      http_([this](const Context& ctx, const HTTPRequest& request) { return respond(ctx, request); }, {},
            [this](const HTTPRequest& head) { return check(head); }) {
  // Started in the body, when all members are built, because requests may arrive at once.
  serving_ = std::jthread([this, listener = std::move(listener)]() mutable {
    if (auto served = http_.Serve(std::move(listener)); !served) logf("service server: {}", served.error().Message());
  });
}

ServiceServer::~ServiceServer() { (void)Shutdown(withTimeout(Context::Background(), std::chrono::seconds(5)).ctx); }

std::string ServiceServer::BaseURL() const { return fmt::format("http://127.0.0.1:{}", port_); }

Status ServiceServer::Emit(std::string_view name, const boost::json::value& data) { return events_.Emit(name, data); }

Status ServiceServer::Shutdown(const Context& ctx) {
  // The server must be stopped first: the thread stays in Serve until then, and the join would
  // wait for it. The joinable test lets the destructor call this again after an explicit Shutdown.
  auto stopped = http_.Shutdown(ctx);
  if (serving_.joinable()) serving_.join();
  return stopped;
}

void ServiceServer::registerMethod(std::string name, Method method) {
  auto shared = std::make_shared<const Method>(std::move(method));
  std::lock_guard lock(methodsMu_);
  methods_[std::move(name)] = std::move(shared);
}

// The caller gets a share in the method, so the lock is not held while it runs, and a method
// replaced in the middle of a call lives until that call returns.
std::shared_ptr<const Method> ServiceServer::findMethod(std::string_view name) const {
  std::lock_guard lock(methodsMu_);
  auto found = methods_.find(name);
  return found == methods_.end() ? nullptr : found->second;
}

// An empty result lets the request through. The origin test comes first and covers files too; the
// secret is asked for only under /api.
std::optional<HTTPResponse> ServiceServer::check(const HTTPRequest& head) const {
  if (!guard_.SameOrigin(head)) return messageAnswer(403, "forbidden: foreign host or origin");
  auto target = boost::urls::parse_origin_form(head.target);
  if (!target) return messageAnswer(400, "malformed request target");
  // The front end's files are only read: a body would be read for nothing.
  if (!isAPI(target->segments())) {
    if (hasBody(head)) return messageAnswer(413, "a request for a file takes no body");
    return std::nullopt;
  }
  // Only in a header: a secret in an address ends up in logs and histories.
  if (!guard_.BearerMatches(head)) return unauthorized();
  return std::nullopt;
}

HTTPResponse ServiceServer::respond(const Context& ctx, const HTTPRequest& request) {
  // The head's check has found the target well formed.
  auto target = *boost::urls::parse_origin_form(request.target);
  auto segments = target.segments();
  if (!isAPI(segments)) return serveFrontendFile(request.method, target.path());
  // This path is taken before methods are looked up, so a method registered as "events" cannot be
  // called.
  bool events = segments.size() == 2 && segments.back() == "events";
  if (segments.size() != 2) return messageAnswer(404, "not found");
  if (events) return request.method == "GET" ? eventStream() : methodNotAllowed("GET");
  if (request.method != "POST") return methodNotAllowed("POST");
  // back() returns a string by value, which lives until call has returned, so the view of it stays
  // good.
  return call(ctx, segments.back(), request.body);
}

// The status tells where a call failed: 404 for an unknown name, 400 for bad arguments or the
// method's own error, 500 when its result cannot be written as JSON.
HTTPResponse ServiceServer::call(const Context& ctx, std::string_view name, std::string_view body) const {
  auto method = findMethod(name);
  if (!method) return messageAnswer(404, fmt::format("unknown method {}", quote(name)));
  auto args = parseArguments(name, body);
  if (!args) return messageAnswer(400, args.error().Message());
  auto result = (*method)(ctx, *args);
  if (!result) return messageAnswer(400, result.error().Message());
  auto json = writeJSON(*result, JSONStyle::Compact);
  if (!json) return messageAnswer(500, fmt::format("result of {}: {}", name, json.error().Message()));
  return apiAnswer(HTTPResponse::JSON(200, std::move(*json)));
}

HTTPResponse ServiceServer::eventStream() {
  // Subscribed before the head goes out, so a client that has seen the head
  // misses no event emitted after.
  auto subscriber = events_.Subscribe();
  return HTTPResponse{
      .contentType = "text/event-stream",
      .headers = {{"Cache-Control", "no-cache"}},
      .stream = [subscriber](const Context& ctx, net::HTTPStream& out) { subscriber->Serve(ctx, out); },
  };
}

}  // namespace ovrin::shell
