// The engine's frame-check and frame-length bits that the user-mode and SCI consoles expose as
// check boxes and combo boxes: UFRMV (per-byte checks, reverse value, last byte, CHKSUM, OFFSET),
// UFLENCON (frame length field, LRR, CHKMOD, LENP) and, in the user-mode console, CONB's RLEN,
// NKW2 and ENKW2. Each control is one row of a table: the register, the bits and the control's
// kind; one function applies any row and one shows them all.
#pragma once

#include <cstdint>
#include <vector>

#include "app/console_ui.h"
#include "consoles/serial/kline_registers.h"

namespace vq {

enum class BitRegister { kUfrmv, kUflencon, kConb };

struct BitControl {
  int id;
  BitRegister reg;
  uint8_t mask;   // the field's bits in the register
  bool isCombo;   // combo: the selection is the field's value; check box: all bits on or off
};

uint8_t& BitRegisterRef(KLineRegisterImage& image, BitRegister reg);
uint8_t BitRegisterValue(const KLineRegisterImage& image, BitRegister reg);
// The field's value (a check box: 1 when its bits are set).
int BitControlValue(const BitControl& control, const KLineRegisterImage& image);

// The row of `id`, or nullptr.
const BitControl* FindBitControl(const std::vector<BitControl>& controls, int id);
// Stores a check state (0 or 1) or a combo selection into the image. A selection that does not
// fit the field is ignored. Returns false when no row has the id.
bool ApplyBitControl(const std::vector<BitControl>& controls, KLineRegisterImage& image, int id, int value);
// Every row's control from the image.
UiUpdate ShowBitControls(const std::vector<BitControl>& controls, const KLineRegisterImage& image);

}  // namespace vq
