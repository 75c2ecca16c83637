// The pure parts of the account service: address, timestamp and code rules,
// the code mail, the command line.

#include <chrono>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account-service/code_mail.h"
#include "account-service/command_line.h"
#include "account-service/email_address.h"
#include "account-service/rfc3339.h"
#include "account-service/sign_in_codes.h"
#include "platform/files.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace ovrin::account_service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(EmailAddress, NormalizedOrRefused) {
  struct Case {
    std::string given;
    std::string kept;  // empty: refused
  };
  const Case cases[] = {
      {"Ann.Lee+ovrin@Example.COM", "ann.lee+ovrin@example.com"},
      {"ÄNN@bücher.example", "Änn@bücher.example"},  // only ASCII letters are lowered
      {std::string(242, 'a') + "@example.com", std::string(242, 'a') + "@example.com"},
      {std::string(243, 'a') + "@example.com", ""},
      {"", ""},
      {"ann", ""},
      {"@example.com", ""},
      {"ann@", ""},
      {"ann@b@example.com", ""},
      {"ann lee@example.com", ""},
      {"ann@example.com\r\nBcc: x@y.z", ""},
      {"ann@example.com\n", ""},
      {"Ann <ann@example.com>", ""},
      {"a@b.c,d@e.f", ""},
      {"\"ann\"@example.com", ""},
  };
  for (const auto& c : cases) {
    auto kept = normalizeEmail(c.given);
    EXPECT_EQ(kept.value_or(""), c.kept) << c.given;
  }
}

TEST(RFC3339, ReadsTheInstantWhateverTheOffsetAndPrecision) {
  struct Case {
    std::string text;
    Timestamp time;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"2024-05-01T12:00:00Z", {1714564800, 0}},
      {"2024-05-01T14:00:00+02:00", {1714564800, 0}},
      {"2024-05-01T06:30:00-05:30", {1714564800, 0}},
      {"2024-05-01T12:00:00.5Z", {1714564800, 500'000'000}},
      {"2024-05-01T12:00:00.000000001Z", {1714564800, 1}},
      {"2024-02-29T00:00:00Z", {1709164800, 0}},
      {"1969-12-31T23:59:59.25Z", {-1, 250'000'000}},
  };
  for (const auto& c : cases) {
    auto time = parseRFC3339(c.text);
    ASSERT_TRUE(time) << c.text;
    EXPECT_EQ(*time, c.time) << c.text;
  }
}

TEST(RFC3339, RefusesAnythingElse) {
  for (const char* text :
       {"", "2024-05-01", "2024-05-01T12:00:00", "2024-05-01 12:00:00Z", "2024-05-01T12:00Z", "2024-5-01T12:00:00Z",
        "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00.1234567891Z", "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z",
        "2024-05-01T12:00:60Z", "2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z",
        "2024-05-01T12:00:00+2:00", "2024-05-01T12:00:00+24:00", "2024-05-01T12:00:00Zjunk", "2024-05-01T12:00:00z"}) {
    EXPECT_FALSE(parseRFC3339(text)) << text;
  }
}

TEST(SignInCodes, SixDigitsWithEveryLeadingDigit) {
  std::set<char> leading;
  for (int i = 0; i < 1000; ++i) {
    auto code = newSignInCode();
    ASSERT_TRUE(code) << code.error().Message();
    ASSERT_THAT(*code, ::testing::MatchesRegex("[0-9]{6}"));
    leading.insert(code->front());
  }
  // A missing 0 would show codes that lost their leading zeros.
  EXPECT_EQ(leading.size(), 10u);
}

TEST(SignInCodes, SealedCodeMatchesOnlyItselfAndNeverTwiceTheSame) {
  auto once = sealCode("123456");
  auto twice = sealCode("123456");
  ASSERT_TRUE(once && twice);
  EXPECT_TRUE(codeMatches(*once, "123456"));
  EXPECT_FALSE(codeMatches(*once, "123457"));
  EXPECT_FALSE(codeMatches(*once, ""));
  // Salted: equal codes are kept differently.
  EXPECT_NE(once->digest, twice->digest);
  EXPECT_THAT(once->salt + once->digest, ::testing::Not(HasSubstr("123456")));
}

