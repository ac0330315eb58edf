// Fuzz target of the .klg loader: any bytes as a file image. A refused image must leave the
// output untouched; an accepted one holds a valid header and never more stamps than the image
// carries or a capture holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "logic/capture_buffer.h"
#include "logic/klg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vq::KlgFile file;
  file.header.count = -7;  // a marker a refused image must leave as it is
  const vq::KlgResult result = vq::ParseKlg(data, size, file);
  if (result != vq::KlgResult::kOk) {
    if (file.header.count != -7 || !file.stamps.empty()) std::abort();
    return 0;
  }
  const size_t count = static_cast<size_t>(file.header.count);
  if (file.header.count < 0 || count != file.stamps.size()) std::abort();
  if (count > vq::kLogicCapacity || vq::kKlgHeaderSize + 4 * count > size) std::abort();
  if (file.header.baudIndex < 0 || file.header.baudIndex > 6) std::abort();
  if (file.header.dataFormat < 0 || file.header.dataFormat > 3) std::abort();
  if (file.header.timeScaleIndex < 0 || file.header.timeScaleIndex > 8) std::abort();
  return 0;
}
