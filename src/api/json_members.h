#pragma once

#include <string>
#include <string_view>

#include <boost/json/value_to.hpp>
#include <fmt/format.h>

#include "base/error.h"

namespace ovrin::api {

// Reads one member of a decoded object: an absent or null member leaves out
// as it was, a member of another type is an error. Members nobody reads are
// ignored.
template <class T>
Status readMember(const boost::json::object& object, std::string_view key, T& out) {
  const auto* found = object.if_contains(key);
  if (found == nullptr || found->is_null()) return {};
  auto converted = boost::json::try_value_to<T>(*found);
  if (!converted) return fail(fmt::format("member {}: {}", key, converted.error().message()));
  out = std::move(*converted);
  return {};
}

// Sets a string member unless the value is empty, as the service's optional
// members are written.
inline void putUnlessEmpty(boost::json::object& out, std::string_view key, std::string_view value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace ovrin::api
