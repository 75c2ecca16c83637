/*
 * Decodes the account service's JSON answers into plain structs. Each decoder first gets the
 * top-level object through objectOf, then copies out the members it knows, and the first failure
 * ends the decoding.
 */
#include "api/responses.h"

#include <algorithm>

#include "api/json_members.h"

namespace ovrin::api {

namespace json = boost::json;

namespace {

// The longest device token taken; the service's are 64 hex digits.
constexpr std::size_t kMaxTokenBytes = 256;

// The pointer leads into value, so it is good only while the caller keeps that value alive.
Result<const json::object*> objectOf(const json::value& value) {
  if (!value.is_object()) return fail("not a JSON object");
  return &value.get_object();
}

// The token goes back into a header line of every request: visible ASCII only.
bool usableToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  // Space (0x20) and DEL (0x7f) are both out. Bytes from 0x80 up fail either way: a signed char is
  // negative there, an unsigned one is above the upper bound.
  return std::ranges::all_of(token, [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

Result<VerifyResponse> verifyResponseFromJSON(const json::value& value) {
  const auto* object = TRY(objectOf(value));
  VerifyResponse out;
  TRY(readMember(*object, "device_token", out.deviceToken));
  TRY(readMember(*object, "user_id", out.userID));
  // A missing or null device_token also ends here, since readMember left the string empty.
  if (!usableToken(out.deviceToken)) return fail("member device_token: not a usable token");
  return out;
}

Result<UserResponse> userResponseFromJSON(const json::value& value) {
  const auto* object = TRY(objectOf(value));
  UserResponse out;
  const auto* user = object->if_contains("user");
  // No user is not an error: the caller gets an empty email.
  if (user == nullptr || user->is_null()) return out;
  const auto* fields = TRY_WRAP(objectOf(*user), "member user");
  TRY(readMember(*fields, "email", out.user.email));
  return out;
}

Result<PostLogResponse> postLogResponseFromJSON(const json::value& value) {
  const auto* object = TRY(objectOf(value));
  PostLogResponse out;
  TRY(readMember(*object, "status", out.status));
  return out;
}

Result<LogsResponse> logsResponseFromJSON(const json::value& value) {
  const auto* object = TRY(objectOf(value));
  LogsResponse out;
  const auto* entries = object->if_contains("entries");
  if (entries == nullptr || entries->is_null()) return out;
  if (!entries->is_array()) return fail("member entries: not an array");
  // One entry that does not decode fails the whole list; nothing partial is returned.
  for (const auto& item : entries->get_array()) out.entries.push_back(TRY_WRAP(logEntryFromJSON(item), "member entries"));
  return out;
}

}  // namespace ovrin::api
