/*
 * Converts between the simulator's item table and its on-disk file, and loads and saves that file.
 * EncodeSimFile lays out a little-endian header followed by the raw parameter and item bytes.
 * DecodeSimFile checks a whole byte image into a SimFileContents. ReadSimFile feeds it from a
 * regular file, and ApplySimFile copies a checked result into the shared table under
 * EcuSimTableMutex(). The two loaders turn any failure into a message built by SimLoadErrorText.
 * Save and the path helpers build where the file lives.
 */
#include "simulator/sim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "app/regular_file.h"
#include "app/replacing_file.h"
#include "platform/message_box.h"

namespace vq {

const char* const kDefaultSimFileName = "Obd2DeFault.DAT";
const char* const kSaveFileErrorText = "Save file error!";

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "items and parameters are kept in memory as the file stores them");

namespace {

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Inclusive at both ends.
bool Within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Every length of an item within the field it counts.
bool ItemLengthsFit(const EcuSimItem& item) {
  // The message count may be 0, 1 or 2, and the note must hold a NUL inside its field, so it can
  // be read as a C string.
  return Within(item.requestLength, 0, sizeof item.request) && Within(item.ackLength, 0, sizeof item.ack) &&
         Within(item.message1Length, 0, sizeof item.message1) &&
         Within(item.message2Length, 0, sizeof item.message2) && Within(item.messageCount, 0, 2) &&
         std::memchr(item.note, '\0', sizeof item.note) != nullptr;
}

// The data bytes one K-line or J1850 response frame carries, as the item editor offers them.
bool FrameLengthFits(const EcuSimItem& item) { return Within(item.frameLength, 1, kEcuSimMaxFrameLength); }

// Closes the descriptor on every return of ReadSimFile once the open has succeeded.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

// A count below 0 writes no items, and one above kEcuSimMaxItems is cut to that limit, so the
// stored count always matches the bytes written. The parameter block and the items go out as their
// in-memory bytes; the static_assert above ties that to the file's byte order.
std::vector<uint8_t> EncodeSimFile(int32_t busIndex, const EcuSimParams& params,
                                   const EcuSimItem* items, int32_t count) {
  if (count < 0) count = 0;
  if (count > kEcuSimMaxItems) count = kEcuSimMaxItems;
  // A count of 0 gives a 140-byte file; the largest count gives kSimMaxFileSize bytes.
  std::vector<uint8_t> bytes(kSimHeaderSize + kSimItemSize * static_cast<size_t>(count));
  PutLe32(bytes.data(), kSimFileMagic);
  PutLe32(bytes.data() + 4, static_cast<uint32_t>(count));
  PutLe32(bytes.data() + 8, static_cast<uint32_t>(busIndex));
  // The parameter block fills bytes 12 to 139 of the header.
  std::memcpy(bytes.data() + 12, &params, sizeof params);
  if (count > 0) std::memcpy(bytes.data() + kSimHeaderSize, items, kSimItemSize * static_cast<size_t>(count));
  return bytes;
}

// The checks run in the order magic, header size, count, bus, exact size, then each item. The out
// fields are filled as far as the checks get, so the message can quote them.
SimFileError DecodeSimFile(const uint8_t* data, size_t size, SimFileContents* out) {
  out->size = size;
  out->badItem = -1;
  out->badFrameLength = 0;
  // A file shorter than 4 bytes reports kMagic, not kSize.
  if (size < 4 || GetLe32(data) != kSimFileMagic) return SimFileError::kMagic;
  if (size < kSimHeaderSize) return SimFileError::kSize;
  out->storedCount = static_cast<int32_t>(GetLe32(data + 4));
  out->busIndex = static_cast<int32_t>(GetLe32(data + 8));
  if (!Within(out->storedCount, 0, kEcuSimMaxItems)) return SimFileError::kCount;
  if (!Within(out->busIndex, 0, kEcuSimBusCount - 1)) return SimFileError::kBus;
  const size_t count = static_cast<size_t>(out->storedCount);
  // The size must be exact. Two items need 140 + 2 × 808 = 1756 bytes, and 1757 bytes fail.
  if (size != kSimHeaderSize + kSimItemSize * count) return SimFileError::kSize;

  // Items go into a local vector first, so out->items stays untouched unless every item passes.
  std::vector<EcuSimItem> items(count);
  if (count > 0) std::memcpy(items.data(), data + kSimHeaderSize, kSimItemSize * count);
  for (size_t i = 0; i < count; ++i) {
    if (!ItemLengthsFit(items[i])) {
      out->badItem = static_cast<int>(i);
      return SimFileError::kItemLength;
    }
    if (!FrameLengthFits(items[i])) {
      out->badItem = static_cast<int>(i);
      out->badFrameLength = items[i].frameLength;
      return SimFileError::kFrameLength;
    }
  }
  std::memcpy(&out->params, data + 12, sizeof out->params);
  out->items = std::move(items);
  return SimFileError::kNone;
}

SimFileError ReadSimFile(const std::string& path, SimFileContents* out) {
  // Only a regular file is read; anything else is refused before it is opened.
  int fd = -1;
  if (OpenRegularFile(path, &fd) != RegularFileOpen::kOpened) return SimFileError::kOpenFailed;
  FdCloser closer(fd);
  struct stat info {};
  // fstat is used only for the real size quoted in a too-long message.
  if (::fstat(fd, &info) != 0) return SimFileError::kOpenFailed;

  // One byte more than the largest valid file tells a file that is too long.
  std::vector<uint8_t> bytes(kSimMaxFileSize + 1);
  size_t size = 0;
  // Reads until end of file or one byte past the largest valid size; short reads and EINTR just
  // repeat the read.
  while (size < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SimFileError::kOpenFailed;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  const SimFileError error = DecodeSimFile(bytes.data(), size, out);
  // Only the start of a file longer than any table was read: its message names its real size.
  if (error == SimFileError::kSize && size == bytes.size() && info.st_size > static_cast<off_t>(size)) {
    out->size = static_cast<size_t>(info.st_size);
  }
  return error;
}

// The count is stored as 0 before the items change and set to the new count after, all under the
// table mutex. A reader of the count alone thus never sees more items than have been copied.
void ApplySimFile(const SimFileContents& contents) {
  const int32_t count = static_cast<int32_t>(contents.items.size());
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  g_EcuSimItemCount.store(0);
  if (count > 0) std::memcpy(g_EcuSimItems, contents.items.data(), kSimItemSize * contents.items.size());
  std::memcpy(&g_EcuSimParams, &contents.params, sizeof g_EcuSimParams);
  g_EcuSimItemCount.store(count);
}

// Encodes the current globals. Any failure in opening, writing or committing the replacing writer
// gives kWriteFailed, and the target is replaced only by Commit.
SimFileError SaveSimFile(const std::string& path, int32_t busIndex) {
  const std::vector<uint8_t> bytes =
      EncodeSimFile(busIndex, g_EcuSimParams, g_EcuSimItems, g_EcuSimItemCount.load());
  ReplacingFileWriter file;
  if (!file.Open(path) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    return SimFileError::kWriteFailed;
  }
  return SimFileError::kNone;
}

// On failure the message is shown, the OBD2 default parameters are loaded, the table is emptied,
// and bus 0 is returned.
int32_t LoadDefaultSimFile(const std::string& path) {
  SimFileContents contents;
  const SimFileError error = ReadSimFile(path, &contents);
  if (error == SimFileError::kNone) {
    ApplySimFile(contents);
    return contents.busIndex;
  }
  AppMessageBox(SimLoadErrorText(error, contents, true));
  LoadObd2DefaultParams();
  g_EcuSimItemCount.store(0);
  return 0;
}

// `*busIndex` is written only when the file was taken.
bool LoadSimFile(const std::string& path, int32_t* busIndex) {
  SimFileContents contents;
  const SimFileError error = ReadSimFile(path, &contents);
  if (error != SimFileError::kNone) {
    AppMessageBox(SimLoadErrorText(error, contents, false));
    return false;
  }
  ApplySimFile(contents);
  *busIndex = contents.busIndex;
  return true;
}

// An open failure has its own text. Every other error gets a heading plus, for count, bus, size
// and item errors, a line with the offending value. Item numbers are shown from 1.
std::string SimLoadErrorText(SimFileError error, const SimFileContents& seen, bool defaultFile) {
  if (error == SimFileError::kOpenFailed) {
    return defaultFile ? std::string("fail to Open file : ") + kDefaultSimFileName
                       : std::string("Fail to Open the File！");
  }
  std::string text = defaultFile ? std::string(kDefaultSimFileName) + "  Format error!"
                                 : std::string("File Format Error！");
  switch (error) {
    case SimFileError::kCount:
      text += "\nThe item count " + std::to_string(seen.storedCount) + " is outside 0 to 1000.";
      break;
    case SimFileError::kBus:
      text += "\nThe bus index " + std::to_string(seen.busIndex) + " is outside 0 to 6.";
      break;
    case SimFileError::kSize:
      // Reached only when the magic matched but the 140-byte header is incomplete, which is before
      // storedCount was read.
      if (seen.size < kSimHeaderSize) {
        text += "\nThe file is shorter than its 140-byte header.";
      } else {
        text += "\nThe file has " + std::to_string(seen.size) + " bytes; " +
                std::to_string(seen.storedCount) + " items need " +
                std::to_string(kSimHeaderSize + kSimItemSize * static_cast<size_t>(seen.storedCount)) +
                ".";
      }
      break;
    case SimFileError::kItemLength:
      text += "\nItem " + std::to_string(seen.badItem + 1) + " has a length outside its field.";
      break;
    case SimFileError::kFrameLength:
      text += "\nThe frame length " + std::to_string(seen.badFrameLength) + " of item " +
              std::to_string(seen.badItem + 1) + " is outside 1 to 8.";
      break;
    default:
      break;
  }
  return text;
}

// The test looks anywhere in the path: "a.sim.bak" is kept as it is, while "car" becomes
// "car.sim".
std::string SimFilePath(const std::string& chosen) {
  if (chosen.find(".sim") != std::string::npos || chosen.find(".SIM") != std::string::npos) {
    return chosen;
  }
  return chosen + ".sim";
}

// Resolves the running executable through /proc/self/exe. The result keeps its trailing slash so a
// file name can be appended directly; on failure the default path is the bare file name.
std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {
// Function-local static, empty until SetDefaultSimFileFolder gives a folder.
std::string& DefaultFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetDefaultSimFileFolder(const std::string& folder) { DefaultFolderOverride() = folder; }

std::string DefaultSimFilePath() {
  const std::string& folder = DefaultFolderOverride();
  if (folder.empty()) return ProgramFolder() + kDefaultSimFileName;
  // Adds a slash only when missing: "/tmp" and "/tmp/" both give "/tmp/Obd2DeFault.DAT".
  return folder + (folder.back() == '/' ? "" : "/") + kDefaultSimFileName;
}

}  // namespace vq
