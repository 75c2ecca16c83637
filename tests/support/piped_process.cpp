/*
 * Connects two pipes to a child program and exchanges lines with it. Start hands the child one end
 * of each pipe and keeps the other two; Send writes a line whole, and Receive collects bytes in
 * buffered_ until a line break is there. Bytes past that break stay for the next Receive.
 */
#include "support/piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace ovrin::test {

namespace {

using std::chrono::milliseconds;

struct Pipe {
  platform::UniqueFD readEnd;
  platform::UniqueFD writeEnd;
};

Result<Pipe> makePipe() {
  int fds[2];
  // O_CLOEXEC keeps stray copies of these ends out of programs started later; a copied write end
  // would keep the child from seeing its input end after CloseInput.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("pipe: {}", std::strerror(errno)));
  return Pipe{platform::UniqueFD(fds[0]), platform::UniqueFD(fds[1])};
}

}  // namespace

Result<PipedProcess> PipedProcess::Start(platform::Command command) {
  auto input = TRY(makePipe());
  auto output = TRY(makePipe());
  command.input = input.readEnd.Get();
  command.output = output.writeEnd.Get();
  auto process = TRY(platform::Process::Start(command));
  // The program holds its own copies; ours would keep its output open.
  return PipedProcess(std::move(process), std::move(input.writeEnd), std::move(output.readEnd));
}

Status PipedProcess::Send(std::string_view line) {
  std::string text = std::string(line) + "\n";
  // A pipe may accept only part of the text, so the loop carries on with the rest.
  for (std::string_view rest = text; !rest.empty();) {
    auto written = ::write(to_.Get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(fmt::format("writing to the program: {}", std::strerror(errno)));
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::string> PipedProcess::Receive(milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The buffer is searched first, so a line that came with an earlier read is returned without
  // waiting, even with a limit of 0.
  for (std::size_t end; (end = buffered_.find('\n')) == std::string::npos;) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of expiring early.
    auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{.fd = from_.Get(), .events = POLLIN, .revents = 0};
    // poll waits forever on a negative timeout, so a passed deadline is clamped to 0.
    auto polled = ::poll(&ready, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return fail(fmt::format("waiting for the program: {}", std::strerror(errno)));
    if (polled == 0) return fail(fmt::format("no line from the program within {} ms", limit.count()));
    char chunk[65536];
    auto got = ::read(from_.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(fmt::format("reading from the program: {}", std::strerror(errno)));
    // A last line without a line break is not returned; it stays in buffered_.
    if (got == 0) return fail("the program closed its output");
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
  auto end = buffered_.find('\n');
  auto line = buffered_.substr(0, end);
  buffered_.erase(0, end + 1);
  return line;
}

}  // namespace ovrin::test
