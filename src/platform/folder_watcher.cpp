#include "platform/folder_watcher.h"

#include "platform/unique_fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <fmt/format.h>

namespace ovrin::platform {

namespace {

// IN_ONLYDIR is not an event: it makes adding the watch fail when the path is not a directory.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;

std::optional<FolderChange> changeOf(uint32_t mask) {
  if (mask & IN_CLOSE_WRITE) return FolderChange::Written;
  if (mask & IN_MOVED_TO) return FolderChange::MovedIn;
  if (mask & IN_DELETE) return FolderChange::Removed;
  if (mask & IN_MOVED_FROM) return FolderChange::MovedOut;
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return FolderChange::FolderGone;
  return std::nullopt;
}

}  // namespace

struct FolderWatcher::Impl {
  UniqueFD inotifyFD;
  UniqueFD stopFD;
  std::atomic<bool> stopping = false;
  Handler handler;
  // Declared last, so destroyed first: the thread is joined before the descriptors and handler it
  // uses go away.
  std::jthread thread;

  void RequestStop() {
    stopping = true;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stopFD.Get(), &one, sizeof one);
  }

  void Run() {
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd fds[2] = {{inotifyFD.Get(), POLLIN, 0}, {stopFD.Get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      ssize_t len = ::read(inotifyFD.Get(), buffer, sizeof buffer);
      if (len < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      if (!Dispatch(buffer, static_cast<size_t>(len)) || stopping) return;
    }
  }

  // Returns false once the folder is gone.
  bool Dispatch(const char* buffer, size_t len) {
    for (size_t offset = 0; offset < len && !stopping;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += sizeof(inotify_event) + event->len;
      auto change = changeOf(event->mask);
      if (!change) continue;
      std::string name = event->len > 0 ? std::string(event->name) : std::string();
      handler(FolderEvent{std::move(name), *change});
      if (*change == FolderChange::FolderGone) return false;
    }
    return true;
  }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::Start(const std::filesystem::path& folder, Handler handler) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->inotifyFD.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!impl->inotifyFD) return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  impl->stopFD.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->stopFD) return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  if (::inotify_add_watch(impl->inotifyFD.Get(), folder.c_str(), kWatchMask) < 0) {
    return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  }
  auto* raw = impl.get();
  impl->thread = std::jthread([raw] { raw->Run(); });
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

void FolderWatcher::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->RequestStop();
  if (impl_->thread.get_id() == std::this_thread::get_id()) return;  // a handler stopping its own watch
  impl_->thread.join();
}

FolderWatcher::~FolderWatcher() { Stop(); }

}  // namespace ovrin::platform
