/*
 * Looks the address up anew on each call, without caching it.
 */
#include "api/base_url.h"

#include "platform/environment.h"

namespace ovrin::api {

const std::string_view kBuiltInBaseURL = OVRIN_ACCOUNT_API;

std::string baseURL() { return platform::env("OVRIN_API").value_or(std::string(kBuiltInBaseURL)); }

}  // namespace ovrin::api
