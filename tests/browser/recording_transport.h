#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devtools/transport.h"

namespace ovrin::test {

// Passes everything to the real transport, counting and keeping what is
// sent; can hold sends back as a stuck socket would.
class RecordingTransport : public devtools::Transport {
 public:
  explicit RecordingTransport(std::unique_ptr<devtools::Transport> inner) : inner_(std::move(inner)) {}

  void Start(OnMessage onMessage, OnOversized onOversized, OnEnd onEnd) override {
    inner_->Start(std::move(onMessage), std::move(onOversized), std::move(onEnd));
  }
  void Send(std::string message, SendDone done) override;
  Status Close() override;

  std::vector<std::string> Sent() const;
  bool Closed() const { return closed_; }
  // From now on, sends never finish until the transport closes.
  void Stall() { stalled_ = true; }

 private:
  std::unique_ptr<devtools::Transport> inner_;
  mutable std::mutex mu_;
  std::vector<std::string> sent_;
  std::vector<SendDone> held_;
  std::atomic<bool> stalled_ = false;
  std::atomic<bool> closed_ = false;
};

}  // namespace ovrin::test
