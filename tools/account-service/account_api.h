#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/url/params_view.hpp>

#include "account-service/account_store.h"
#include "account-service/mailer.h"
#include "base/context.h"
#include "net/http_server.h"

namespace ovrin::account_service {

// The service's HTTP interface under /api/v1 (docs/account-service.md):
// sign-in with a mailed code, the signed-in device's account, and its
// activity log. Each request is answered on its own thread.
class AccountApi {
 public:
  static constexpr std::string_view kBasePath = "/api/v1";

  AccountApi(AccountStore& store, Mailer& mailer) : store_(store), mailer_(mailer) {}

  net::HttpResponse handle(const Context& ctx, const net::HttpRequest& request);

  // For the HttpServer that serves it: bodies somewhat over the interface's
  // limit still reach the handler, which answers them with its own 400.
  static net::HttpLimits http_limits();

 private:
  struct Call {
    const Context& ctx;
    const net::HttpRequest& request;
    const boost::urls::params_view& query;
    std::optional<Device> device;  // for routes of a signed-in device
  };
  using Handler = Result<boost::json::object> (AccountApi::*)(const Call& call);
  struct Route {
    std::string_view method;
    std::string_view path;  // under kBasePath
    bool signed_in;
    Handler handler;
  };
  static std::span<const Route> routes();
  // "GET, POST": the methods path is served for; empty for an unknown path.
  static std::string allowed_methods(std::string_view path);

  net::HttpResponse respond(const Context& ctx, const net::HttpRequest& request);
  Result<Device> signed_in_device(const net::HttpRequest& request);

  Result<boost::json::object> request_code(const Call& call);
  Result<boost::json::object> verify_code(const Call& call);
  Result<boost::json::object> me(const Call& call);
  Result<boost::json::object> sign_out(const Call& call);
  Result<boost::json::object> post_log(const Call& call);
  Result<boost::json::object> read_logs(const Call& call);

  AccountStore& store_;
  Mailer& mailer_;
};

}  // namespace ovrin::account_service
