#pragma once

#include <string_view>

#include "base/error.h"

namespace ovrin::api {

// The account service's failures as callers tell them apart: by kind, with
// is<Kind>(), never by text. Each has one fixed text; wrapErr may add the
// service's explanation after it.
struct InvalidRequest : ErrorKind {};   // "invalid request"
struct InvalidCode : ErrorKind {};      // "invalid or expired code"
struct TooManyRequests : ErrorKind {};  // "too many requests, please try again shortly"
struct SessionExpired : ErrorKind {};   // "session expired, please sign in again"
struct ConnectionError : ErrorKind {};  // "connection error"
struct ServerError : ErrorKind {};      // "server error, please try again shortly"

Error ErrInvalidRequest();
Error ErrInvalidCode();
Error ErrTooManyRequests();
Error ErrSessionExpired();
Error ErrConnection();
Error ErrServer();

// "<fixed text>: <message>", still of the fixed error's kind.
Error wrapErr(Error fixed, std::string_view message);

}  // namespace ovrin::api
