/*
 * Reads YAML settings text into a Config record and writes such a record back as YAML. parseConfig
 * loads the text, starts from a few built-in defaults and lets decodeFields overwrite the field of
 * each key it knows; the decode helpers accept several spellings of a value and name the key when
 * they fail. Keys match in any letter case, null values leave a field as it was, and unknown keys
 * are ignored. The first unreadable value ends the parse with an error, so no half-filled record
 * gets out. Ranges and duplicate policy paths are left to Config::Validate.
 */
#include "tabwright/config/config_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "base/duration.h"
#include "base/quote.h"
#include "base/text.h"

namespace ovrin::config {

namespace {

// The mapping's values by lower-cased key; a later spelling of a key wins.
std::map<std::string, YAML::Node> byLowerKey(const YAML::Node& mapping) {
  std::map<std::string, YAML::Node> values;
  for (const auto& item : mapping) {
    // A key that is itself a list or mapping has no text to compare, so it is skipped.
    if (item.first.IsScalar()) values[asciiLower(item.first.Scalar())] = item.second;
  }
  return values;
}

// Quotes the offending text when there is one; a list, mapping or null has none, so only the
// expected kind is named.
Error fieldError(std::string_view key, std::string_view what, const YAML::Node& node) {
  if (node.IsScalar()) return Error(fmt::format("{}: cannot parse {} as {}", key, quote(node.Scalar()), what));
  return Error(fmt::format("{}: expected {}", key, what));
}

// Only these exact spellings count: "tRuE" or "yes" gives no value. Empty text reads as false.
std::optional<bool> parseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "True", "TRUE"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "False", "FALSE", ""};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return std::nullopt;
}

// Whole numbers, with the 0x/0o/0b prefixes; fractions are cut toward zero
// and booleans count as 1 and 0, as lenient decoding does.
std::optional<std::int64_t> parseInt(std::string_view text) {
  // Empty text counts as zero, in line with parseBool reading it as false.
  if (text.empty()) return 0;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '-' || digits.front() == '+') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // A prefix counts only with digits after it: "0x1F" becomes "1F" in base 16, which is 31. A
  // plain leading zero does not mean octal, so "010" is 10.
  if (digits.size() > 2 && digits[0] == '0') {
    char p = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10) digits.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be used up; otherwise "2.9" would stop at the point and pass as 2 here
  // instead of reaching the fraction step.
  if (ec == std::errc() && end == digits.data() + digits.size()) return negative ? -value : value;
  double real = 0;
  auto [rend, rec] = std::from_chars(text.data(), text.data() + text.size(), real);
  // The bound keeps the value inside the 64-bit range, since converting a larger double to an
  // integer is undefined. "-2.9" gives -2 and "1e3" gives 1000, while "1e19" is refused.
  if (rec == std::errc() && rend == text.data() + text.size() && std::isfinite(real) &&
      std::abs(real) < 9.2e18) {
    return static_cast<std::int64_t>(real);
  }
  if (auto flag = parseBool(text); flag && !text.empty()) return *flag ? 1 : 0;
  return std::nullopt;
}

Result<std::string> decodeText(std::string_view key, const YAML::Node& node) {
  if (!node.IsScalar()) return fail(fieldError(key, "a text", node));
  return node.Scalar();
}

// The boolean spellings are tried first, then any number, where non-zero means true. "2" is true,
// but "0.5" is cut to 0 and so is false.
Result<bool> decodeBool(std::string_view key, const YAML::Node& node) {
  if (node.IsScalar()) {
    if (auto flag = parseBool(node.Scalar())) return *flag;
    if (auto number = parseInt(node.Scalar())) return *number != 0;
  }
  return fail(fieldError(key, "a boolean", node));
}

Result<std::int64_t> decodeInt(std::string_view key, const YAML::Node& node) {
  if (node.IsScalar()) {
    if (auto number = parseInt(node.Scalar())) return *number;
  }
  return fail(fieldError(key, "an integer", node));
}

// A bare number is a count of nanoseconds, so "10" means 10 ns and not 10 s. Text with a unit,
// such as "10s", fails parseInt and goes on to parseDuration.
Result<std::chrono::nanoseconds> decodeDuration(std::string_view key, const YAML::Node& node) {
  if (!node.IsScalar()) return fail(fieldError(key, "a duration", node));
  if (auto nanoseconds = parseInt(node.Scalar())) return std::chrono::nanoseconds(*nanoseconds);
  return TRY_WRAP(parseDuration(node.Scalar()), key);
}

