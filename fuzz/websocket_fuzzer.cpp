// Any bytes the browser's side of the DevTools WebSocket sends after the
// handshake give messages, dropped oversized messages and then an end, never
// a crash or a hang. The size limit is small so that dropping runs too.
#include <openssl/sha.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "devtools/base64.h"
#include "devtools/websocket_transport.h"
#include "devtools/wire.h"
#include "fuzz/loopback.h"

namespace {

using namespace ovrin;

std::string acceptKey(std::string_view head) {
  constexpr std::string_view kName = "Sec-WebSocket-Key: ";
  auto at = head.find(kName);
  if (at == std::string_view::npos) std::abort();
  auto key = head.substr(at + kName.size());
  key = key.substr(0, key.find("\r\n"));
  std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return devtools::base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Answers one handshake, then sends frames as they are and hangs up.
void browserSide(int listener, std::string_view frames) {
  auto peer = fuzz::acceptOne(listener);
  auto head = fuzz::readHead(peer.Get());
  fuzz::sendAll(peer.Get(), "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + acceptKey(head) + "\r\n\r\n");
  fuzz::sendAll(peer.Get(), frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::uint16_t port = 0;
  static const auto kListener = fuzz::listenOnLoopback(port);
  std::jthread browser(browserSide, kListener.Get(), std::string_view(reinterpret_cast<const char*>(data), size));

  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  auto ctx = withTimeout(Context::Background(), std::chrono::seconds(10));
  auto url = "ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/f";
  auto transport = devtools::WebSocketTransport::Dial(ctx.ctx, url, {.maxMessageBytes = 512}).value();
  transport->Start([](std::string message) { (void)devtools::parseMessage(message); },
                   [](devtools::OversizedMessage dropped) { (void)devtools::replyIDFromHead(dropped.head); },
                   [&](const Error&) {
                     std::lock_guard lock(mu);
                     ended = true;
                     cv.notify_all();
                   });
  std::unique_lock lock(mu);
  if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; })) std::abort();
  return 0;
}
