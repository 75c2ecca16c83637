#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

namespace ovrin::test {

// Peers that each send a request head announcing a large body, with no
// token, and then trickle that body a byte per tick: what keeps every place
// of a server that reads a body before it judges the request. A peer goes
// on sending after an answer, until the server has closed the connection
// for good, and connects again on its next tick, so the attack goes on
// until this goes. Runs on a thread of its own, joined when this goes.
class SlowBodyAttack {
 public:
  SlowBodyAttack(int port, int peers, std::chrono::milliseconds tick = std::chrono::milliseconds(500));
  ~SlowBodyAttack();
  SlowBodyAttack(const SlowBodyAttack&) = delete;
  SlowBodyAttack& operator=(const SlowBodyAttack&) = delete;

  // Waits until the connections have got count answers in all; false if
  // timeout passes first.
  bool WaitAnswered(std::size_t count, std::chrono::seconds timeout);
  // How many answers the connections got in all.
  std::size_t Answered() const;
  // How many answers of each status the connections got.
  std::map<int, std::size_t> Answers() const;

 private:
  void run(std::stop_token stop, int port, int peers, std::chrono::milliseconds tick);
  void noteAnswer(int status);

  mutable std::mutex mu_;
  std::condition_variable answered_;
  std::size_t count_ = 0;
  std::map<int, std::size_t> answers_;
  std::jthread thread_;  // last: it uses what is above
};

}  // namespace ovrin::test