TEST(CodeMail, HeadersAndBodyAsSMTPSendsThem) {
  auto mail = composeCodeMail({.from = "accounts@ovrin.example",
                                 .to = "ann@example.com",
                                 .code = "012345",
                                 .lifetime = 600s,
                                 .date = std::chrono::system_clock::time_point(1714564800s),
                                 .messageID = "<abc@ovrin.example>"});
  ASSERT_TRUE(mail) << mail.error().Message();
  const auto head = mail->substr(0, mail->find("\r\n\r\n") + 2);
  EXPECT_EQ(head,
            "From: <accounts@ovrin.example>\r\n"
            "To: <ann@example.com>\r\n"
            "Subject: Your Ovrin sign-in code\r\n"
            "Date: Wed, 01 May 2024 12:00:00 +0000\r\n"
            "Message-ID: <abc@ovrin.example>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "Auto-Submitted: auto-generated\r\n");
  EXPECT_THAT(*mail, HasSubstr("Your Ovrin sign-in code is 012345.\r\n"));
  EXPECT_THAT(*mail, HasSubstr("valid for 10 minutes"));
  // No bare line feed anywhere.
  for (std::size_t at = mail->find('\n'); at != std::string::npos; at = mail->find('\n', at + 1)) {
    ASSERT_EQ((*mail)[at - 1], '\r') << at;
  }
}

TEST(CodeMail, RefusesLineBreaksThatWouldAddHeaderFields) {
  const CodeMail good{
      .from = "a@b.c", .to = "d@e.f", .code = "123456", .lifetime = 60s, .date = {}, .messageID = "<x@b.c>"};
  for (auto broken : {&CodeMail::from, &CodeMail::to, &CodeMail::messageID}) {
    for (const char* injected : {"\r\nBcc: evil@x.y", "\nBcc: evil@x.y", "\r"}) {
      CodeMail mail = good;
      mail.*broken += injected;
      EXPECT_FALSE(composeCodeMail(mail)) << injected;
    }
  }
}

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  auto parsed = parseCommandLine({"--db", "a.sqlite", "--listen=[::1]:0", "--smtp-url", "smtps://mail.example:465",
                                    "--mail-from=Accounts@Ovrin.example", "--code-lifetime", "30"});
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(parsed)) << std::get<UsageRequest>(parsed).message;
  const auto& options = std::get<ServiceOptions>(parsed);
  EXPECT_EQ(options.db, "a.sqlite");
  EXPECT_EQ(options.listenHost, "::1");
  EXPECT_EQ(options.listenPort, 0);
  EXPECT_EQ(options.smtpURL, "smtps://mail.example:465");
  EXPECT_EQ(options.mailFrom, "accounts@ovrin.example");
  EXPECT_EQ(options.codeLifetime, 30s);

  // From a file: the line as written, without the newline after it.
  auto dir = test::TempDir::Create("smtp-url").value();
  const auto urlFile = (dir.Path() / "smtp-url").string();
  ASSERT_TRUE(platform::writeFileAtomic(urlFile, "smtps://user:secret@mail.example:465\n", fs::perms(0600)));
  auto fromFile = parseCommandLine({"--db", "a", "--smtp-url-file", urlFile, "--mail-from", "a@b.c"});
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(fromFile)) << std::get<UsageRequest>(fromFile).message;
  EXPECT_EQ(std::get<ServiceOptions>(fromFile).smtpURL, "smtps://user:secret@mail.example:465");
  const auto notSMTP = (dir.Path() / "not-smtp").string();
  const auto twoLines = (dir.Path() / "two-lines").string();
  ASSERT_TRUE(platform::writeFileAtomic(notSMTP, "http://user:secret@mail.example\n", fs::perms(0600)));
  ASSERT_TRUE(platform::writeFileAtomic(twoLines, "smtp://user:secret@a.example\nsmtp://b\n", fs::perms(0600)));
  for (const auto& path : {notSMTP, twoLines, (dir.Path() / "missing").string()}) {
    auto mistake = parseCommandLine({"--db", "a", "--smtp-url-file", path, "--mail-from", "a@b.c"});
    ASSERT_TRUE(std::holds_alternative<UsageRequest>(mistake)) << path;
    EXPECT_THAT(std::get<UsageRequest>(mistake).message, HasSubstr("--smtp-url-file: "));
    EXPECT_THAT(std::get<UsageRequest>(mistake).message, Not(HasSubstr("secret")));
  }

  auto defaults = parseCommandLine({"--db", "a.sqlite"});
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(defaults));
  EXPECT_EQ(std::get<ServiceOptions>(defaults).listenHost, "127.0.0.1");
  EXPECT_EQ(std::get<ServiceOptions>(defaults).listenPort, 8787);
  EXPECT_EQ(std::get<ServiceOptions>(defaults).codeLifetime, 600s);
}

TEST(CommandLine, MistakesAskForTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "--db is required"},
      {{"--db"}, "--db needs a value"},
      {{"--db="}, "--db: empty"},
      {{"--db", "a", "extra"}, "unexpected argument extra"},
      {{"--db", "a", "--port", "1"}, "unknown option --port"},
      {{"--db", "a", "--listen", "8787"}, "--listen: expected ADDR:PORT"},
      {{"--db", "a", "--listen", "localhost:8787"}, "numeric"},
      {{"--db", "a", "--listen", "127.0.0.1:65536"}, "PORT"},
      {{"--db", "a", "--listen", "127.0.0.1:-1"}, "PORT"},
      {{"--db", "a", "--code-lifetime", "0"}, "--code-lifetime"},
      {{"--db", "a", "--code-lifetime", "10m"}, "--code-lifetime"},
      {{"--db", "a", "--smtp-url", "http://mail.example"}, "smtp://"},
      {{"--db", "a", "--smtp-url", "smtp://mail.example"}, "--smtp-url needs --mail-from"},
      {{"--db", "a", "--mail-from", "a@b.c"}, "--mail-from needs --smtp-url"},
      {{"--db", "a", "--smtp-url", "smtp://m", "--mail-from", "a@b.c\r\nBcc: x@y.z"}, "--mail-from"},
  };
  for (const auto& c : cases) {
    auto parsed = parseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageRequest>(parsed)) << c.message;
    EXPECT_THAT(std::get<UsageRequest>(parsed).message, HasSubstr(c.message));
    EXPECT_EQ(std::get<UsageRequest>(parsed).exitStatus, 2);
  }
  auto help = parseCommandLine({"--db", "a", "-h"});
  ASSERT_TRUE(std::holds_alternative<UsageRequest>(help));
  EXPECT_EQ(std::get<UsageRequest>(help).exitStatus, 0);
  // Asked for alone, the version needs no database.
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(parseCommandLine({"--version"})));
  for (const char* option :
       {"--listen", "--db", "--smtp-url", "--smtp-url-file", "--mail-from", "--code-lifetime", "--version", "--help"}) {
    EXPECT_THAT(usageText("ovrin-account-service"), HasSubstr(option));
  }
}

}  // namespace
}  // namespace ovrin::account_service
