// Tells whether anything opened given paths while it watched (inotify): a loader that refuses a
// FIFO or a device must refuse it before opening it, since opening a FIFO may wait for a writer and
// opening a device may set it going. Any process's open counts, so watch only paths of the test's
// own (a FIFO, a folder), never a device every process may open.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vq::test {

class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::string>& paths) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::string& path : paths) {
      if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) ok_ = false;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Whether every path is watched.
  bool Ok() const { return ok_ && fd_ >= 0; }
  // Whether any watched path was opened since the last call.
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    bool opened = false;
    while (::read(fd_, buffer, sizeof buffer) > 0) opened = true;
    return opened;
  }

 private:
  int fd_;
  bool ok_ = true;
};

}  // namespace vq::test
