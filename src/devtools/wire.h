#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin::devtools {

// One message from the browser: the reply to a call (id above 0) or an event.
struct IncomingMessage {
  std::int64_t id = 0;
  std::string sessionID;
  std::string method;          // events only
  boost::json::value body;     // a reply's result or an event's params
  std::optional<Error> error;  // a reply's protocol error
};

// Parses one message. Its values share one pooled allocation, released with
// the last value that came from it.
Result<IncomingMessage> parseMessage(std::string_view text);

// The id of a reply from its first bytes alone, which the browser writes as
// {"id":N,... before anything a page can shape; none for anything else.
std::optional<std::int64_t> replyIDFromHead(std::string_view head);

// A request as sent: params left out when empty, sessionId when empty.
std::string encodeRequest(std::int64_t id, std::string_view sessionID, std::string_view method,
                           boost::json::object params);

}  // namespace ovrin::devtools
