/*
 * Reads and writes bit fields of the register image for table-driven check boxes and combo boxes.
 * Each BitControl row names a register and a mask, and BitRegisterRef maps the row's register to
 * its byte. Apply and show both shift by the position of the mask's lowest set bit.
 */
#include "consoles/serial/frame_check_bits.h"

namespace vq {

namespace {

// Counts the zero bits below the mask's lowest set bit; a mask of 0 gives 8.
int LowestBit(uint8_t mask) {
  int shift = 0;
  while (shift < 8 && !(mask & (1u << shift))) ++shift;
  return shift;
}

}  // namespace

uint8_t& BitRegisterRef(KLineRegisterImage& image, BitRegister reg) {
  switch (reg) {
    case BitRegister::kUfrmv:
      return image.ufrmv;
    case BitRegister::kUflencon:
      return image.uflencon;
    case BitRegister::kConb:
    // Any value outside the three enumerators also resolves to CONB.
    default:
      return image.conb();
  }
}

uint8_t BitRegisterValue(const KLineRegisterImage& image, BitRegister reg) {
  // The non-const reference is only read here, so the image is left unchanged.
  return BitRegisterRef(const_cast<KLineRegisterImage&>(image), reg);
}

int BitControlValue(const BitControl& control, const KLineRegisterImage& image) {
  const uint8_t bits = BitRegisterValue(image, control.reg) & control.mask;
  if (!control.isCombo) return bits == control.mask ? 1 : 0;
  // A combo reads the field shifted down. For example, mask 0x30 on register 0x25 gives bits 0x20,
  // shifted right by 4, which is 2.
  return bits >> LowestBit(control.mask);
}

const BitControl* FindBitControl(const std::vector<BitControl>& controls, int id) {
  for (const BitControl& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

bool ApplyBitControl(const std::vector<BitControl>& controls, KLineRegisterImage& image, int id, int value) {
  const BitControl* control = FindBitControl(controls, id);
  if (control == nullptr) return false;
  uint8_t bits = 0;
  if (control->isCombo) {
    const int shift = LowestBit(control->mask);
    // The field's width bounds the selection, so mask 0x30 allows 0 to 3. A value out of range
    // leaves the register untouched, but the call still returns true because the row exists.
    if (value < 0 || value > (control->mask >> shift)) return true;
    bits = static_cast<uint8_t>(value << shift);
  } else {
    bits = value ? control->mask : 0;
  }
  uint8_t& reg = BitRegisterRef(image, control->reg);
  // Only the mask's bits are cleared before the OR, so other fields that share the register keep
  // their values.
  reg = static_cast<uint8_t>((reg & ~control->mask) | bits);
  return true;
}

UiUpdate ShowBitControls(const std::vector<BitControl>& controls, const KLineRegisterImage& image) {
  UiUpdate update;
  for (const BitControl& control : controls) {
    if (control.isCombo) {
      update.Select(control.id, BitControlValue(control, image));
    } else {
      update.Check(control.id, BitControlValue(control, image) != 0);
    }
  }
  return update;
}

}  // namespace vq
