#include "app/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "app/trace_text.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq {

namespace {

constexpr size_t kHeaderSize = 28;  // magic and the six ring integers
constexpr size_t kRecordSize = sizeof(MessageRecord);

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

// Writes a file beside its target under a temporary name and moves it over the target only when
// every byte was written, flushed and closed without error; otherwise the temporary file is
// removed and the target (if any) is left as it was.
class ReplacingFileWriter {
 public:
  ~ReplacingFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  }

  // Opens the temporary file beside the real target: a symbolic link is followed to the file it
  // names (which keeps its place and its other names), and an existing target must be a regular
  // file the user may write; it then lends the new file its permission bits (and, where allowed,
  // its owner).
  bool Open(const std::string& chosen) {
    static std::atomic<unsigned> serial{0};
    if (!ResolveTarget(chosen, target_)) return false;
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
          if (::fchmod(fd_, existing.st_mode & 07777) != 0) return false;
        }
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool Write(const void* data, size_t size) {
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

  // Flushes, closes and renames; false (and no file left behind) on any failure.
  bool Commit() {
    if (!ok_) return false;
    if (::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return false;
    tempPath_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  bool ok_ = true;
  std::string target_;
  std::string tempPath_;
};

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly `size` bytes; false on an error or an early end of file.
bool ReadFully(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The ring's count, never more than the ring holds.
int32_t HeldCount(const TraceRingState& state) {
  return std::clamp<int32_t>(state.count, 0, kTraceCapacity);
}

// A header the ring can take: every field within the ring's limits.
bool HeaderIsValid(uint32_t magic, const TraceRingState& s) {
  return magic == kRecordFileMagic && s.count >= 0 && s.count <= kTraceCapacity &&
         s.startIndex >= 0 && s.startIndex < kTraceCapacity && s.writeIndex >= 0 &&
         s.writeIndex < kTraceCapacity && s.rowsPerPage >= 0 && s.rowsPerPage <= kMaxRowsPerPage &&
         s.topRow >= 0 && s.topRow <= s.count && s.sequence >= 1;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

}  // namespace

RecordFileResult SaveRecordFile(const std::string& path) {
  const TraceRingState state = LoadTraceState();
  const int32_t count = HeldCount(state);

  uint8_t header[kHeaderSize];
  PutLe32(header + 0, kRecordFileMagic);
  PutLe32(header + 4, static_cast<uint32_t>(state.startIndex));
  PutLe32(header + 8, static_cast<uint32_t>(state.writeIndex));
  PutLe32(header + 12, static_cast<uint32_t>(count));
  PutLe32(header + 16, static_cast<uint32_t>(state.rowsPerPage));
  PutLe32(header + 20, static_cast<uint32_t>(state.topRow));
  PutLe32(header + 24, static_cast<uint32_t>(state.sequence));

  ReplacingFileWriter file;
  if (!file.Open(path)) return RecordFileResult::kOpenFailed;
  // The records at ring indices 0..count-1, byte for byte as in memory.
  if (!file.Write(header, sizeof header) ||
      !file.Write(g_TraceRecords, static_cast<size_t>(count) * kRecordSize) || !file.Commit()) {
    return RecordFileResult::kWriteFailed;
  }
  return RecordFileResult::kOk;
}

RecordFileResult SaveTextListing(const std::string& path) {
  const TraceRingState state = LoadTraceState();
  const int32_t count = HeldCount(state);

  ReplacingFileWriter file;
  if (!file.Open(path)) return RecordFileResult::kOpenFailed;
  // Rows in the list's order, oldest first, so a ring that has wrapped still lists in time order.
  // Lines end with "\n".
  constexpr size_t kChunk = 1 << 20;
  std::string buffer;
  buffer.reserve(kChunk + 1024);
  for (int32_t row = 0; row < count; ++row) {
    buffer += FormatTxtLine(g_TraceRecords[TraceRowToIndex(state.startIndex, row)]);
    buffer += '\n';
    if (buffer.size() >= kChunk) {
      if (!file.Write(buffer.data(), buffer.size())) return RecordFileResult::kWriteFailed;
      buffer.clear();
    }
  }
  if (!file.Write(buffer.data(), buffer.size()) || !file.Commit()) {
    return RecordFileResult::kWriteFailed;
  }
  return RecordFileResult::kOk;
}

RecordFileResult LoadRecordFile(const std::string& path) {
  // Only a regular file is opened: a FIFO would block the open, a device or a folder is no file
  // of records. Refused at once, before anything is opened or changed.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return RecordFileResult::kFormatError;
  }
  // Not blocking either if the path was swapped for a FIFO meanwhile; checked again once open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return RecordFileResult::kOpenFailed;
  FileCloser closer(fd);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return RecordFileResult::kFormatError;

  uint8_t header[kHeaderSize];
  if (!ReadFully(fd, header, sizeof header)) return RecordFileResult::kFormatError;
  const uint32_t magic = GetLe32(header);
  TraceRingState state;
  state.startIndex = static_cast<int32_t>(GetLe32(header + 4));
  state.writeIndex = static_cast<int32_t>(GetLe32(header + 8));
  state.count = static_cast<int32_t>(GetLe32(header + 12));
  state.rowsPerPage = static_cast<int32_t>(GetLe32(header + 16));
  state.topRow = static_cast<int32_t>(GetLe32(header + 20));
  state.sequence = static_cast<int32_t>(GetLe32(header + 24));
  if (!HeaderIsValid(magic, state)) return RecordFileResult::kFormatError;

  const size_t recordBytes = static_cast<size_t>(state.count) * kRecordSize;
  if (static_cast<uint64_t>(info.st_size) < kHeaderSize + recordBytes) {
    return RecordFileResult::kFormatError;  // shorter than its count promises
  }

  // Read everything first: the ring changes only once the whole file has been read.
  std::unique_ptr<MessageRecord[]> records(new MessageRecord[static_cast<size_t>(state.count)]);
  if (!ReadFully(fd, records.get(), recordBytes)) return RecordFileResult::kFormatError;

  std::memcpy(g_TraceRecords, records.get(), recordBytes);
  state.topRow = 0;
  StoreTraceState(state);
  return RecordFileResult::kOk;
}

std::string RecordFilePath(const std::string& chosen, bool textListing) {
  const char* lower = textListing ? ".txt" : ".rec";
  const char* upper = textListing ? ".TXT" : ".REC";
  if (chosen.find(lower) != std::string::npos || chosen.find(upper) != std::string::npos) {
    return chosen;
  }
  return chosen + lower;
}

}  // namespace vq
