/*
 * Works out the browser's WebSocket URL, either from the port file in its data directory or from
 * text the caller supplies. The file's content is checked strictly, while supplied text may be a
 * port, a host with port or a URL, and is completed step by step.
 */
#include "tabwright/browser/endpoint.h"

#include <cctype>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"

#include "platform/files.h"

namespace ovrin::browser {

namespace {

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Like ^\w+://
bool hasScheme(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isWordChar(text[i])) ++i;
  return i > 0 && text.substr(i).starts_with("://");
}

}  // namespace

Result<std::string> discoverWSURLFromDir(const std::filesystem::path& dir) {
  auto content = platform::readFile(dir / "DevToolsActivePort");
  if (!content) return fail(Error::WithCause("could not find Chrome data directory", std::move(content).error()));
  return parseDevToolsActivePort(*content);
}

Result<std::string> parseDevToolsActivePort(std::string_view content) {
  std::string_view text = trim(content);
  auto newline = text.find('\n');
  if (newline == std::string_view::npos) return fail("unexpected DevToolsActivePort format");
  auto port = trim(text.substr(0, newline));
  auto path = trim(text.substr(newline + 1));
  // Anything but a port would put its own host into the URL ("1@host").
  if (!allDigits(port) || port.size() > 5 || !path.starts_with('/')) {
    return fail("unexpected DevToolsActivePort format");
  }
  return "ws://127.0.0.1:" + std::string(port) + std::string(path);
}

Result<std::string> normalizeURL(std::string_view input) {
  std::string text(trim(input.empty() ? std::string_view("9222") : input));
  std::string_view port = std::string_view(text).starts_with(':') ? std::string_view(text).substr(1) : text;
  if (allDigits(port)) text = "127.0.0.1:" + std::string(port);
  // Must come before parsing, since "localhost:9222" would otherwise be read as a URL whose scheme
  // is "localhost".
  if (!hasScheme(text)) text = "ws://" + text;
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return fail(fmt::format("parse {}: {}", quote(text), parsed.error().message()));
  // The parse result is a read-only view into text; changing the scheme needs a copy that owns its
  // characters.
  boost::urls::url url = *parsed;
  if (url.scheme() == "http") url.set_scheme("ws");
  else if (url.scheme() == "https") url.set_scheme("wss");
  return std::string(url.buffer());
}

}  // namespace ovrin::browser
