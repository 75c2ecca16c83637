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

Error errnoError(std::string_view what, const std::filesystem::path& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

mode_t toMode(std::filesystem::perms mode) { return static_cast<mode_t>(mode); }

Status writeAll(int fd, std::string_view content, const std::filesystem::path& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errnoError("write", path, errno));
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status createDirs(const std::filesystem::path& dir, std::filesystem::perms mode) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (auto p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), toMode(mode)) != 0 && errno != EEXIST) return fail(errnoError("mkdir", *it, errno));
    if (::chmod(it->c_str(), toMode(mode)) != 0) return fail(errnoError("chmod", *it, errno));
  }
  if (!std::filesystem::is_directory(dir, ec)) return fail(fmt::format("mkdir {}: not a directory", dir.string()));
  return {};
}

Result<bool> restrictToOwner(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(errnoError("stat", path, errno));
  const mode_t others = S_IRWXG | S_IRWXO;
  if ((info.st_mode & others) == 0) return false;
  if (::chmod(path.c_str(), info.st_mode & 07777 & ~others) != 0) return fail(errnoError("chmod", path, errno));
  return true;
}

Status writeFileAtomic(const std::filesystem::path& file, std::string_view content, std::filesystem::perms mode) {
  // A new name of our own, never followed: in a folder others can write to,
  // a link planted under a guessable name would lead the write elsewhere.
  auto temp = file;
  temp += fmt::format(".tmp-{}", TRY(randomHex(6)));
  {
    UniqueFD out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, toMode(mode)));
    if (!out) return fail(errnoError("open", temp, errno));
    auto written = [&]() -> Status {
      if (::fchmod(out.Get(), toMode(mode)) != 0) return fail(errnoError("chmod", temp, errno));
      TRY(writeAll(out.Get(), content, temp));
      if (::fsync(out.Get()) != 0) return fail(errnoError("sync", temp, errno));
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
    return fail(errnoError("rename", file, err));
  }
  return {};
}

Result<std::string> readFile(const std::filesystem::path& file) {
  UniqueFD in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(errnoError("open", file, errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errnoError("read", file, errno));
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool mayWriteIn(const std::filesystem::path& folder) {
  std::string probe = (folder / ".ovrin-write-probe-XXXXXX").string();
  UniqueFD fd(mkstemp(probe.data()));
  if (!fd) return false;
  unlink(probe.c_str());
  return true;
}

}  // namespace ovrin::platform
