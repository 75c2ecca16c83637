/*
 * Composes one sign-in mail as text; sending it is left to others. The values that land in header
 * fields are checked for line breaks first, then a fixed template is filled with them, the date
 * and the lifetime in words.
 */
#include "account-service/code_mail.h"

#include <ctime>
#include <string_view>

#include <fmt/format.h>

namespace ovrin::account_service {
namespace {

// A lone CR or LF counts, not just the pair.
bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// RFC 5322's date in UTC, with English names whatever the locale.
std::string mailDate(std::chrono::system_clock::time_point when) {
  // Indexed by tm_wday, where Sunday is 0, and by tm_mon, where January is 0, so the order of both
  // tables matters.
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // Fills the caller's own struct, so threads share no buffer. UTC is what the fixed +0000 below
  // states.
  gmtime_r(&seconds, &utc);
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} +0000", kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                     utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::string lifetimeText(std::chrono::seconds lifetime) {
  const auto count = lifetime.count();
  // Whole minutes are given as minutes, anything else as seconds: 600 reads "10 minutes", 60 "1
  // minute" and 90 "90 seconds".
  if (count % 60 == 0) return fmt::format("{} minute{}", count / 60, count == 60 ? "" : "s");
  return fmt::format("{} second{}", count, count == 1 ? "" : "s");
}

}  // namespace

Result<std::string> composeCodeMail(const CodeMail& mail) {
  if (hasLineBreak(mail.from) || hasLineBreak(mail.to) || hasLineBreak(mail.messageID)) {
    return fail("code mail: an address with a line break");
  }
  // The bare CRLF ends the header. The wording must stay ASCII for the 7bit encoding declared. The
  // message id brings its own angle brackets, while the addresses get theirs here.
  return fmt::format(
      "From: <{from}>\r\n"
      "To: <{to}>\r\n"
      "Subject: Your Ovrin sign-in code\r\n"
      "Date: {date}\r\n"
      "Message-ID: {id}\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 7bit\r\n"
      "Auto-Submitted: auto-generated\r\n"
      "\r\n"
      "Your Ovrin sign-in code is {code}.\r\n"
      "\r\n"
      "It is valid for {lifetime} and works once. If you did not ask to sign in,\r\n"
      "ignore this mail.\r\n",
      fmt::arg("from", mail.from), fmt::arg("to", mail.to), fmt::arg("code", mail.code),
      fmt::arg("date", mailDate(mail.date)), fmt::arg("id", mail.messageID),
      fmt::arg("lifetime", lifetimeText(mail.lifetime)));
}

}  // namespace ovrin::account_service
