#include "account-service/smtp_mailer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "account-service/code_mail.h"
#include "base/random.h"

namespace ovrin::account_service {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using RecipientList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTransferTimeoutSeconds = 30;

struct Upload {
  const Context& ctx;
  std::string_view rest;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(buffer, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Upload*>(user)->ctx.Done() ? 1 : 0;
}

// "<random@domain of from>": unique, and in the sender's own domain.
Result<std::string> newMessageID(std::string_view from) {
  const auto at = from.rfind('@');
  const auto domain = at == std::string_view::npos ? std::string_view("localhost") : from.substr(at + 1);
  return fmt::format("<{}@{}>", TRY(randomHex(16)), domain);
}

}  // namespace

Status SMTPMailer::SendCode(const Context& ctx, std::string_view email, std::string_view code) {
  const auto message = TRY(composeCodeMail({.from = settings_.from,
                                              .to = std::string(email),
                                              .code = std::string(code),
                                              .lifetime = settings_.codeLifetime,
                                              .date = std::chrono::system_clock::now(),
                                              .messageID = TRY(newMessageID(settings_.from))}));
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("smtp: cannot start a transfer");
  const auto sender = fmt::format("<{}>", settings_.from);
  const auto recipient = fmt::format("<{}>", email);
  RecipientList recipients(curl_slist_append(nullptr, recipient.c_str()), curl_slist_free_all);
  Upload upload{.ctx = ctx, .rest = message};
  char detail[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &upload);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  if (auto result = curl_easy_perform(c); result != CURLE_OK) {
    if (auto ended = ctx.Err(); ended && result == CURLE_ABORTED_BY_CALLBACK) return fail(*ended);
    return fail(fmt::format("smtp: {}{}{}", curl_easy_strerror(result), *detail != '\0' ? ": " : "", detail));
  }
  return {};
}

}  // namespace ovrin::account_service