Result<std::vector<PolicyState>> decodePolicies(const YAML::Node& node) {
  std::vector<PolicyState> policies;
  if (!node.IsSequence()) return fail(fieldError("policies", "a list", node));
  for (size_t i = 0; i < node.size(); ++i) {
    const auto& item = node[i];
    auto key = fmt::format("policies[{}]", i);
    if (item.IsNull()) {
      // A null item still takes its place in the list, with an empty path and switched off, so the
      // later entries keep their index.
      policies.emplace_back();
      continue;
    }
    if (!item.IsMap()) return fail(fieldError(key, "a mapping", item));
    PolicyState policy;
    for (const auto& [name, value] : byLowerKey(item)) {
      if (value.IsNull()) continue;
      if (name == "path") policy.path = TRY(decodeText(key + ".path", value));
      if (name == "enabled") policy.enabled = TRY(decodeBool(key + ".enabled", value));
    }
    policies.push_back(std::move(policy));
  }
  return policies;
}

// The record from the file's mapping: a missing key keeps the default's
// value, which holds the empty value for every key without a built-in one.
Status decodeFields(const YAML::Node& root, Config& config) {
  // The map is sorted, so with several bad values the error names the first key in alphabetical
  // order, not the first in the file.
  for (const auto& [key, value] : byLowerKey(root)) {
    if (value.IsNull()) continue;
    if (key == "chrome_data_dir") config.chromeDataDir = TRY(decodeText(key, value));
    else if (key == "cdp_url") config.cdpURL = TRY(decodeText(key, value));
    else if (key == "cdp_token") config.cdpToken = TRY(decodeText(key, value));
    else if (key == "max_output") config.maxOutput = TRY(decodeInt(key, value));
    else if (key == "timeout") config.timeout = TRY(decodeDuration(key, value));
    else if (key == "max_workers") config.maxWorkers = TRY(decodeInt(key, value));
    else if (key == "setup_completed") config.setupCompleted = TRY(decodeBool(key, value));
    else if (key == "policies") config.policies = TRY(decodePolicies(value));
    else if (key == "demo_mode") config.demoMode = TRY(decodeBool(key, value));
  }
  return {};
}

// Copies just the fields that have a built-in value. Whatever else the caller's defaults hold,
// such as policies or a cdpURL, does not carry over into the parsed record.
Config defaultsOnly(const Config& defaults) {
  Config config;
  config.chromeDataDir = defaults.chromeDataDir;
  config.timeout = defaults.timeout;
  config.maxWorkers = defaults.maxWorkers;
  return config;
}

}  // namespace

Result<Config> parseConfig(std::string_view yaml, const Config& defaults, std::string_view source) {
  YAML::Node root;
  // yaml-cpp reports syntax errors by throwing; they are turned into a Result here, with source in
  // front to tell where the text came from.
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& e) {
    return fail(fmt::format("{}: {}", source, e.what()));
  }
  Config config = defaultsOnly(defaults);
  // Text with no content loads as null and gives the defaults rather than an error.
  if (root.IsNull()) return config;
  if (!root.IsMap()) return fail("parsing config: the file must hold a mapping of settings");
  // Reading nodes can throw as well, so the decoding has its own guard beside the errors it
  // returns.
  try {
    TRY_WRAP(decodeFields(root, config), "parsing config");
  } catch (const YAML::Exception& e) {
    return fail(fmt::format("parsing config: {}", e.what()));
  }
  return config;
}

// Writes every field, under the same key names that decodeFields looks for, so a new setting has
// to be added in both places.
std::string formatConfig(const Config& config) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "cdp_token" << YAML::Value << config.cdpToken;
  out << YAML::Key << "cdp_url" << YAML::Value << config.cdpURL;
  out << YAML::Key << "chrome_data_dir" << YAML::Value << config.chromeDataDir;
  out << YAML::Key << "demo_mode" << YAML::Value << config.demoMode;
  out << YAML::Key << "max_output" << YAML::Value << config.maxOutput;
  out << YAML::Key << "max_workers" << YAML::Value << config.maxWorkers;
  out << YAML::Key << "policies" << YAML::Value;
  // Flow style applies to the next sequence only and writes the empty list as [] on the key's own
  // line.
  if (config.policies.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const auto& policy : config.policies) {
    out << YAML::BeginMap << YAML::Key << "path" << YAML::Value << policy.path << YAML::Key << "enabled"
        << YAML::Value << policy.enabled << YAML::EndMap;
  }
  out << YAML::EndSeq;
  out << YAML::Key << "setup_completed" << YAML::Value << config.setupCompleted;
  out << YAML::Key << "timeout" << YAML::Value << formatDuration(config.timeout);
  out << YAML::EndMap;
  // The emitter owns the text behind c_str(), so it is copied into a string before out goes away.
  return std::string(out.c_str()) + "\n";
}

}  // namespace ovrin::config
