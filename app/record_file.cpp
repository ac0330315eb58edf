#include "app/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/regular_file.h"
#include "app/replacing_file.h"
#include "app/trace_text.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq {

namespace {

constexpr size_t kHeaderSize = 28;  // magic and the six ring integers
constexpr size_t kRecordSize = sizeof(MessageRecord);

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

// The ring fields and numbers of a file agree with one of the two shapes a save writes: a ring
// not yet full (start 0, records 1..count at indices 0..count-1, write index = count, sequence =
// count + 1), or a full one (the oldest record at the start index, which is the write index, the
// numbers following each other row by row, across their wrap, up to sequence - 1, so number n
// sits at index (n - 1) mod 100000). Any other file would show slots holding old data, or have
// the next record overwrite a row on show.
bool RingIsAsSaved(const TraceRingState& s, const MessageRecord* records) {
  if (s.count < kTraceCapacity) {
    if (s.startIndex != 0 || s.writeIndex != s.count || s.sequence != s.count + 1) return false;
    for (int32_t i = 0; i < s.count; ++i) {
      if (records[i].number != i + 1) return false;
    }
    return true;
  }
  if (s.sequence <= kTraceCapacity || s.startIndex != s.writeIndex ||
      s.startIndex != (s.sequence - 1) % kTraceCapacity) {
    return false;
  }
  // Row by row from the oldest: each number is one append on from the one before, and the newest
  // is followed by the sequence. One append on is the next number, or, in a file saved before the
  // numbers wrapped, the number above it.
  int32_t number = records[s.startIndex].number;
  for (int32_t row = 1; row < kTraceCapacity; ++row) {
    const int32_t next = records[TraceRowToIndex(s.startIndex, row)].number;
    if (TraceAppendsBetween(number, next) != 1) return false;
    number = next;
  }
  return TraceAppendsBetween(number, s.sequence) == 1;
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
  // Only a regular file is opened: a FIFO, a device or a folder is no file of records, refused
  // at once with the format error, before anything is opened or changed.
  int fd = -1;
  switch (OpenRegularFile(path, &fd)) {
    case RegularFileOpen::kOpened:
      break;
    case RegularFileOpen::kOpenFailed:
      return RecordFileResult::kOpenFailed;
    case RegularFileOpen::kNotRegular:
      return RecordFileResult::kFormatError;
  }
  FileCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return RecordFileResult::kOpenFailed;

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
  if (!RingIsAsSaved(state, records.get())) return RecordFileResult::kFormatError;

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
