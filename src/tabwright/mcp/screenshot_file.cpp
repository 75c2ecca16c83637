/*
 * Decodes a base64 screenshot and writes it to a caller-chosen path once that path has passed a
 * chain of checks. writeScreenshot decodes first, then asks screenshotTarget for the resolved
 * path, and writes there. A failure at any of these steps comes back inside the returned
 * ScreenshotFile, next to the path as it was given.
 */
#include "tabwright/mcp/screenshot_file.h"

#include <fstream>

#include <fmt/format.h>

#include "base/text.h"
#include "devtools/base64.h"
#include "platform/files.h"
#include "tabwright/browser/own_surface.h"

namespace ovrin::mcp {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJPEGMarker = "\xFF\xD8\xFF";

Result<bool> startsAsJPEG(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the file there cannot be read");
  char head[kJPEGMarker.size()] = {};
  in.read(head, sizeof head);
  // A file shorter than the marker, an empty one included, counts as not a JPEG rather than as a
  // read failure.
  return in.gcount() == static_cast<std::streamsize>(sizeof head) && std::string_view(head, sizeof head) == kJPEGMarker;
}

// Where the screenshot may go: the path with its links resolved, or why not.
Result<fs::path> screenshotTarget(const std::string& given, const fs::path& dataDir) {
  // The system would end the name at a NUL, past the checks below.
  if (given.find('\0') != std::string::npos) return fail("the path holds a NUL character");
  const fs::path path(given);
  if (!path.is_absolute()) return fail("the path must be absolute");
  // Lowercased before comparing, so "Shot.JPG" passes as well.
  const auto extension = asciiLower(path.extension().string());
  if (extension != ".jpg" && extension != ".jpeg") return fail("the file name must end in .jpg or .jpeg");
  std::error_code ec;
  // The weak form resolves the part of the path that exists and accepts a missing tail, since the
  // screenshot file is usually not there yet.
  auto target = fs::weakly_canonical(path, ec);
  if (ec) return fail(ec.message());
  if (browser::OwnSurface({}, dataDir).HoldsFile(path)) return fail("that is inside Ovrin's data directory");
  if (!fs::exists(target, ec)) return target;
  if (!fs::is_regular_file(target, ec)) return fail("something other than a file is there");
  if (!TRY(startsAsJPEG(target))) return fail("a file that is not a JPEG is there");
  return target;
}

}  // namespace

ScreenshotFile writeScreenshot(const std::string& path, std::string_view base64, const fs::path& dataDir) {
  auto refused = [&](Error why) {
    return ScreenshotFile{path, Error::Wrap(fmt::format("writing screenshot to {}", path), std::move(why))};
  };
  // Decoding comes before the path checks, so a bad payload is reported as "decoding screenshot"
  // and the file system is not touched.
  auto bytes = devtools::base64Decode(base64);
  if (!bytes) return {path, Error::Wrap("decoding screenshot", std::move(bytes).error())};
  auto target = screenshotTarget(path, dataDir);
  if (!target) return refused(std::move(target).error());
  // Writes to the resolved path that the JPEG check looked at, not to the path as given.
  auto written = platform::writeFileAtomic(*target, *bytes, fs::perms::owner_read | fs::perms::owner_write);
  if (!written) return refused(std::move(written).error());
  return {path, std::nullopt};
}

}  // namespace ovrin::mcp
