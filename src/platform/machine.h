#pragma once

#include <optional>
#include <string>

namespace ovrin::platform {

// This computer's host name; none when it cannot be read or is empty.
std::optional<std::string> hostName();

// The identifier the system gave this installation (/etc/machine-id),
// trimmed; none when it cannot be read or is empty. It identifies the
// computer: keep it on the computer.
std::optional<std::string> machineID();

}  // namespace ovrin::platform
