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

  void start(OnMessage on_message, OnOversized on_oversized, OnEnd on_end) override {
    inner_->start(std::move(on_message), std::move(on_oversized), std::move(on_end));
  }
  void send(std::string message, SendDone done) override;
  Status close() override;

  std::vector<std::string> sent() const;
  bool closed() const { return closed_; }
  // From now on, sends never finish until the transport closes.
  void stall() { stalled_ = true; }

 private:
  std::unique_ptr<devtools::Transport> inner_;
  mutable std::mutex mu_;
  std::vector<std::string> sent_;
  std::vector<SendDone> held_;
  std::atomic<bool> stalled_ = false;
  std::atomic<bool> closed_ = false;
};

}  // namespace ovrin::test
