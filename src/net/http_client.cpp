/*
 * Runs single HTTP requests on libcurl, either collecting the body or passing it to a sink.
 * perform keeps a Transfer on its stack and gives its address to the callbacks, which fill in the
 * response or note why they stopped it. Once curl_easy_perform returns, those notes decide the
 * outcome before libcurl's own code does: a skipped body still counts as an answer, and other
 * failures go through transfer_error.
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

// State shared by perform and the callbacks of one request. A callback can only tell libcurl to
// stop, so too_large, body_skipped and sink_failure keep the actual reason until perform looks.
// ctx and sink are borrowed and must outlive the transfer.
struct Transfer {
  const Context& ctx;
  std::size_t max_body;
  CURL* curl;
  const BodySink* sink = nullptr;  // streams successful bodies when set
  ClientResponse response = {};
  bool too_large = false;
  bool body_skipped = false;  // an unsuccessful answer's body, left unread
  std::optional<Error> sink_failure = {};
};

bool is_success(long status) { return status >= 200 && status <= 299; }

size_t stream_body(Transfer& transfer, std::string_view piece) {
  // perform sets response.status only after the transfer, but the sink needs it with the first
  // piece, so it is read from the handle here.
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  if (!is_success(status)) {
    transfer.body_skipped = true;
    return 0;  // stops the transfer
  }
  if (auto taken = (*transfer.sink)(transfer.response, piece); !taken) {
    transfer.sink_failure = std::move(taken).error();
    return 0;
  }
  return piece.size();
}

// libcurl passes 1 as the first size, so the second is the byte count. Returning 0 for a non-empty
// piece makes curl_easy_perform fail with a write error.
size_t on_body(char* data, size_t, size_t size, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->sink != nullptr) return stream_body(*transfer, {data, size});
  // Checked before appending, so the body never grows past the limit: with max_body 10 and 8 bytes
  // held, a piece of 2 fits and a piece of 3 stops the transfer.
  if (transfer->response.body.size() + size > transfer->max_body) {
    transfer->too_large = true;
    return 0;  // stops the transfer
  }
  transfer->response.body.append(data, size);
  return size;
}

// A status line starts the headers of a response afresh (after a 100 or a
// redirect only the last one counts).
size_t on_header(char* data, size_t, size_t size, void* user) {
  auto& response = static_cast<Transfer*>(user)->response;
  auto& headers = response.headers;
  std::string_view line(data, size);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found"; a line without a space leaves an empty
    // text.
    auto space = line.find(' ');
    response.status_text = space == std::string_view::npos ? "" : std::string(trim(line.substr(space + 1)));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits, so a value may hold colons of its own. The blank line that ends
    // the headers has none and is passed over.
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return size;
}

// Called often during the transfer and about once a second while it stalls.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which transfer_error
  // turns into the context's own error.
  return static_cast<Transfer*>(user)->ctx.done() ? 1 : 0;
}

// Decides whether callers see a NetworkError or a plain Error: a refused connection is the former,
// a malformed URL the latter.
bool is_network_failure(CURLcode code) {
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
bool is_loopback(const std::string& url) {
  using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
  UrlHandle parsed(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  // A URL that does not parse counts as not loopback, which leaves the proxy choice to libcurl.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return false;
  }
  std::string name = ascii_lower(host);
  curl_free(host);
  // An IPv6 host comes with its brackets, "[::1]", and make_address takes it only without them.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(name, ec);
  // The host is judged by its text alone; no name is looked up.
  return name == "localhost" || (!ec && address.is_loopback());
}

Error transfer_error(CURLcode code, const Transfer& transfer, const char* detail) {
  // Comes first because libcurl reports a failed sink merely as a write error, which would hide
  // the cause.
  if (transfer.sink_failure) return *transfer.sink_failure;
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    if (auto ended = transfer.ctx.err()) return *ended;
  }
  if (transfer.too_large) return Error(fmt::format("response body is larger than {} bytes", transfer.max_body));
  // detail is the buffer set as CURLOPT_ERRORBUFFER; it stays empty when libcurl has nothing to
  // add to the general text.
  auto message = *detail != '\0' ? fmt::format("{}: {}", curl_easy_strerror(code), detail)
                                 : std::string(curl_easy_strerror(code));
  if (is_network_failure(code)) return Error::of<NetworkError>(std::move(message), code == CURLE_OPERATION_TIMEDOUT);
  return Error(std::move(message));
}

}  // namespace

std::optional<std::string_view> ClientResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == ascii_lower(name)) return value;
  }
  return std::nullopt;
}

namespace {

Result<ClientResponse> perform(const Context& ctx, const ClientRequest& request, const BodySink* sink) {
  if (auto ended = ctx.err()) return fail(*ended);
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("cannot start an HTTP transfer");
  HeaderList headers(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    auto line = fmt::format("{}: {}", name, value);
    // curl_slist_append copies the line and returns the head of the list, so ownership is given up
    // and taken back around the call.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  CURL* c = curl.get();
  Transfer transfer{.ctx = ctx, .max_body = request.max_body, .curl = c, .sink = sink};
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Neither the URL nor a redirect may turn this into a read of a local file.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // libcurl takes a proxy from http_proxy or ALL_PROXY even for this machine;
  // a request to ourselves carries our bearer token and never leaves it.
  if (is_loopback(request.url)) curl_easy_setopt(c, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals, which would affect the whole process when requests run on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // A POST comes here even with an empty body, so that it is sent with a Content-Length of 0.
  if (!request.body.empty() || request.method == "POST") {
    // libcurl does not copy this data: request.body must stay unchanged until the transfer ends.
    // The explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  // Without this libcurl never calls on_progress, and the end of ctx would go unnoticed during a
  // transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  auto code = curl_easy_perform(c);
  // Stopping at an unsuccessful answer's body also gives an error code, but there the status and
  // headers are the result.
  if (code != CURLE_OK && !transfer.body_skipped) return fail(transfer_error(code, transfer, detail));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace

Result<ClientResponse> send(const Context& ctx, const ClientRequest& request) { return perform(ctx, request, nullptr); }

Result<ClientResponse> send_streaming(const Context& ctx, const ClientRequest& request, const BodySink& sink) {
  return perform(ctx, request, &sink);
}

}  // namespace ovrin::net
