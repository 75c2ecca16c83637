/*
 * Watches one folder through inotify and hands each recognised change to a handler on a background
 * thread. start() sets up the descriptors and the watch before the thread exists, so a failed
 * setup leaves no thread behind. run() then sleeps in poll until inotify has events or the eventfd
 * signals a stop, and dispatch() walks each batch read. The thread ends on a stop, when the folder
 * goes away, or on a poll or read error.
 */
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

std::optional<FolderChange> change_of(uint32_t mask) {
  if (mask & IN_CLOSE_WRITE) return FolderChange::written;
  if (mask & IN_MOVED_TO) return FolderChange::moved_in;
  if (mask & IN_DELETE) return FolderChange::removed;
  if (mask & IN_MOVED_FROM) return FolderChange::moved_out;
  // The kernel sends IN_IGNORED unasked when a watch ends, for example because the filesystem was
  // unmounted.
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return FolderChange::folder_gone;
  return std::nullopt;
}

}  // namespace

struct FolderWatcher::Impl {
  UniqueFd inotify_fd;
  UniqueFd stop_fd;
  std::atomic<bool> stopping = false;
  Handler handler;
  // Declared last, so destroyed first: the thread is joined before the descriptors and handler it
  // uses go away.
  std::jthread thread;

  void request_stop() {
    // The flag ends a batch already being dispatched; the eventfd write wakes a thread sleeping in
    // poll.
    stopping = true;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_fd.get(), &one, sizeof one);
  }

  void run() {
    // Aligned because dispatch() reads the event structs in place.
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd fds[2] = {{inotify_fd.get(), POLLIN, 0}, {stop_fd.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      ssize_t len = ::read(inotify_fd.get(), buffer, sizeof buffer);
      if (len < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      if (!dispatch(buffer, static_cast<size_t>(len)) || stopping) return;
    }
  }

  // Returns false once the folder is gone.
  bool dispatch(const char* buffer, size_t len) {
    for (size_t offset = 0; offset < len && !stopping;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // The name's length includes its NUL padding: "a.txt" is padded to 16 bytes, so with the
      // 16-byte header the next event starts 32 bytes on.
      offset += sizeof(inotify_event) + event->len;
      auto change = change_of(event->mask);
      if (!change) continue;
      std::string name = event->len > 0 ? std::string(event->name) : std::string();
      handler(FolderEvent{std::move(name), *change});
      if (*change == FolderChange::folder_gone) return false;
    }
    return true;
  }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(const std::filesystem::path& folder, Handler handler) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->inotify_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!impl->inotify_fd) return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  impl->stop_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->stop_fd) return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  if (::inotify_add_watch(impl->inotify_fd.get(), folder.c_str(), kWatchMask) < 0) {
    return fail(fmt::format("watching {}: {}", folder.string(), std::strerror(errno)));
  }
  auto* raw = impl.get();
  impl->thread = std::jthread([raw] { raw->run(); });
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

void FolderWatcher::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->request_stop();
  // The thread stays joinable here, so a later stop() or the destructor, called from another
  // thread, still joins it.
  if (impl_->thread.get_id() == std::this_thread::get_id()) return;  // a handler stopping its own watch
  impl_->thread.join();
}

FolderWatcher::~FolderWatcher() { stop(); }

}  // namespace ovrin::platform
