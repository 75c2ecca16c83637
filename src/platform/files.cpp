#include "platform/files.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <fmt/std.h>

#include "base/random.h"

namespace ovrin::platform {

namespace {

Error errno_error(std::string_view what, const std::filesystem::path& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

mode_t to_mode(std::filesystem::perms mode) { return static_cast<mode_t>(mode); }

Status write_all(int fd, std::string_view content, const std::filesystem::path& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_error("write", path, errno));
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status create_dirs(const std::filesystem::path& dir, std::filesystem::perms mode) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (auto p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), to_mode(mode)) != 0 && errno != EEXIST) return fail(errno_error("mkdir", *it, errno));
    if (::chmod(it->c_str(), to_mode(mode)) != 0) return fail(errno_error("chmod", *it, errno));
  }
  if (!std::filesystem::is_directory(dir, ec)) return fail(fmt::format("mkdir {}: not a directory", dir.string()));
  return {};
}

Result<bool> restrict_to_owner(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(errno_error("stat", path, errno));
  const mode_t others = S_IRWXG | S_IRWXO;
  if ((info.st_mode & others) == 0) return false;
  if (::chmod(path.c_str(), info.st_mode & 07777 & ~others) != 0) return fail(errno_error("chmod", path, errno));
  return true;
}

Status write_file_atomic(const std::filesystem::path& file, std::string_view content, std::filesystem::perms mode) {
  // A new name of our own, never followed: in a folder others can write to,
  // a link planted under a guessable name would lead the write elsewhere.
  auto temp = file;
  temp += fmt::format(".tmp-{}", TRY(random_hex(6)));
  {
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, to_mode(mode)));
    if (!out) return fail(errno_error("open", temp, errno));
    auto written = [&]() -> Status {
      if (::fchmod(out.get(), to_mode(mode)) != 0) return fail(errno_error("chmod", temp, errno));
      TRY(write_all(out.get(), content, temp));
      if (::fsync(out.get()) != 0) return fail(errno_error("sync", temp, errno));
      return {};
    }();
    if (!written) {
      ::unlink(temp.c_str());
      return written;
    }
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(errno_error("rename", file, err));
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& file) {
  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(errno_error("open", file, errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno_error("read", file, errno));
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool may_write_in(const std::filesystem::path& folder) {
  std::string probe = (folder / ".ovrin-write-probe-XXXXXX").string();
  UniqueFd fd(mkstemp(probe.data()));
  if (!fd) return false;
  unlink(probe.c_str());
  return true;
}

}  // namespace ovrin::platform
