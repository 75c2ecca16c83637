/*
 * Reads the program's arguments into ServiceOptions, driven by the table kOptions, whose rows pair
 * an option's name and help with the function that checks and stores its value. parseCommandLine
 * goes left to right, stops at the first mistake, and tests the rules between options once all are
 * read. usageText prints the same table, so a new row is both accepted and documented. The readers
 * return an Outcome, in which a value means failure and nullopt success.
 */
#include "account-service/command_line.h"

#include <charconv>
#include <optional>

#include <boost/url/grammar/parse.hpp>
#include <boost/url/rfc/ipv4_address_rule.hpp>
#include <boost/url/rfc/ipv6_address_rule.hpp>
#include <fmt/format.h>

#include "account-service/email_address.h"
#include "base/text.h"
#include "platform/files.h"

namespace ovrin::account_service {
namespace {

using Outcome = std::optional<std::string>;  // a mistake's message, or none

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "600" is read, while "600s", "+5", an empty text and a
  // value too large for 64 bits give none. A minus sign is accepted, so callers check the range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Host names such as localhost do not pass; nothing is looked up.
bool numericAddress(std::string_view host) {
  return boost::urls::grammar::parse(host, boost::urls::ipv4_address_rule).has_value() ||
         boost::urls::grammar::parse(host, boost::urls::ipv6_address_rule).has_value();
}

Outcome readListen(std::string_view value, ServiceOptions& options) {
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8787"
  // splits into "[::1]" and "8787", and the brackets then come off.
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos) return "--listen: expected ADDR:PORT";
  auto host = value.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port = wholeNumber(value.substr(colon + 1));
  if (!numericAddress(host)) return "--listen: ADDR must be a numeric IPv4 or IPv6 address";
  if (!port || *port < 0 || *port > 65535) return "--listen: PORT must be a number from 0 to 65535";
  // Stored only after both parts have passed, so a mistake leaves the options as they were. The
  // range check above makes the cast lossless.
  options.listenHost = std::string(host);
  options.listenPort = static_cast<std::uint16_t>(*port);
  return std::nullopt;
}

Outcome readSMTPURL(std::string_view value, ServiceOptions& options) {
  // URL schemes ignore case, so the lowered copy serves the comparison alone. The URL is stored as
  // given, because a password in it may depend on case.
  const auto lowered = asciiLower(value);
  if (!lowered.starts_with("smtp://") && !lowered.starts_with("smtps://")) {
    return "--smtp-url: must start with smtp:// or smtps://";
  }
  options.smtpURL = std::string(value);
  return std::nullopt;
}

// The URL, password included, from a file only its owner reads, so that it
// is not on a command line every user of the machine can see.
Outcome readSMTPURLFile(std::string_view value, ServiceOptions& options) {
  auto content = platform::readFile(std::string(value));
  if (!content) return fmt::format("--smtp-url-file: {}", content.error().Message());
  // Trimming comes before the line break test, or a file ending in a newline would be refused.
  const auto url = trim(*content);
  if (url.find_first_of("\r\n") != std::string_view::npos) return "--smtp-url-file: the file must hold one line";
  // The message is replaced because readSMTPURL's own names the other option. Both options fill
  // the same field, so the later one on the command line wins.
  if (readSMTPURL(url, options)) return "--smtp-url-file: the URL must start with smtp:// or smtps://";
  return std::nullopt;
}

Outcome readMailFrom(std::string_view value, ServiceOptions& options) {
  auto address = normalizeEmail(value);
  if (!address) return "--mail-from: not an e-mail address";
  // The normalized address is kept, not the text as typed.
  options.mailFrom = std::move(*address);
  return std::nullopt;
}

Outcome readCodeLifetime(std::string_view value, ServiceOptions& options) {
  const auto seconds = wholeNumber(value);
  // Accepts 1 to 2147483647 seconds.
  if (!seconds || *seconds < 1 || *seconds > INT32_MAX) return "--code-lifetime: must be a positive number of seconds";
  options.codeLifetime = std::chrono::seconds(*seconds);
  return std::nullopt;
}

Outcome readDb(std::string_view value, ServiceOptions& options) {
  // An empty path has to be caught here, since checkCombination takes it to mean that the option
  // was not given.
  if (value.empty()) return "--db: empty";
  options.db = std::string(value);
  return std::nullopt;
}

struct Option {
  std::string_view name;
  std::string_view value;  // what the value is, in the usage
  std::string_view help;
  // Returns the mistake's message, or nullopt once the value is stored.
  Outcome (*read)(std::string_view value, ServiceOptions& options);
};

constexpr Option kOptions[] = {
    {"--listen", "ADDR:PORT", "where to listen (default 127.0.0.1:8787; port 0 picks a free one)", readListen},
    {"--db", "FILE", "the SQLite database, created when missing (required)", readDb},
    {"--smtp-url", "URL",
     "an SMTP server, smtp:// (STARTTLS when offered) or smtps://, credentials as\n"
     "user:password@, through which sign-in codes are mailed; without it each code\n"
     "is printed on standard output as \"sign-in code for EMAIL: NNNNNN\"",
     readSMTPURL},
    {"--smtp-url-file", "FILE", "the same URL read from FILE, to keep its password off the command line",
     readSMTPURLFile},
    {"--mail-from", "ADDR", "the sender of those mails (required with --smtp-url)", readMailFrom},
    {"--code-lifetime", "SECONDS", "how long a sign-in code stays valid (default 600)", readCodeLifetime},
};

// "  --name VALUE   help", continuation lines indented to the help's column.
std::string usageLine(std::string_view syntax, std::string_view help) {
  // Two spaces and a syntax padded to 26 make 28. The longest syntax now, "--code-lifetime
  // SECONDS", takes 23; one of 26 or more would run into its help.
  constexpr std::size_t kHelpColumn = 28;
  std::string indented(help);
  // The search resumes after the newline just handled; the inserted spaces hold none, so the loop
  // ends.
  for (auto at = indented.find('\n'); at != std::string::npos; at = indented.find('\n', at + 1)) {
    indented.insert(at + 1, kHelpColumn, ' ');
  }
  return fmt::format("  {:<{}}{}\n", syntax, kHelpColumn - 2, indented);
}

const Option* findOption(std::string_view name) {
  for (const auto& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Runs after the whole line is read, because options may come in any order. A server and a sender
// are needed together or not at all.
Outcome checkCombination(const ServiceOptions& options) {
  if (options.db.empty()) return "--db is required";
  if (!options.smtpURL.empty() && options.mailFrom.empty()) return "--smtp-url needs --mail-from";
  if (options.smtpURL.empty() && !options.mailFrom.empty()) return "--mail-from needs --smtp-url";
  return std::nullopt;
}

}  // namespace

std::variant<ServiceOptions, UsageRequest, VersionRequest> parseCommandLine(const std::vector<std::string>& args) {
  ServiceOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help and version answer as soon as they are reached, even without --db, but a mistake
    // further left is reported first.
    if (arg == "-h" || arg == "--help") return UsageRequest{.message = {}, .exitStatus = 0};
    if (arg == "--version") return VersionRequest{};
    const auto equals = arg.find('=');
    // Without an equals sign this is the whole argument. Only the first one splits, so a value may
    // contain more: "--db=a=b" gives the file "a=b".
    const auto name = arg.substr(0, equals);
    const Option* option = findOption(name);
    if (option == nullptr) {
      return UsageRequest{.message = arg.starts_with('-') ? fmt::format("unknown option {}", name)
                                                          : fmt::format("unexpected argument {}", arg)};
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, and the increment keeps the loop from
      // reading it again as an option.
      value = args[++i];
    } else {
      return UsageRequest{.message = fmt::format("{} needs a value", name)};
    }
    if (auto mistake = option->read(value, options)) return UsageRequest{.message = std::move(*mistake)};
  }
  if (auto mistake = checkCombination(options)) return UsageRequest{.message = std::move(*mistake)};
  return options;
}

std::string usageText(std::string_view program) {
  std::string text = fmt::format(
      "Usage: {} --db FILE [options]\n\n"
      "Serves Ovrin's accounts over HTTP under /api/v1: sign-in codes, devices and\n"
      "activity logs, kept in one SQLite file.\n\nOptions:\n",
      program);
  for (const auto& option : kOptions) text += usageLine(fmt::format("{} {}", option.name, option.value), option.help);
  text += usageLine("--version", "print the version and exit");
  text += usageLine("-h, --help", "print this help");
  return text;
}

}  // namespace ovrin::account_service
