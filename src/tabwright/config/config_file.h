#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "tabwright/config/config.h"

namespace ovrin::config {

// Reads the file's text. Keys match in any letter case, unknown keys are
// ignored, missing ones take the defaults (timeout, max_workers,
// chrome_data_dir) or the empty value, and values convert leniently (a
// boolean written as text, a timeout as duration text or bare nanoseconds).
// A text that is not YAML fails with the reader's message (with its line);
// values that do not convert fail with "parsing config: ...".
// source names the text in the reader's messages.
Result<Config> parseConfig(std::string_view yaml, const Config& defaults, std::string_view source);

// The file's text: all nine keys in ascending order.
std::string formatConfig(const Config& config);

}  // namespace ovrin::config
