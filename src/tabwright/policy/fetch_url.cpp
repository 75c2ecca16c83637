#include "tabwright/policy/fetch_url.h"

#include <memory>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

namespace ovrin::policy {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// What the transfer callbacks collect.
struct Transfer {
  const Context& ctx;
  std::string body = {};
  std::string statusLine = {};  // of the last response, after any redirects
  bool tooLarge = false;
};

size_t onBody(char* data, size_t, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->body.size() + size > kFetchSizeLimit) {
    transfer->tooLarge = true;
    return 0;  // stops the transfer
  }
  transfer->body.append(data, size);
  return size;
}

size_t onHeader(char* data, size_t, size_t size, void* user) {
  std::string_view line(data, size);
  if (line.starts_with("HTTP/")) static_cast<Transfer*>(user)->statusLine = line;
  return size;
}

// Called often during the transfer and about once a second while it
// stalls, so an ended context stops it promptly.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx.done() ? 1 : 0;
}

// "404 Not Found" from "HTTP/1.1 404 Not Found\r\n".
std::string statusText(std::string_view statusLine) {
  auto end = statusLine.find_last_not_of("\r\n");
  statusLine = statusLine.substr(0, end == std::string_view::npos ? 0 : end + 1);
  auto space = statusLine.find(' ');
  if (space == std::string_view::npos) return std::string(statusLine);
  auto start = statusLine.find_first_not_of(' ', space);
  return start == std::string_view::npos ? std::string() : std::string(statusLine.substr(start));
}

void configure(CURL* curl, const std::string& url, Transfer& transfer, char* errorBuffer) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // A redirect must not turn the fetch into a read of a local file or another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // HTTP/1.1 status lines carry the reason phrase that errors report.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kFetchTimeLimit).count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
}

Error transferError(CURLcode code, const Transfer& transfer, const char* errorBuffer) {
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    if (auto ended = transfer.ctx.err()) return *ended;
  }
  if (transfer.tooLarge) return Error(fmt::format("response body is larger than {} bytes", kFetchSizeLimit));
  std::string_view detail = errorBuffer;
  if (detail.empty()) return Error(curl_easy_strerror(code));
  return Error(fmt::format("{}: {}", curl_easy_strerror(code), detail));
}

}  // namespace

Result<std::string> fetchURL(const Context& ctx, const std::string& url) {
  if (auto ended = ctx.err()) return fail(*ended);
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("cannot start an HTTP transfer");
  Transfer transfer{.ctx = ctx};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  configure(curl.get(), url, transfer, errorBuffer);

  CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) return fail(transferError(code, transfer, errorBuffer));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return fail(statusText(transfer.statusLine));
  return std::move(transfer.body);
}

}  // namespace ovrin::policy
