// The .klg waveform file: a 20-byte little-endian header (magic 0xEE00EE01, stamp count,
// time-scale index, baud index, data format) and then the stamps as uint32 in capture order.
//
// A load checks the header whole before anything changes: a wrong magic, a header shorter than 20
// bytes, a time-scale index outside 0-8, a baud index outside 0-6, a data format outside 0-3 or a
// negative count refuses the file. A file that ends before its count gives the stamps present (the
// count becomes what was read); at most 1,000,000 stamps are taken, the limit of capture and save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

constexpr uint32_t kKlgMagic = 0xEE00EE01;
constexpr size_t kKlgHeaderSize = 20;

struct KlgHeader {
  uint32_t magic = kKlgMagic;
  int32_t count = 0;
  int32_t timeScaleIndex = 0;
  int32_t baudIndex = 0;
  int32_t dataFormat = 0;
};

struct KlgFile {
  KlgHeader header;
  std::vector<uint32_t> stamps;  // header.count of them
};

enum class KlgResult {
  kOk,
  kOpenFailed,  // "The file can not be openned！" (load) / "Save file error!" (save)
  kBadFormat,   // "the File Format is Error！"
  kWriteFailed,  // "Save file error!"
};

extern const char* const kKlgOpenFailedText;
extern const char* const kKlgFormatErrorText;
extern const char* const kKlgSaveErrorText;

// Parses a whole file image. On anything but kOk `file` is left as it was.
KlgResult ParseKlg(const uint8_t* data, size_t size, KlgFile& file);
// Reads a regular file and parses it; `file` changes only on kOk.
KlgResult LoadKlgFile(const std::string& path, KlgFile& file);
// The file image of a header and `count` stamps (the header's count is set to `count`).
std::vector<uint8_t> SerializeKlg(KlgHeader header, const uint32_t* stamps, int count);
// Writes through a temporary file beside the target; kOpenFailed or kWriteFailed leave any old
// file as it was.
KlgResult SaveKlgFile(const std::string& path, const KlgHeader& header, const uint32_t* stamps,
                      int count);

// The path a save uses: ".klg" appended unless the chosen path holds ".klg" or ".KLG" anywhere.
std::string KlgFilePath(const std::string& chosen);

}  // namespace vq
