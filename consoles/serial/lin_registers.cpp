/*
 * Builds the LIN console's defaults and download plan: the engine part comes from LinProfile, then
 * the 64-byte ID table goes as one data write and each LACKB buffer as its own block write. It
 * also builds the packet that writes one LACKB buffer alone.
 */
#include "consoles/serial/lin_registers.h"

#include <algorithm>

#include "consoles/serial/lin_profile.h"
#include "device/usb_link.h"

namespace vq {

LinRegisterImage LinDefaultImage() {
  LinRegisterImage image;
  image.kline = LinProfile().defaultImage();
  image.idTable = DefaultLinIdTable();
  const uint8_t firsts[kLinLackbCount] = {0x10, 0x20, 0xA0, 0xB0};
  for (size_t n = 0; n < kLinLackbCount; ++n) {
    // Buffer n counts up from firsts[n]: LACKB2 is 0xA0 to 0xA7.
    for (size_t i = 0; i < kLinLackbSize; ++i) image.lackb[n][i] = static_cast<uint8_t>(firsts[n] + i);
  }
  image.reg3C = 0x00;
  return image;
}

DownloadPlan LinDownloadPlan(const LinRegisterImage& image) {
  DownloadPlan plan = LinProfile().downloadPlan(image.kline, image.reg3C);
  plan.push_back(DownloadStep::Data(kDataTargetLinIdTable, {image.idTable.begin(), image.idTable.end()}));
  for (size_t n = 0; n < kLinLackbCount; ++n) {
    plan.push_back(DownloadStep::Block(static_cast<uint8_t>(kLinLackbBlock0 + n),
                                       {image.lackb[n].begin(), image.lackb[n].end()}));
  }
  return plan;
}

std::vector<uint8_t> LinLackbWritePacket(size_t n, const LinLackb& bytes) {
  std::vector<uint8_t> packet(4 + kLinLackbSize, 0x00);
  packet[0] = CMD_WRITE_BLOCK;
  // n & 0x3 keeps the block within 0x30 to 0x33, so n 5 writes LACKB1; byte 3 stays 0 from the
  // fill.
  packet[1] = static_cast<uint8_t>(kLinLackbBlock0 + (n & 0x3));
  packet[2] = static_cast<uint8_t>(kLinLackbSize);
  std::copy(bytes.begin(), bytes.end(), packet.begin() + 4);
  return packet;
}

}  // namespace vq
