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
class AccountAPI {
 public:
  static constexpr std::string_view kBasePath = "/api/v1";

  AccountAPI(AccountStore& store, Mailer& mailer) : store_(store), mailer_(mailer) {}

  net::HTTPResponse Handle(const Context& ctx, const net::HTTPRequest& request);

  // For the HTTPServer that serves it: bodies somewhat over the interface's
  // limit still reach the handler, which answers them with its own 400.
  static net::HTTPLimits HTTPLimits();

 private:
  struct Call {
    const Context& ctx;
    const net::HTTPRequest& request;
    const boost::urls::params_view& query;
    std::optional<Device> device;  // for routes of a signed-in device
  };
  using Handler = Result<boost::json::object> (AccountAPI::*)(const Call& call);
  struct Route {
    std::string_view method;
    std::string_view path;  // under kBasePath
    bool signedIn;
    Handler handler;
  };
  static std::span<const Route> routes();
  // "GET, POST": the methods path is served for; empty for an unknown path.
  static std::string allowedMethods(std::string_view path);

  net::HTTPResponse respond(const Context& ctx, const net::HTTPRequest& request);
  Result<Device> signedInDevice(const net::HTTPRequest& request);

  Result<boost::json::object> requestCode(const Call& call);
  Result<boost::json::object> verifyCode(const Call& call);
  Result<boost::json::object> me(const Call& call);
  Result<boost::json::object> signOut(const Call& call);
  Result<boost::json::object> postLog(const Call& call);
  Result<boost::json::object> readLogs(const Call& call);

  AccountStore& store_;
  Mailer& mailer_;
};

}  // namespace ovrin::account_service
