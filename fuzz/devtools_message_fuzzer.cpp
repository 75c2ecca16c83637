// Any message from the browser gives a reply, an event or an error, and any
// first bytes of a dropped message an id or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devtools/transport.h"
#include "devtools/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ovrin::devtools;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parseMessage(text);
  (void)replyIDFromHead(text.substr(0, kOversizedHeadBytes));
  return 0;
}
