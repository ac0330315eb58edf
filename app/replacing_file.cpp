#include "app/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vq {

namespace {

// The file a save really replaces: the end of a chain of symlinks (a dangling link names the
// file it would point to), else the path itself.
std::string RealTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return current;
    std::string link(buffer, static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = current.rfind('/');
      link = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
    }
    current = link;
  }
  return current;
}

}  // namespace

ReplacingFileWriter::~ReplacingFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool ReplacingFileWriter::Open(const std::string& target) {
  static std::atomic<unsigned> serial{0};
  target_ = RealTarget(target);
  mode_t mode = 0666;
  struct stat info {};
  // An existing file keeps its permission bits; one the user may not write is refused. Anything
  // else in the target's place makes the final rename fail.
  const bool exists = ::stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (exists) {
    if (::access(target_.c_str(), W_OK) != 0) return false;
    mode = info.st_mode & 07777;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = target_ + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(serial.fetch_add(1));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = std::move(candidate);
      if (exists) {
        ok_ = ::fchmod(fd_, mode) == 0;
      } else {
        // A new file gets the usual permissions under the process's umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok_ = ::fchmod(fd_, mode & ~mask) == 0;
      }
      return ok_;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacingFileWriter::Write(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0 && ok_) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
    } else if (n == 0) {
      ok_ = false;
    } else {
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  return ok_;
}

bool ReplacingFileWriter::Commit() {
  if (!ok_ || fd_ < 0) return false;
  if (::fsync(fd_) != 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return false;
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return false;
  tempPath_.clear();
  return true;
}

}  // namespace vq
