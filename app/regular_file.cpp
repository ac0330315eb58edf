/*
 * Opens a path read-only only when it names a regular file, checked before opening and again on
 * the opened descriptor.
 */
#include "app/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq {

RegularFileOpen OpenRegularFile(const std::string& path, int* fd) {
  *fd = -1;
  struct stat info {};
  // A failed stat still lets open run and report its own failure.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return RegularFileOpen::kNotRegular;
  // O_NONBLOCK keeps the open from waiting when a FIFO appears after the stat check.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return RegularFileOpen::kOpenFailed;
  if (::fstat(opened, &info) != 0) {
    ::close(opened);
    return RegularFileOpen::kOpenFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(opened);
    return RegularFileOpen::kNotRegular;
  }
  *fd = opened;
  return RegularFileOpen::kOpened;
}

}  // namespace vq
