// The monitor's files: the binary .rec file (magic, the six ring integers, the records at ring
// indices 0..count-1) and the .txt listing. A .rec file is checked whole before the ring changes;
// a save goes to a temporary file beside the real target (a symbolic link is followed) that
// replaces it only when every byte was written, with the target's permission bits.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

constexpr uint32_t kRecordFileMagic = 0xEAA00123;

enum class RecordFileResult { kOk, kOpenFailed, kFormatError, kWriteFailed };

// Both saves follow a symbolic link and write the file it names. kOpenFailed when the target
// exists but is no regular file or one the user may not write (a file without any write bit is
// kept even from the superuser), or when the file cannot be created beside it; kWriteFailed when
// a write, the flush, the close or the final rename failed. Either way no file is left behind and
// an existing target keeps its contents, its inode and its permission bits.
// Writes the ring as a .rec file at `path`.
RecordFileResult SaveRecordFile(const std::string& path);
// Writes the .txt listing at `path`: one line per record in the list's order (oldest first, so a
// ring that has wrapped still lists in time order), each ended by "\n".
RecordFileResult SaveTextListing(const std::string& path);
// Reads a .rec file into the ring: kOpenFailed when it cannot be opened, kFormatError when it is
// no regular file (a FIFO, a device or a folder is refused before it is opened), or when the
// header is outside the ring's limits (magic, count 0..100000, indices 0..99999, rows per page
// 0..256, top row 0..count, sequence 1 or more), when the file is shorter than its count
// promises, or when its ring fields and record numbers are not one of the two shapes a save
// writes (a ring not yet full: start 0, write index = count, sequence = count + 1, record i
// numbered i + 1; a full ring: start = write = (sequence - 1) mod 100000, sequence above 100000,
// the numbers following each other from the start index on up to sequence - 1).
// Anything but kOk leaves the ring exactly as it was. On success the top row is set to 0.
RecordFileResult LoadRecordFile(const std::string& path);

// The path a save uses: ".rec" (or ".txt") appended unless the chosen path already contains
// ".rec"/".REC" (".txt"/".TXT") anywhere.
std::string RecordFilePath(const std::string& chosen, bool textListing);

}  // namespace vq
