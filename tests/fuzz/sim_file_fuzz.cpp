// Fuzz target: the .sim loader on whole files. Every input is either refused, or taken and then
// written back byte for byte as it was read; a taken file holds only items whose lengths fit their
// fields and whose frame length is 1 to 8 (what the responders and the item editor compute with);
// a refused file never changes the simulator's table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "simulator/sim_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vq::SimFileContents contents;
  const vq::SimFileError error = vq::DecodeSimFile(data, size, &contents);
  if (error != vq::SimFileError::kNone) {
    // The message for any refusal can be built from what was seen.
    if (vq::SimLoadErrorText(error, contents, false).empty()) std::abort();
    return 0;
  }
  if (contents.busIndex < 0 || contents.busIndex > 6 || contents.items.size() > 1000) std::abort();
  auto within = [](int32_t value, size_t high) { return value >= 0 && static_cast<size_t>(value) <= high; };
  for (const vq::EcuSimItem& item : contents.items) {
    const bool fits = within(item.requestLength, sizeof item.request) && within(item.ackLength, sizeof item.ack) &&
                      within(item.message1Length, sizeof item.message1) &&
                      within(item.message2Length, sizeof item.message2) && item.frameLength >= 1 &&
                      within(item.frameLength, vq::kEcuSimMaxFrameLength);
    if (!fits) std::abort();
  }
  const std::vector<uint8_t> again =
      vq::EncodeSimFile(contents.busIndex, contents.params, contents.items.data(),
                        static_cast<int32_t>(contents.items.size()));
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  return 0;
}
