// Any manifest body gives a release, no release or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "autoupdater/provider.h"
#include "base/context.h"

namespace {

using namespace ovrin;

// The body as the publisher's answer, handed over in pieces as the HTTP client does.
std::string_view body;

Result<net::ClientResponse> answer(const Context&, const net::ClientRequest&, const net::BodySink& sink) {
  net::ClientResponse response{.status = 200, .statusText = "200 OK"};
  for (std::string_view rest = body; !rest.empty();) {
    auto piece = rest.substr(0, 4096);
    TRY(sink(response, piece));
    rest.remove_prefix(piece.size());
  }
  return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto kProvider = autoupdater::newProvider("https://updates.test/manifest.json", answer).value();
  body = std::string_view(reinterpret_cast<const char*>(data), size);
  (void)kProvider->Check(Context::Background(), {.currentVersion = "0.6.0", .platform = "linux", .arch = "amd64"});
  return 0;
}
