#include "app/replacing_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace vq {

namespace {

// The file a save really writes: `chosen`, or, while it is a symbolic link, the path the link
// names (relative links are taken from the link's folder). A link that names nothing yet gives the
// path the new file is created at. False for a loop of links.
bool ResolveTarget(const std::string& chosen, std::string& target) {
  target = chosen;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::string link(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = target.rfind('/');
      link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
    target = std::move(link);
  }
  return false;
}

// Whether a save may replace an existing file: the user must be allowed to write it, and a file
// nobody may write (all write bits clear) is kept even from the superuser.
bool MayWrite(const std::string& path, const struct stat& info) {
  return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

ReplacingFileWriter::~ReplacingFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool ReplacingFileWriter::Open(const std::string& chosen) {
  static std::atomic<unsigned> serial{0};
  if (!ResolveTarget(chosen, target_)) return false;
  // An existing target must be a regular file the user may write; it lends the new file its
  // permission bits (and, where allowed, its owner).
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && (!S_ISREG(existing.st_mode) || !MayWrite(target_, existing))) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = target_ + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(serial.fetch_add(1));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = std::move(candidate);
      if (exists) {
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
          // Only the owner's group or root may give the file away; the bits still follow.
        }
        ok_ = ::fchmod(fd_, existing.st_mode & 07777) == 0;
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
