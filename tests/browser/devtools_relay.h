#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::test {

// A command the program sent the browser, as it passed the relay.
struct RelayedCommand {
  std::int64_t id = 0;
  std::string method;
  boost::json::object params;
  bool answered = false;
};

// Stands between the program and Chromium's DevTools endpoint and passes
// every message on unchanged, keeping the commands the program sent. A test
// sees what the program asked of the browser and in which order, and waits
// for a step of it instead of for time.
class DevtoolsRelay {
 public:
  // Every connection made to ws_url() is relayed to browserWSURL.
  static Result<std::unique_ptr<DevtoolsRelay>> Start(std::string_view browserWSURL);
  // Cuts every relayed connection.
  ~DevtoolsRelay();
  DevtoolsRelay(const DevtoolsRelay&) = delete;
  DevtoolsRelay& operator=(const DevtoolsRelay&) = delete;

  // Where the program connects, in place of the browser's endpoint.
  std::string WSURL() const;
  // How many connections the program has opened through the relay.
  std::size_t Connections() const;
  // The commands so far in the order sent, from the first-th on.
  std::vector<RelayedCommand> Commands(std::size_t first = 0) const;
  // From now on, commands of method never reach the browser: the relay
  // answers them as a browser that does not know the method would.
  void Refuse(std::string method);
  // Waits until the browser has answered count commands of method, for at
  // most a patience no loaded machine runs out of; false if it ran out.
  bool WaitAnswered(std::string_view method, std::size_t count) const;

 private:
  struct State;
  explicit DevtoolsRelay(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace ovrin::test
