#pragma once

#include <string>

#include "tabwright/policy/request.h"

namespace ovrin::policy {

// The headers as an HTTP/1.1 header section, which header rules match
// against: names in byte order, one "Name: value\r\n" line per value, line
// breaks inside values turned into spaces and the value trimmed; names that
// are not valid header tokens are left out.
std::string serializeHeader(const HeaderMap& headers);

}  // namespace ovrin::policy
