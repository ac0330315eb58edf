// The .sim file (also Obd2DeFault.DAT): a 140-byte header (magic 0xEA901800, item count 0..1000,
// bus index 0..6, the 128-byte parameter block) followed by exactly item-count 808-byte items.
// A loader reads the whole file, checks all of it, and only then replaces the table and the
// parameters; a file that fails any check changes nothing. A save writes a temporary file beside
// the target and renames it over the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/sim_data.h"

namespace vq {

constexpr uint32_t kSimFileMagic = 0xEA901800;
constexpr size_t kSimHeaderSize = 140;
constexpr size_t kSimItemSize = sizeof(EcuSimItem);
constexpr size_t kSimMaxFileSize = kSimHeaderSize + kSimItemSize * kEcuSimMaxItems;
extern const char* const kDefaultSimFileName;  // "Obd2DeFault.DAT"

enum class SimFileError {
  kNone,
  kOpenFailed,   // missing, not a regular file, unreadable
  kMagic,        // the first four bytes are not 00 18 90 EA (or the file is shorter than them)
  kCount,        // item count outside 0..1000
  kBus,          // bus index outside 0..6
  kSize,         // not exactly 140 + 808 x count bytes
  kItemLength,   // an item's length is outside its field
  kFrameLength,  // an item's frame length is outside 1..8
  kWriteFailed,  // a save could not create, write or rename its file
};

// A whole file's content, checked. The header fields and the size are filled as far as the file
// holds them also when a check fails (for the message); the parameters and items only on success.
struct SimFileContents {
  int32_t busIndex = 0;
  int32_t storedCount = 0;
  size_t size = 0;
  int badItem = -1;  // kItemLength, kFrameLength: the first item that fails its check
  int32_t badFrameLength = 0;  // kFrameLength: that item's frame length
  EcuSimParams params{};
  std::vector<EcuSimItem> items;
};

// The file's bytes for a table, a bus index and a parameter block.
std::vector<uint8_t> EncodeSimFile(int32_t busIndex, const EcuSimParams& params,
                                   const EcuSimItem* items, int32_t count);
// Checks a whole file's bytes.
SimFileError DecodeSimFile(const uint8_t* data, size_t size, SimFileContents* out);
// Reads a regular file (at most the largest valid size plus one byte) and decodes it.
SimFileError ReadSimFile(const std::string& path, SimFileContents* out);

// Replaces the table (count and items) and the parameter block with a checked file's content.
void ApplySimFile(const SimFileContents& contents);

// Saves the table, its count, the bus index and the parameters to `path`.
SimFileError SaveSimFile(const std::string& path, int32_t busIndex);

// The default load at the dialog's start: the file's table and parameters, and its bus index as
// the result. A file that cannot be read or fails a check shows its message and leaves the OBD2
// default parameters, no items, and bus 0.
int32_t LoadDefaultSimFile(const std::string& path);
// Load From File after the user chose `path`: true and the stored bus in `busIndex` when the file
// was taken; otherwise its message is shown and nothing changes.
bool LoadSimFile(const std::string& path, int32_t* busIndex);

// The messages the loads show. `defaultFile` chooses the default load's texts.
std::string SimLoadErrorText(SimFileError error, const SimFileContents& seen, bool defaultFile);
extern const char* const kSaveFileErrorText;  // "Save file error!"

// The path a save uses: ".sim" appended unless the chosen path contains ".sim" or ".SIM".
std::string SimFilePath(const std::string& chosen);

// The folder of the running program ("" when it cannot be found), and the default file in it
// (in the folder SetDefaultSimFileFolder gave, when one was given: tests).
std::string ProgramFolder();
std::string DefaultSimFilePath();
void SetDefaultSimFileFolder(const std::string& folder);  // empty: the program's folder

}  // namespace vq
