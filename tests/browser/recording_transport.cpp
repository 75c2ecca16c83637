/*
 * Records each outgoing message before passing it on, and after a stall keeps the completion
 * callbacks until Close fails them.
 */
#include "browser/recording_transport.h"

#include "devtools/transport.h"

namespace ovrin::test {

void RecordingTransport::Send(std::string message, SendDone done) {
  {
    std::lock_guard lock(mu_);
    sent_.push_back(message);
    if (stalled_) {
      held_.push_back(std::move(done));
      return;
    }
  }
  inner_->Send(std::move(message), std::move(done));
}

Status RecordingTransport::Close() {
  closed_ = true;
  std::vector<SendDone> held;
  {
    std::lock_guard lock(mu_);
    held.swap(held_);
  }
  // Runs outside the lock, so a callback that calls Send or Sent cannot deadlock on mu_.
  for (auto& done : held) done(fail(Error::Of<devtools::TransportError>("closed while sending")));
  return inner_->Close();
}

std::vector<std::string> RecordingTransport::Sent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

}  // namespace ovrin::test
