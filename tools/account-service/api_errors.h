#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/error.h"
#include "net/http_server.h"

namespace ovrin::account_service {

// The failures the interface answers with a status and code of their own.
// Their messages say what the caller did wrong and go back to it; any other
// failure is the service's own, logged and answered 500 without detail.
struct InvalidRequest : ErrorKind {};   // 400 invalid_request
struct InvalidCode : ErrorKind {};      // 400 invalid_code
struct Unauthorized : ErrorKind {};     // 401 unauthorized
struct TooManyRequests : ErrorKind {};  // 429 too_many_requests

Error invalidRequest(std::string message);

// A 200 answer with a JSON object; answers are for their caller alone.
net::HTTPResponse jsonAnswer(const boost::json::object& body);

// {"error": code, "message": message} with the status.
net::HTTPResponse errorAnswer(int status, std::string_view code, std::string_view message);

// The answer to a failure, by its kind.
net::HTTPResponse errorAnswer(const Error& err);

}  // namespace ovrin::account_service
