// Saving a file without ever leaving a half-written one: the bytes go to a temporary file beside
// the real target (a symlink is followed, so the link stays and the file it names is replaced),
// which takes the target's permission bits and is renamed over it only when every byte was
// written, flushed and closed. A target that is not a regular file, or that the user may not write
// (or that nobody may write), is refused and stays unchanged.
#pragma once

#include <cstddef>
#include <string>

namespace vq {

class ReplacingFileWriter {
 public:
  ReplacingFileWriter() = default;
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~ReplacingFileWriter();

  // Creates the temporary file; false for a loop of links, a target that may not be written, or
  // when nothing can be created beside it.
  bool Open(const std::string& target);
  // Appends bytes; false (and every later call false) after a failed write.
  bool Write(const void* data, size_t size);
  // Flushes, closes and renames over the target; false (and no file left behind) on any failure.
  bool Commit();

 private:
  int fd_ = -1;
  bool ok_ = true;
  std::string target_;
  std::string tempPath_;
};

}  // namespace vq
