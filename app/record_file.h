// The monitor's files: the binary .rec file (magic, the six ring integers, the records at ring
// indices 0..count-1) and the .txt listing. A .rec file is checked whole before the ring changes;
// a save goes to a temporary file that replaces the target only when every byte was written.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

constexpr uint32_t kRecordFileMagic = 0xEAA00123;

enum class RecordFileResult { kOk, kOpenFailed, kFormatError, kWriteFailed };

// Writes the ring as a .rec file at `path`.
RecordFileResult SaveRecordFile(const std::string& path);
// Writes the .txt listing at `path`.
RecordFileResult SaveTextListing(const std::string& path);
// Reads a .rec file into the ring. Anything but kOk leaves the ring exactly as it was. On success
// the top row is set to 0.
RecordFileResult LoadRecordFile(const std::string& path);

// The path a save uses: ".rec" (or ".txt") appended unless the chosen path already contains
// ".rec"/".REC" (".txt"/".TXT") anywhere.
std::string RecordFilePath(const std::string& chosen, bool textListing);

}  // namespace vq
