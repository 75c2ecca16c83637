/*
 * Runs one blocking HTTP request per call on a fresh libcurl handle. send and sendStreaming both
 * go through perform, which hands the callbacks a shared Transfer: they fill in the response and
 * note there why they stopped. libcurl reports such a stop only as a general error code, so
 * perform and transferError read those notes to choose the outcome. Cancelling the context ends a
 * running transfer through the progress callback.
 */
#include "net/http_client.h"

#include <memory>

#include <boost/asio/ip/address.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/text.h"

namespace ovrin::net {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// State shared by perform and the callbacks during one transfer. libcurl holds its address, so it
// must stay in place until curl_easy_perform returns.
struct Transfer {
  const Context& ctx;
  // Limits only a body collected in memory; a streamed body is bounded by its sink, if at all.
  std::size_t maxBody;
  CURL* curl;
  const BodySink* sink = nullptr;  // streams successful bodies when set
  ClientResponse response = {};
  bool tooLarge = false;
  bool bodySkipped = false;  // an unsuccessful answer's body, left unread
  std::optional<Error> sinkFailure = {};
};

bool isSuccess(long status) { return status >= 200 && status <= 299; }

size_t streamBody(Transfer& transfer, std::string_view piece) {
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  // Set before the sink is called, so the sink can already read the status and headers from the
  // response it is given.
  transfer.response.status = static_cast<int>(status);
  if (!isSuccess(status)) {
    transfer.bodySkipped = true;
    return 0;  // stops the transfer
  }
  if (auto taken = (*transfer.sink)(transfer.response, piece); !taken) {
    transfer.sinkFailure = std::move(taken).error();
    return 0;
  }
  return piece.size();
}

// libcurl passes 1 as the second argument and the byte count as the third. Returning a number
// other than that count makes it end the transfer with a write error.
size_t onBody(char* data, size_t, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->sink != nullptr) return streamBody(*transfer, {data, size});
  // Tested before appending, so the stored body never exceeds the limit; a body of exactly maxBody
  // bytes is accepted.
  if (transfer->response.body.size() + size > transfer->maxBody) {
    transfer->tooLarge = true;
    return 0;  // stops the transfer
  }
  transfer->response.body.append(data, size);
  return size;
}

// A status line starts the headers of a response afresh (after a 100 or a
// redirect only the last one counts).
size_t onHeader(char* data, size_t, size_t size, void* user) {
  auto& response = static_cast<Transfer*>(user)->response;
  auto& headers = response.headers;
  std::string_view line(data, size);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    auto space = line.find(' ');
    // Keeps everything after the first space, code included: "HTTP/1.1 404 Not Found" gives "404
    // Not Found".
    response.statusText = space == std::string_view::npos ? "" : std::string(trim(line.substr(space + 1)));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return size;
}

// Called often during the transfer and about once a second while it stalls.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes curl_easy_perform fail with CURLE_ABORTED_BY_CALLBACK, which
  // transferError turns back into the context's error.
  return static_cast<Transfer*>(user)->ctx.Done() ? 1 : 0;
}

// Selects the failures reported as NetworkError. Write errors are left out because they come from
// our own callbacks, not from the connection.
bool isNetworkFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

// Whether url names this machine's loopback interface: localhost, 127.0.0.0/8
// or ::1.
bool isLoopback(const std::string& url) {
  using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
  URLHandle parsed(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  // A URL that cannot be parsed counts as not loopback, so the usual proxy settings stay in force
  // for it.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return false;
  }
  std::string name = asciiLower(host);
  curl_free(host);
  // libcurl returns an IPv6 host in brackets, which make_address does not accept: "[::1]" must
  // become "::1".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(name, ec);
  return name == "localhost" || (!ec && address.is_loopback());
}

// The order matters: causes noted by our callbacks come before libcurl's code, which would only
// say that writing failed or a callback aborted. The sink's error is returned unchanged, so its
// caller can still recognize its kind.
Error transferError(CURLcode code, const Transfer& transfer, const char* detail) {
  if (transfer.sinkFailure) return *transfer.sinkFailure;
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    if (auto ended = transfer.ctx.Err()) return *ended;
  }
  if (transfer.tooLarge) return Error(fmt::format("response body is larger than {} bytes", transfer.maxBody));
  auto message = *detail != '\0' ? fmt::format("{}: {}", curl_easy_strerror(code), detail)
                                 : std::string(curl_easy_strerror(code));
  if (isNetworkFailure(code)) return Error::Of<NetworkError>(std::move(message), code == CURLE_OPERATION_TIMEDOUT);
  return Error(std::move(message));
}

}  // namespace

// Ignores ASCII case and returns the first match when a header is repeated. The view points into
// this response and must not outlive it.
std::optional<std::string_view> ClientResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (asciiLower(key) == asciiLower(name)) return value;
  }
  return std::nullopt;
}

namespace {

Result<ClientResponse> perform(const Context& ctx, const ClientRequest& request, const BodySink* sink) {
  // An ended context is reported before any connection is opened.
  if (auto ended = ctx.Err()) return fail(*ended);
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("cannot start an HTTP transfer");
  HeaderList headers(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    auto line = fmt::format("{}: {}", name, value);
    // curl_slist_append returns the head of the list, usually the same pointer as before.
    // Ownership is released first so that reset does not free the list it is about to hold.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  CURL* c = curl.get();
  Transfer transfer{.ctx = ctx, .maxBody = request.maxBody, .curl = c, .sink = sink};
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Neither the URL nor a redirect may turn this into a read of a local file.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  // An eleventh redirect fails the transfer, and as that is not a network failure it becomes a
  // plain Error.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // libcurl takes a proxy from http_proxy or ALL_PROXY even for this machine;
  // a request to ourselves carries our bearer token and never leaves it.
  if (isLoopback(request.url)) curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its timeouts, which is needed when transfers run on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // A POST with an empty body still goes through here, so that it is sent with a length of 0.
  // libcurl does not copy the data, so request.body must stay unchanged until the transfer ends;
  // the explicit size lets it contain zero bytes.
  if (!request.body.empty() || request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  // libcurl calls the progress function only when this is switched off; without it cancellation
  // would go unnoticed.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  auto code = curl_easy_perform(c);
  // A skipped body also ends with an error code, but it is a valid answer: a streaming caller that
  // gets a 404 receives the status and headers with an empty body, and its sink is not called for
  // it.
  if (code != CURLE_OK && !transfer.bodySkipped) return fail(transferError(code, transfer, detail));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace

Result<ClientResponse> send(const Context& ctx, const ClientRequest& request) { return perform(ctx, request, nullptr); }

// The sink is borrowed for the duration of this call, which returns only after the transfer has
// ended.
Result<ClientResponse> sendStreaming(const Context& ctx, const ClientRequest& request, const BodySink& sink) {
  return perform(ctx, request, &sink);
}

}  // namespace ovrin::net
