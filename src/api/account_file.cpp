/*
 * Keeps the device token in a small JSON file. Load checks existence, size, syntax and shape in
 * that order before it reads the member, and its own errors name the path. Save builds the whole
 * text first and then hands it to an atomic write, so an encoding failure leaves the old file
 * untouched.
 */
#include "api/account_file.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "api/json_members.h"
#include "base/json_writer.h"
#include "platform/files.h"

namespace ovrin::api {

namespace fs = std::filesystem;

namespace {

// Far more than a token needs; a larger file is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

}  // namespace

Result<AccountConfig> AccountConfig::Load(const fs::path& path) {
  std::error_code ec;
  // If the check itself fails, ec is set and control goes on to readFile, which has to report the
  // trouble.
  if (!fs::exists(path, ec) && !ec) return AccountConfig{};
  // Checked before reading, so an oversized file is not pulled into memory.
  if (auto size = fs::file_size(path, ec); !ec && size > kMaxFileBytes) {
    return fail(fmt::format("reading {}: larger than {} bytes", path.string(), kMaxFileBytes));
  }
  auto text = TRY(platform::readFile(path));
  boost::system::error_code parseError;
  auto value = boost::json::parse(text, parseError);
  if (parseError) return fail(fmt::format("decoding {}: {}", path.string(), parseError.message()));
  if (!value.is_object()) return fail(fmt::format("decoding {}: not a JSON object", path.string()));
  AccountConfig config;
  TRY_WRAP(readMember(value.get_object(), "deviceToken", config.deviceToken), fmt::format("decoding {}", path.string()));
  return config;
}

Status AccountConfig::Save(const fs::path& path) const {
  boost::json::object out;
  putUnlessEmpty(out, "deviceToken", deviceToken);
  auto text = TRY(writeJSON(out, JSONStyle::Indented));
  return platform::writeFileAtomic(path, text, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace ovrin::api
