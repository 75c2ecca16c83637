/*
 * Turns YAML text into a settings record and back. ParseConfig() loads the text, starts from the
 * defaults and lets decode_fields() overwrite what the file sets, each key through the decoder for
 * its type. The decoders share the lenient parse_bool() and parse_int() and name the key in their
 * errors. Ranges and duplicate policies are not checked here; that is left to Config::Validate().
 * FormatConfig() writes text that ParseConfig() can read.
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
std::map<std::string, YAML::Node> by_lower_key(const YAML::Node& mapping) {
  // Being a sorted map, it makes decoding run in key order, not file order, so of two bad values
  // the one with the alphabetically first key is reported. Keys that are not scalars are dropped.
  std::map<std::string, YAML::Node> values;
  for (const auto& item : mapping) {
    if (item.first.IsScalar()) values[ascii_lower(item.first.Scalar())] = item.second;
  }
  return values;
}

// Quotes the text of a scalar that did not convert; a list or mapping has no single text to show,
// so only the expected kind is named.
Error field_error(std::string_view key, std::string_view what, const YAML::Node& node) {
  if (node.IsScalar()) return Error(fmt::format("{}: cannot parse {} as {}", key, quote(node.Scalar()), what));
  return Error(fmt::format("{}: expected {}", key, what));
}

// Matches these spellings exactly: "yes", "on" and "tRUE" are not booleans. Empty text is false,
// not an error.
std::optional<bool> parse_bool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "True", "TRUE"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "False", "FALSE", ""};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return std::nullopt;
}

// Whole numbers, with the 0x/0o/0b prefixes; fractions are cut toward zero
// and booleans count as 1 and 0, as lenient decoding does.
std::optional<std::int64_t> parse_int(std::string_view text) {
  if (text.empty()) return 0;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '-' || digits.front() == '+') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // A prefix counts only with something after it. "-0x1F" loses its sign, then "0x", and 1F in
  // base 16 gives -31. A bare leading zero does not mean octal: "010" is 10.
  if (digits.size() > 2 && digits[0] == '0') {
    char p = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[1])));
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10) digits.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec == std::errc() && end == digits.data() + digits.size()) return negative ? -value : value;
  // Reached when the text is not wholly an integer, and starts over from the full text: "2.9"
  // gives 2 and "1e3" gives 1000. The bound stays just under the 64-bit limit of about 9.22e18,
  // beyond which the cast would be undefined.
  double real = 0;
  auto [rend, rec] = std::from_chars(text.data(), text.data() + text.size(), real);
  if (rec == std::errc() && rend == text.data() + text.size() && std::isfinite(real) &&
      std::abs(real) < 9.2e18) {
    return static_cast<std::int64_t>(real);
  }
  // Empty text has already returned 0, so this serves words such as "true", which becomes 1.
  if (auto flag = parse_bool(text); flag && !text.empty()) return *flag ? 1 : 0;
  return std::nullopt;
}

Result<std::string> decode_text(std::string_view key, const YAML::Node& node) {
  if (!node.IsScalar()) return fail(field_error(key, "a text", node));
  return node.Scalar();
}

Result<bool> decode_bool(std::string_view key, const YAML::Node& node) {
  if (node.IsScalar()) {
    if (auto flag = parse_bool(node.Scalar())) return *flag;
    // Other numbers count by being nonzero, after the fraction is cut: "2" is true, but "0.5"
    // becomes 0 and is false.
    if (auto number = parse_int(node.Scalar())) return *number != 0;
  }
  return fail(field_error(key, "a boolean", node));
}

Result<std::int64_t> decode_int(std::string_view key, const YAML::Node& node) {
  if (node.IsScalar()) {
    if (auto number = parse_int(node.Scalar())) return *number;
  }
  return fail(field_error(key, "an integer", node));
}

Result<std::chrono::nanoseconds> decode_duration(std::string_view key, const YAML::Node& node) {
  if (!node.IsScalar()) return fail(field_error(key, "a duration", node));
  // Bare numbers are tried first and taken as nanoseconds, so "10" is 10 ns while "10s" fails
  // parse_int() and is read as duration text.
  if (auto nanoseconds = parse_int(node.Scalar())) return std::chrono::nanoseconds(*nanoseconds);
  return TRY_WRAP(parse_duration(node.Scalar()), key);
}

Result<std::vector<PolicyState>> decode_policies(const YAML::Node& node) {
  std::vector<PolicyState> policies;
  if (!node.IsSequence()) return fail(field_error("policies", "a list", node));
  for (size_t i = 0; i < node.size(); ++i) {
    const auto& item = node[i];
    auto key = fmt::format("policies[{}]", i);
    // A blank list item still becomes an entry, with an empty path and switched off, so later
    // entries keep their positions.
    if (item.IsNull()) {
      policies.emplace_back();
      continue;
    }
    if (!item.IsMap()) return fail(field_error(key, "a mapping", item));
    PolicyState policy;
    for (const auto& [name, value] : by_lower_key(item)) {
      if (value.IsNull()) continue;
      if (name == "path") policy.Path = TRY(decode_text(key + ".path", value));
      if (name == "enabled") policy.Enabled = TRY(decode_bool(key + ".enabled", value));
    }
    policies.push_back(std::move(policy));
  }
  return policies;
}

// The record from the file's mapping: a missing key keeps the default's
// value, which holds the empty value for every key without a built-in one.
Status decode_fields(const YAML::Node& root, Config& config) {
  for (const auto& [key, value] : by_lower_key(root)) {
    // A key with no value counts as missing. As the later spelling wins, a blank "timeout:" after
    // "Timeout: 5s" brings back the default.
    if (value.IsNull()) continue;
    if (key == "chrome_data_dir") config.ChromeDataDir = TRY(decode_text(key, value));
    else if (key == "cdp_url") config.CDPUrl = TRY(decode_text(key, value));
    else if (key == "cdp_token") config.CDPToken = TRY(decode_text(key, value));
    else if (key == "max_output") config.MaxOutput = TRY(decode_int(key, value));
    else if (key == "timeout") config.Timeout = TRY(decode_duration(key, value));
    else if (key == "max_workers") config.MaxWorkers = TRY(decode_int(key, value));
    else if (key == "setup_completed") config.SetupCompleted = TRY(decode_bool(key, value));
    else if (key == "policies") config.Policies = TRY(decode_policies(value));
    else if (key == "demo_mode") config.DemoMode = TRY(decode_bool(key, value));
  }
  return {};
}

// Takes over just the three settings that have built-in values; anything else set in defaults is
// left behind.
Config defaults_only(const Config& defaults) {
  Config config;
  config.ChromeDataDir = defaults.ChromeDataDir;
  config.Timeout = defaults.Timeout;
  config.MaxWorkers = defaults.MaxWorkers;
  return config;
}

}  // namespace

Result<Config> ParseConfig(std::string_view yaml, const Config& defaults, std::string_view source) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& e) {
    return fail(fmt::format("{}: {}", source, e.what()));
  }
  Config config = defaults_only(defaults);
  // Empty text, or text with only comments, loads as null and gives the plain defaults.
  if (root.IsNull()) return config;
  if (!root.IsMap()) return fail("parsing config: the file must hold a mapping of settings");
  // Node access can throw as well as the loader, so YAML exceptions are turned into errors here
  // too. On failure the half-filled config is discarded.
  try {
    TRY_WRAP(decode_fields(root, config), "parsing config");
  } catch (const YAML::Exception& e) {
    return fail(fmt::format("parsing config: {}", e.what()));
  }
  return config;
}

std::string FormatConfig(const Config& config) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "cdp_token" << YAML::Value << config.CDPToken;
  out << YAML::Key << "cdp_url" << YAML::Value << config.CDPUrl;
  out << YAML::Key << "chrome_data_dir" << YAML::Value << config.ChromeDataDir;
  out << YAML::Key << "demo_mode" << YAML::Value << config.DemoMode;
  out << YAML::Key << "max_output" << YAML::Value << config.MaxOutput;
  out << YAML::Key << "max_workers" << YAML::Value << config.MaxWorkers;
  out << YAML::Key << "policies" << YAML::Value;
  // Flow style applies to the next sequence and writes the empty list as [].
  if (config.Policies.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const auto& policy : config.Policies) {
    out << YAML::BeginMap << YAML::Key << "path" << YAML::Value << policy.Path << YAML::Key << "enabled"
        << YAML::Value << policy.Enabled << YAML::EndMap;
  }
  out << YAML::EndSeq;
  out << YAML::Key << "setup_completed" << YAML::Value << config.SetupCompleted;
  // Written as duration text, since a bare number would be read back as nanoseconds.
  out << YAML::Key << "timeout" << YAML::Value << format_duration(config.Timeout);
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

}  // namespace ovrin::config
