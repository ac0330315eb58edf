// Opening a file a loader reads: only a regular file (a symbolic link to one included) is opened.
// A FIFO, a device, a folder or a socket is refused before it is opened, since opening a FIFO may
// wait for a writer and opening a device may set it going. The open itself does not wait either
// (should the path be swapped meanwhile) and what was opened is checked again.
#pragma once

#include <string>

namespace vq {

enum class RegularFileOpen {
  kOpened,      // *fd is open for reading; the caller closes it
  kOpenFailed,  // missing, not readable, or the open failed
  kNotRegular,  // there is something at the path, but no regular file
};

RegularFileOpen OpenRegularFile(const std::string& path, int* fd);

}  // namespace vq
