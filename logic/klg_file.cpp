/*
 * Converts between a capture and the .klg file image. Loading reads a regular file up to a header
 * plus a full capture, checks the header and takes the stamps actually present. ParseKlg builds a
 * local header and vector and assigns `file` only at the end, so every failure leaves it
 * unchanged. Saving serialises the header with the clamped count and writes it through a replacing
 * writer.
 */
#include "logic/klg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/regular_file.h"
#include "app/replacing_file.h"
#include "device/frame_layouts.h"
#include "logic/capture_buffer.h"
#include "logic/logic_timing.h"

namespace vq {

const char* const kKlgOpenFailedText = "The file can not be openned！";
const char* const kKlgFormatErrorText = "the File Format is Error！";
const char* const kKlgSaveErrorText = "Save file error!";

namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  WriteLe32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

// LoadFrom copies these indices straight into the analyser, which indexes its baud table and
// format radios with them, so each is range-checked here.
bool HeaderIsValid(const KlgHeader& h) {
  return h.magic == kKlgMagic && h.count >= 0 && h.timeScaleIndex >= 0 &&
         h.timeScaleIndex < kLogicTimeScaleCount && h.baudIndex >= 0 &&
         h.baudIndex < kLogicBaudCount && h.dataFormat >= 0 && h.dataFormat < kLogicModeCount;
}

}  // namespace

KlgResult ParseKlg(const uint8_t* data, size_t size, KlgFile& file) {
  if (data == nullptr || size < kKlgHeaderSize) return KlgResult::kBadFormat;
  KlgHeader h;
  h.magic = ReadLe32(data);
  h.count = static_cast<int32_t>(ReadLe32(data + 4));
  h.timeScaleIndex = static_cast<int32_t>(ReadLe32(data + 8));
  h.baudIndex = static_cast<int32_t>(ReadLe32(data + 12));
  h.dataFormat = static_cast<int32_t>(ReadLe32(data + 16));
  if (!HeaderIsValid(h)) return KlgResult::kBadFormat;
  // The stamps present, never more than the header promises nor than a capture holds.
  const size_t present = (size - kKlgHeaderSize) / 4;
  const size_t taken = std::min({present, static_cast<size_t>(h.count),
                                 static_cast<size_t>(kLogicCapacity)});
  std::vector<uint32_t> stamps(taken);
  const uint8_t* p = data + kKlgHeaderSize;
  for (size_t i = 0; i < taken; ++i) stamps[i] = ReadLe32(p + 4 * i);
  h.count = static_cast<int32_t>(taken);
  file.header = h;
  file.stamps = std::move(stamps);
  return KlgResult::kOk;
}

KlgResult LoadKlgFile(const std::string& path, KlgFile& file) {
  // A FIFO, a device or a folder is refused before it is opened.
  int fd = -1;
  if (OpenRegularFile(path, &fd) != RegularFileOpen::kOpened) return KlgResult::kOpenFailed;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return KlgResult::kOpenFailed;
  }
  // Never more than a header and a full capture is read.
  const size_t limit = kKlgHeaderSize + static_cast<size_t>(kLogicCapacity) * 4;
  // The buffer is sized from fstat and capped at the limit. If the file shrinks before the read,
  // resize(got) hands ParseKlg only the bytes that arrived.
  std::vector<uint8_t> image(std::min<size_t>(static_cast<size_t>(info.st_size), limit));
  size_t got = 0;
  while (got < image.size()) {
    const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
    if (n < 0) {
      // An interrupted read is retried. Any other error stops reading, and whatever was read is
      // still parsed.
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  image.resize(got);
  return ParseKlg(image.data(), image.size(), file);
}

std::vector<uint8_t> SerializeKlg(KlgHeader header, const uint32_t* stamps, int count) {
  count = std::clamp(count, 0, kLogicCapacity);
  std::vector<uint8_t> out;
  out.reserve(kKlgHeaderSize + static_cast<size_t>(count) * 4);
  PutLe32(out, header.magic);
  // The clamped count is written, not header.count, so the stored count always matches the stamps
  // that follow.
  PutLe32(out, static_cast<uint32_t>(count));
  PutLe32(out, static_cast<uint32_t>(header.timeScaleIndex));
  PutLe32(out, static_cast<uint32_t>(header.baudIndex));
  PutLe32(out, static_cast<uint32_t>(header.dataFormat));
  for (int i = 0; i < count; ++i) PutLe32(out, stamps[i]);
  return out;
}

KlgResult SaveKlgFile(const std::string& path, const KlgHeader& header, const uint32_t* stamps,
                      int count) {
  const std::vector<uint8_t> image = SerializeKlg(header, stamps, count);
  ReplacingFileWriter writer;
  if (!writer.Open(path)) return KlgResult::kOpenFailed;
  // Commit is reached only after a complete Write, and either failure reports kWriteFailed.
  if (!writer.Write(image.data(), image.size()) || !writer.Commit()) return KlgResult::kWriteFailed;
  return KlgResult::kOk;
}

std::string KlgFilePath(const std::string& chosen) {
  // Any occurrence counts, so a name like a.klg.bak is kept as chosen. A mixed-case .Klg is not
  // matched and gets .klg appended.
  if (chosen.find(".klg") != std::string::npos || chosen.find(".KLG") != std::string::npos) {
    return chosen;
  }
  return chosen + ".klg";
}

}  // namespace vq
