#pragma once

#include <memory>

#include "base/error.h"
#include "devtools/event_hub.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// The requests of a page session under way, counted from the network
// domain's events from the start of the watch on: started before an input,
// it tells whether the document that input led to is still fetching, as a
// page that brings its content once loaded does. Streams that never end by
// design (event sources, media) are not counted.
//
// The network domain is turned on without buffers when it is off and left
// on: handshake rules on the same session rely on it too, and turning it off
// under them would lift their emulation.
class RequestWatch {
 public:
  static Result<std::unique_ptr<RequestWatch>> Start(const Page& page);
  ~RequestWatch();
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  // Requests sent since the start that have neither finished nor failed.
  std::size_t InFlight() const;

 private:
  struct Sink;
  RequestWatch(std::shared_ptr<Sink> sink, Subscription subscription);

  std::shared_ptr<Sink> sink_;
  Subscription subscription_;
};

}  // namespace ovrin::devtools
