/*
 * Turns the argument list into Options, or into a UsageRequest at the first help option or
 * mistake, and builds the usage text. Both parsing and usage walk kFlags, so a new boolean option
 * needs a member in Options and one row there.
 */
#include "app/command_line.h"

#include <fmt/format.h>

namespace ovrin::app {

namespace {

struct Flag {
  std::string_view name;
  // A pointer to member lets the parser set whichever option matched without a branch for each
  // name.
  bool Options::*field;
  std::string_view help;
};

constexpr Flag kFlags[] = {
    {"headless", &Options::headless, "Run without a window; the front end's address goes to ui.json in the data directory."},
    {"mcp", &Options::mcp, "Run as an MCP stdio bridge that forwards to the local Ovrin app (used by Claude Desktop)."},
    {"version", &Options::version, "Print the version and exit."},
};

}  // namespace

std::variant<Options, UsageRequest> parseCommandLine(const std::vector<std::string>& args) {
  Options options;
  for (const auto& arg : args) {
    if (arg == "--") break;
    // A lone "-" counts as an operand and ends the options, as does an empty argument.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view text = arg;
    // For "--mcp=false" this leaves "mcp=false", which splits at index 3 into the name "mcp" and
    // the value "false".
    text.remove_prefix(text.starts_with("--") ? 2 : 1);
    auto equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    if (name == "h" || name == "help") return UsageRequest{.message = {}, .exitStatus = 0};
    const Flag* flag = nullptr;
    for (const auto& candidate : kFlags) {
      if (candidate.name == name) flag = &candidate;
    }
    if (flag == nullptr) return UsageRequest{.message = fmt::format("flag provided but not defined: -{}", name)};
    bool value = true;
    if (equals != std::string_view::npos) {
      auto given = text.substr(equals + 1);
      if (given == "true" || given == "1") {
        value = true;
      } else if (given == "false" || given == "0") {
        value = false;
      } else {
        return UsageRequest{.message = fmt::format("invalid boolean value \"{}\" for -{}", given, name)};
      }
    }
    // The last mention wins: "-mcp -mcp=false" leaves mcp off.
    options.*(flag->field) = value;
  }
  return options;
}

std::string usageText(const std::string& program) {
  std::string text = fmt::format("Usage of {}:\n", program);
  for (const auto& flag : kFlags) text += fmt::format("  -{}\n    \t{}\n", flag.name, flag.help);
  text +=
      "\nEnvironment:\n"
      "  OVRIN_HOME        the data directory (default $XDG_DATA_HOME/Ovrin, ~/.local/share/Ovrin)\n"
      "  OVRIN_API         the account service's base URL\n"
      "  OVRIN_UPDATE_URL  the update manifest's URL\n"
      "  OVRIN_TOOL_PORT   the tool server's port on 127.0.0.1 (default 16767)\n";
  return text;
}

}  // namespace ovrin::app
