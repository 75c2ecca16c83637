/*
 * Keeps the tool server's token in auth.json in the data directory. readAuthToken only reads it,
 * while readOrCreateAuth replaces a token it cannot use and returns one that is already on disk.
 */
#include "app/auth_file.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/log.h"
#include "base/random.h"
#include "platform/files.h"

namespace ovrin::app {

namespace fs = std::filesystem;

namespace {

// In bytes before encoding: 32 bytes make 64 hex digits.
constexpr std::size_t kTokenBytes = 32;

}  // namespace

// An object without a string token gives an empty string, not an error, so callers must check for
// empty as well as for failure.
Result<std::string> readAuthToken(const fs::path& dataDir) {
  const auto file = dataDir / "auth.json";
  std::error_code unexamined;  // a failure other than absence shows in the read below
  if (fs::status(file, unexamined).type() == fs::file_type::not_found) {
    return fail(fmt::format("auth.json not found in {}: open Ovrin once so it writes its token there, then restart "
                            "the agent client",
                            dataDir.string()));
  }
  auto content = TRY_WRAP(platform::readFile(file), "reading auth.json");
  boost::system::error_code ec;
  auto parsed = boost::json::parse(content, ec);
  if (ec || !parsed.is_object()) return fail(fmt::format("decoding {}: not a JSON object", file.string()));
  const auto* token = parsed.as_object().if_contains("token");
  return token != nullptr && token->is_string() ? std::string(token->get_string()) : std::string();
}

Result<std::string> generateToken() { return randomHex(kTokenBytes); }

Status writeAuthFile(const fs::path& file, const std::string& token) {
  auto text = TRY(writeJSON(boost::json::object{{"token", token}}, JSONStyle::Compact));
  // Only the owner may read or write the file, as it holds the token in plain text.
  return platform::writeFileAtomic(file, text, fs::perms::owner_read | fs::perms::owner_write);
}

Result<std::string> readOrCreateAuth(const fs::path& dataDir) {
  auto file = dataDir / "auth.json";
  std::error_code unexamined;  // as in readAuthToken
  // Asked before writing, because afterwards the file is there in either case.
  const bool existed = fs::status(file, unexamined).type() != fs::file_type::not_found;
  auto current = readAuthToken(dataDir);
  if (current && !current->empty()) return *current;
  // Reached for an absent file, an empty token and any read or decoding error alike. If the write
  // fails, the new token is not returned.
  auto token = TRY(generateToken());
  TRY(writeAuthFile(file, token));
  // Agent clients set up with the old token are refused from now on: say why.
  if (existed) {
    logf("replaced {} with a new token: {}", file.string(), current ? "it held no token" : current.error().Message());
  }
  return token;
}

}  // namespace ovrin::app
