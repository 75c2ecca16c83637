#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "net/http_server.h"
#include "shell/event_stream.h"
#include "shell/method_binding.h"
#include "shell/request_guard.h"

namespace ovrin::shell {

struct ServiceServerOptions {
  std::string secret = {};  // 64 hex characters; a fresh one when empty
  EventStreamOptions events = {};
};

// The local HTTP server through which the front end and scripts use the
// service, on 127.0.0.1 with a port the system picks:
//   GET  /...            the front end (see serveFrontendFile)
//   POST /api/<Method>   a call: a JSON array of arguments in, the result out
//   GET  /api/events     the service's events as Server-Sent Events
// The front end's files need no secret: the page learns it from its address's
// fragment, which never reaches a server. Every /api request needs it as a
// bearer token. Requests naming another host or coming from another origin
// are refused, the front end's included. All of that is judged on a
// request's head, before its body is read.
class ServiceServer {
 public:
  static Result<std::unique_ptr<ServiceServer>> Start(ServiceServerOptions options = {});
  // Shuts down, giving calls in progress a few seconds.
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string BaseURL() const;  // "http://127.0.0.1:PORT"
  const std::string& Secret() const { return secret_; }

  // Serves fn as POST /api/<name> (see bindMethod), replacing any method of
  // that name. Safe while serving.
  template <class F>
  void AddMethod(std::string name, F fn) {
    auto method = bindMethod(name, std::move(fn));
    registerMethod(std::move(name), std::move(method));
  }

  // Sends the event to every open event stream; waits for none of them.
  Status Emit(std::string_view name, const boost::json::value& data);

  // Ends the event streams, lets calls in progress finish until ctx ends,
  // then ends their contexts and joins the serving thread. Fails with ctx's
  // error when calls were still running at its end. Not to be called from
  // two threads at once.
  Status Shutdown(const Context& ctx);

 private:
  ServiceServer(std::string secret, net::TCPListener listener, EventStreamOptions events);

  void registerMethod(std::string name, Method method);
  std::shared_ptr<const Method> findMethod(std::string_view name) const;

  // The host, origin and secret checks: a refusal, or none.
  std::optional<net::HTTPResponse> check(const net::HTTPRequest& head) const;
  net::HTTPResponse respond(const Context& ctx, const net::HTTPRequest& request);
  net::HTTPResponse call(const Context& ctx, std::string_view name, std::string_view body) const;
  net::HTTPResponse eventStream();

  const std::string secret_;
  const std::uint16_t port_;
  const RequestGuard guard_;
  EventHub events_;
  mutable std::mutex methodsMu_;
  std::map<std::string, std::shared_ptr<const Method>, std::less<>> methods_;
  net::HTTPServer http_;  // after what its handler uses
  std::jthread serving_;
};

}  // namespace ovrin::shell
