/*
 * Fills the host's J1850 register image with one of the two ready-made settings and turns an image
 * into the ordered list of register, block and table writes that downloads it. J1850SettingImage
 * is LoadJ1850Setting run on a fresh image. Ifr3DataCount reads the image's JCON0 bit to tell IFR3
 * data bytes from the CRC place.
 */
#include "consoles/serial/j1850_registers.h"

#include <algorithm>

namespace vq {

size_t J1850RegisterImage::Ifr3DataCount(int buffer) const {
  const size_t length = Ifr3Length(buffer);
  if (length == 0) return 0;
  // When JCON0 bit 1 is set the length counts the CRC: length 5 gives 4 data bytes; the result is
  // capped at the 10-byte buffer.
  const size_t data = Ifr3IncludesCrc() ? length - 1 : length;
  return std::min(data, kJ1850Ifr3Size);
}

void LoadJ1850Setting(J1850RegisterImage& image, int setting, bool pwm) {
  // Both settings set only the IFR3-includes-CRC bit, so one-byte headers are off.
  image.jcon0 = kJcon0Ifr3IncludesCrc;
  image.mode = static_cast<uint8_t>((pwm ? kJ1850ModePwm : 0) | kJ1850ModeLowBits);
  image.ifr3B0Length = 0;
  image.ifr3B1Length = 0;
  image.idifrcon.fill(0);
  image.idbuff.fill(0);
  image.idbuff[0] = 0xF1;  // the tester's physical address
  if (setting == kJ1850Obd2Default) {
    // IFR types per header pattern YZZ = 000 to 111.
    const uint8_t types[8] = {2, 1, 2, 3, 1, 3, 0, 3};
    for (size_t k = 0; k < 8; ++k) image.yzzcon[k] = static_cast<uint8_t>(types[k] << 4);
    image.hdfilter.fill(0);
    image.hdfilter[0xF1] = kHdFilterPhysical;    // the tester
    image.hdfilter[0x6B] = kHdFilterFunctional;  // OBD responses
  } else {
    image.yzzcon.fill(0);
    // Receive all: every byte value is accepted as header ID, physical and functional, with no IFR
    // for any header pattern.
    image.hdfilter.fill(kHdFilterHeaderId | kHdFilterPhysical | kHdFilterFunctional);
  }
}

J1850RegisterImage J1850SettingImage(int setting, bool pwm) {
  J1850RegisterImage image;
  LoadJ1850Setting(image, setting, pwm);
  return image;
}

DownloadPlan J1850DownloadPlan(const J1850RegisterImage& image) {
  DownloadPlan plan;
  auto reg = [&plan](uint8_t r, uint8_t value) { plan.push_back(DownloadStep::RegisterPacket(r, value, 0x00)); };
  reg(0x17, 0x00);
  reg(0x3B, 0x00);
  reg(0x05, 0xFF);
  reg(0x01, 0x95);
  reg(kJ1850RegJcon0, image.jcon0);
  reg(kJ1850RegMode, image.mode);
  plan.push_back(DownloadStep::Block(kJ1850BlockYzzcon, {image.yzzcon.begin(), image.yzzcon.end()}));
  plan.push_back(DownloadStep::Block(kJ1850BlockIdbuff, {image.idbuff.begin(), image.idbuff.end()}));
  plan.push_back(DownloadStep::Block(kJ1850BlockIfr3B0, {image.ifr3B0.begin(), image.ifr3B0.end()}));
  plan.push_back(DownloadStep::Block(kJ1850BlockIfr3B1, {image.ifr3B1.begin(), image.ifr3B1.end()}));
  plan.push_back(DownloadStep::Data(kJ1850TableIdifrcon, {image.idifrcon.begin(), image.idifrcon.end()}));
  plan.push_back(DownloadStep::Data(kJ1850TableHdfilter, {image.hdfilter.begin(), image.hdfilter.end()}));
  reg(kJ1850RegIfr3B0Length, image.ifr3B0Length);
  reg(kJ1850RegIfr3B1Length, image.ifr3B1Length);
  return plan;
}

}  // namespace vq
