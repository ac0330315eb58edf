/*
 * Turns control events from a CAN console's panel into edits of the console's CanRegisterImage and
 * bit-rate row, and builds UiUpdate lists that show the image back. CanPanelConfig decides for
 * each control id whether the panel has it, whether the console handles it itself, and whether it
 * is disabled. Each On* handler checks Owns and IsDisabled first and returns an empty update when
 * either fails. ShowAll composes ShowBitTiming and ShowIdentifiers, and the free Enter* and
 * *FieldValue helpers give consoles the same parsing for their own fields.
 */
#include "consoles/can/can_panel.h"

#include <algorithm>
#include <climits>

#include "app/hex_text.h"

namespace vq {

using namespace can_ids;

namespace can_panel_texts {
const char* const kBusTitle = "BUS Select（PINSEL）";
const char* const kModeTitle = "CCTRL0(MODE)";
const char* const kBitTitle = "Bit and Baudrate set";
const char* const kFilterTitle = "Set Filters";
const char* const kMaskTitle = "Set Mask Register";
const char* const kFlowTitle = "FLOWCTRL (Register CPROCON)";
const char* const kBrpMax = "BRP Max Value = 63";
const char* const kSjwItems[4] = {"1TQ", "2TQ", "3TQ", "4TQ"};
const char* const kTqItems[8] = {"1TQ", "2TQ", "3TQ", "4TQ", "5TQ", "6TQ", "7TQ", "8TQ"};
const char* const kMskSelItems[4] = {"0", "1", "2", "None"};
const char* const kFxbpItems[9] = {"0", "1", "2", "3", "4", "5", "6", "7", "FIFO"};
const char* const kDlcMax = "DLC is not more than 8 bytes";
}  // namespace can_panel_texts

namespace {

// Returns the position of id in a control table, or -1. The tables are parallel, so position i in
// kFilter29 is image.filters[i] and pairs with kFilter11[i].
template <size_t N>
int IndexIn(const std::array<int, N>& ids, int id) {
  for (size_t i = 0; i < N; ++i) {
    if (ids[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// This is the group that controllerEnabled switches off as a whole in IsDisabled.
bool IsControllerControl(int id) {
  static const int kIds[] = {kBusHigh, kBusSingleWire, kEn,    kNstb,    kModeNormal, kModeLoopback,
                             kModeListen, kBitRate,   kSjw,   kSeg2ph, kSeg1ph,     kPrseg, kBrp};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

bool IsFilterOrMaskControl(int id) {
  return IndexIn(kFilterEnable, id) >= 0 || IndexIn(kFilterExide, id) >= 0 || IndexIn(kFilterMskSel, id) >= 0 ||
         IndexIn(kFilterFxbp, id) >= 0 || IndexIn(kFilter29, id) >= 0 || IndexIn(kFilter11, id) >= 0 ||
         IndexIn(kMaskMide, id) >= 0 || IndexIn(kMask29, id) >= 0 || IndexIn(kMask11, id) >= 0;
}

// For example, byte 0x05 with bit 0x02 on gives 0x07, and with bit 0x01 off gives 0x04.
uint8_t WithBit(uint8_t byte, uint8_t bit, bool on) {
  return static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

}  // namespace

// Blanks are dropped before conversion, so "7 DF" reads as "7DF".
uint32_t CanHexFieldValue(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  return HexTextToInt(digits);
}

// Digits are read only up to the first non-digit: "12a3" gives 12 and "-5" gives 0. The clamp at
// every step keeps a long digit run from overflowing.
int CanDecimalFieldValue(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

// Bytes fill frame.data from index 0. When a ninth byte arrives, the edit is rewritten with the
// eight already stored and the box is queued, so DLC ends at 8. Empty text gives DLC 0.
UiUpdate EnterCanFrameData(CanFrameImage& frame, const std::string& text, int dataId, int dlcId,
                           const char* tooLong) {
  UiUpdate u;
  std::string cleaned = text;
  const std::vector<uint8_t> bytes = HexTextToBytes(cleaned);
  uint8_t dlc = 0;
  for (uint8_t b : bytes) {
    if (dlc == 8) {
      u.SetText(dataId, BytesToHexText(frame.data.data(), 8)).Box(tooLong);
      break;
    }
    frame.data[dlc++] = b;
  }
  SetFrameDlc(frame, dlc);
  u.SetText(dlcId, std::to_string(dlc));
  return u;
}

// With maximum 15, the text "20" stores 15, rewrites the edit to "15" and shows message. Text that
// starts with a non-digit stores 0.
UiUpdate EnterCanByteField(int id, const std::string& text, uint8_t& field, int maximum, const char* message) {
  UiUpdate u;
  const int value = CanDecimalFieldValue(text);
  if (value > maximum) {
    field = static_cast<uint8_t>(maximum);
    u.SetText(id, std::to_string(maximum)).Box(message);
  } else {
    field = static_cast<uint8_t>(value);
  }
  return u;
}

// Controller, filter, mask, protocol-enable and PTYPE controls always belong to the panel. OP0E
// and OP1E belong to it only with hasOpEnables.
bool CanPanelConfig::HasControl(int id) const {
  if (IsControllerControl(id) || IsFilterOrMaskControl(id)) return true;
  if (id == kEnableProtocol || id == kPtype) return true;
  return hasOpEnables && (id == kOp0e || id == kOp1e);
}

bool CanPanelConfig::IsOwn(int id) const {
  return std::find(ownControls.begin(), ownControls.end(), id) != ownControls.end();
}

// PTYPE's disabling follows ptypeEnabled. Any other control is disabled only when it is listed in
// disabledControls.
bool CanPanelConfig::IsDisabled(int id) const {
  if (!controllerEnabled && IsControllerControl(id)) return true;
  if (!ptypeEnabled && id == kPtype) return true;
  return std::find(disabledControls.begin(), disabledControls.end(), id) != disabledControls.end();
}

const CanPanelConfig& Iso15765PanelConfig() {
  // Built once, on the first call. PTYPE is listed as the console's own, so Owns is false for it
  // and the panel ignores its events.
  static const CanPanelConfig config = [] {
    CanPanelConfig c;
    c.ptypeItems = {"000 ISO15765 STD ADDR", "001 ISO15765 EXT ADDR"};
    c.ownControls = {kPtype};
    return c;
  }();
  return config;
}

// Only references are held: the config, image and row index must outlive this object, and every
// edit lands directly in the console's image.
CanPanelLogic::CanPanelLogic(const CanPanelConfig& config, CanRegisterImage& image, int& bitRateIndex)
    : config_(config), image_(image), bitRateIndex_(bitRateIndex) {}

UiUpdate CanPanelLogic::ShowBitTiming() const {
  UiUpdate u;
  u.Select(kBitRate, bitRateIndex_);
  u.Select(kSjw, image_.Sjw());
  u.Select(kSeg2ph, image_.Seg2ph());
  u.Select(kSeg1ph, image_.Seg1ph());
  u.Select(kPrseg, image_.Prseg());
  u.SetText(kBrp, std::to_string(image_.Brp()));
  // SJW, SEG2PH, SEG1PH, PRSEG and BRP can be edited only on the user-defined row. Other rows take
  // their values from ApplyBitTimingRow.
  const bool userRow = bitRateIndex_ == kCanUserDefinedRow;
  for (int id : {kSjw, kSeg2ph, kSeg1ph, kPrseg, kBrp}) u.Enable(id, userRow && !config_.IsDisabled(id));
  u.Enable(kBitRate, !config_.IsDisabled(kBitRate));
  return u;
}

UiUpdate CanPanelLogic::ShowIdentifiers() const {
  UiUpdate u;
  for (int i = 0; i < kCanFilterCount; ++i) {
    // Each filter and mask word is shown twice from the same word: as a 29-bit identifier (Hex8)
    // and as an 11-bit SID (Hex3).
    u.SetText(kFilter29[i], Hex8(CanWordIdentifier29(image_.filters[i])));
    u.SetText(kFilter11[i], Hex3(CanWordSid(image_.filters[i])));
  }
  for (int i = 0; i < kCanMaskCount; ++i) {
    u.SetText(kMask29[i], Hex8(CanWordIdentifier29(image_.masks[i])));
    u.SetText(kMask11[i], Hex3(CanWordSid(image_.masks[i])));
  }
  return u;
}

UiUpdate CanPanelLogic::ShowAll() const {
  UiUpdate u;
  u.Check(kBusHigh, image_.busSelect == 0);
  u.Check(kBusSingleWire, image_.busSelect == 1);
  u.Check(kEn, image_.transceiver & 1);
  u.Check(kNstb, (image_.transceiver >> 1) & 1);
  // Only the low 3 mode bits count: 0 checks Normal, 2 checks Loopback, and any other value, such
  // as 1 or 3, checks Listen.
  const uint8_t mode = image_.mode & 7;
  u.Check(kModeNormal, mode == 0);
  u.Check(kModeLoopback, mode == 2);
  u.Check(kModeListen, mode != 0 && mode != 2);
  u.Append(ShowBitTiming());
  for (int i = 0; i < kCanFilterCount; ++i) {
    u.Check(kFilterEnable[i], (image_.filterEnables0 >> i) & 1);
    u.Select(kFilterExide[i], CanWordIdeBit(image_.filters[i]) ? 1 : 0);
    u.Select(kFilterMskSel[i], image_.MaskSelect(i));
    // A nibble with bit 3 set shows as item 8, "FIFO": 0xF shows 8, and 5 shows 5.
    const uint8_t nibble = image_.BufferPointer(i);
    u.Select(kFilterFxbp[i], (nibble & 8) ? 8 : nibble);
  }
  for (int i = 0; i < kCanMaskCount; ++i) u.Select(kMaskMide[i], CanWordIdeBit(image_.masks[i]) ? 1 : 0);
  u.Append(ShowIdentifiers());
  u.Check(kEnableProtocol, image_.cprocon & kCproconEnable);
  if (config_.hasOpEnables) {
    u.Check(kOp0e, image_.cprocon & kCproconOp0e);
    u.Check(kOp1e, image_.cprocon & kCproconOp1e);
  }
  u.Select(kPtype, image_.Ptype());
  for (int id : {kBusHigh, kBusSingleWire, kEn, kNstb, kModeNormal, kModeLoopback, kModeListen}) {
    u.Enable(id, !config_.IsDisabled(id));
  }
  // Filter, mask and flow controls get no other Enable entry from ShowAll, so only the listed ones
  // are touched here.
  for (int id : config_.disabledControls) u.Enable(id, false);
  u.Enable(kPtype, config_.ptypeEnabled);
  return u;
}

// An out-of-range row gives an empty update with nothing changed. A valid row rewrites the image's
// timing registers before they are shown.
UiUpdate CanPanelLogic::SelectBitRate(int index) {
  if (index < 0 || index >= kCanBitTimingRows) return UiUpdate();
  bitRateIndex_ = index;
  ApplyBitTimingRow(image_, index);
  return ShowBitTiming();
}

UiUpdate CanPanelLogic::OnTextChanged(int id, const std::string& text) {
  if (!Owns(id) || config_.IsDisabled(id)) return UiUpdate();
  UiUpdate u;
  // BRP takes the low 6 bits of bitTiming1 and keeps SJW in bits 6-7. For example, 70 stores 6 and
  // rewrites the edit to "6" with the box.
  if (id == kBrp) {
    const int value = CanDecimalFieldValue(text);
    image_.bitTiming1 = static_cast<uint8_t>((image_.bitTiming1 & 0xC0) | (value & 0x3F));
    if (value > 63) u.SetText(kBrp, std::to_string(value & 0x3F)).Box(can_panel_texts::kBrpMax);
    return u;
  }
  // The remaining fields are hex. A 29-bit edit also refreshes the matching 11-bit edit, but an
  // 11-bit edit leaves the 29-bit text alone until OnFocusLost.
  const uint32_t value = CanHexFieldValue(text);
  if (int i = IndexIn(kFilter29, id); i >= 0) {
    image_.filters[i] = CanWordWithIdentifier29(image_.filters[i], value);
    return u.SetText(kFilter11[i], Hex3(CanWordSid(image_.filters[i])));
  }
  if (int i = IndexIn(kMask29, id); i >= 0) {
    image_.masks[i] = CanWordWithIdentifier29(image_.masks[i], value);
    return u.SetText(kMask11[i], Hex3(CanWordSid(image_.masks[i])));
  }
  if (int i = IndexIn(kFilter11, id); i >= 0) {
    image_.filters[i] = CanWordWithSid(image_.filters[i], static_cast<uint16_t>(value));
    return u;
  }
  if (int i = IndexIn(kMask11, id); i >= 0) {
    image_.masks[i] = CanWordWithSid(image_.masks[i], static_cast<uint16_t>(value));
    return u;
  }
  return u;
}

// The edit is rewritten from the image, which normalizes whatever was typed; the text argument is
// not used.
UiUpdate CanPanelLogic::OnFocusLost(int id, const std::string& /*text*/) {
  if (!Owns(id) || config_.IsDisabled(id)) return UiUpdate();
  UiUpdate u;
  if (int i = IndexIn(kFilter29, id); i >= 0) return u.SetText(id, Hex8(CanWordIdentifier29(image_.filters[i])));
  if (int i = IndexIn(kMask29, id); i >= 0) return u.SetText(id, Hex8(CanWordIdentifier29(image_.masks[i])));
  if (int i = IndexIn(kFilter11, id); i >= 0) {
    return u.SetText(id, Hex3(CanWordSid(image_.filters[i])))
        .SetText(kFilter29[i], Hex8(CanWordIdentifier29(image_.filters[i])));
  }
  if (int i = IndexIn(kMask11, id); i >= 0) {
    return u.SetText(id, Hex3(CanWordSid(image_.masks[i])))
        .SetText(kMask29[i], Hex8(CanWordIdentifier29(image_.masks[i])));
  }
  return u;
}

// Always returns an empty update, because the clicked control already shows its new state.
UiUpdate CanPanelLogic::OnClicked(int id, bool checked) {
  if (!Owns(id) || config_.IsDisabled(id)) return UiUpdate();
  if (int i = IndexIn(kFilterEnable, id); i >= 0) {
    image_.filterEnables0 = WithBit(image_.filterEnables0, static_cast<uint8_t>(1 << i), checked);
  } else if (id == kEnableProtocol) {
    image_.cprocon = WithBit(image_.cprocon, kCproconEnable, checked);
  } else if (id == kOp0e) {
    image_.cprocon = WithBit(image_.cprocon, kCproconOp0e, checked);
  } else if (id == kOp1e) {
    image_.cprocon = WithBit(image_.cprocon, kCproconOp1e, checked);
  } else if (id == kBusHigh || id == kBusSingleWire) {
    // Radio pairs act only on the checked event; unchecking a button changes nothing.
    if (checked) image_.busSelect = id == kBusHigh ? 0 : 1;
  } else if (id == kEn) {
    image_.transceiver = WithBit(image_.transceiver, 0x01, checked);
  } else if (id == kNstb) {
    image_.transceiver = WithBit(image_.transceiver, 0x02, checked);
  } else if (id == kModeNormal || id == kModeLoopback || id == kModeListen) {
    if (checked) {
      // Listen writes 3, and the other mode bits of the byte are kept.
      const uint8_t mode = id == kModeNormal ? 0 : id == kModeLoopback ? 2 : 3;
      image_.mode = static_cast<uint8_t>((image_.mode & ~7) | mode);
    }
  }
  return UiUpdate();
}

UiUpdate CanPanelLogic::OnSelectionChanged(int id, int index) {
  // A negative index, such as a cleared combo, is ignored.
  if (!Owns(id) || config_.IsDisabled(id) || index < 0) return UiUpdate();
  if (int i = IndexIn(kFilterExide, id); i >= 0) {
    // Index 1 sets bit 3 of the filter word and index 0 clears it.
    image_.filters[i] = (image_.filters[i] & ~8u) | (index == 1 ? 8u : 0u);
  } else if (int i = IndexIn(kFilterMskSel, id); i >= 0) {
    // The index is clamped to 3, the "None" item.
    image_.SetMaskSelect(i, static_cast<uint8_t>(std::min(index, 3)));
  } else if (int i = IndexIn(kFilterFxbp, id); i >= 0) {
    // Index 8 ("FIFO") or above stores 0xF, which ShowAll maps back to item 8.
    image_.SetBufferPointer(i, index >= 8 ? 0xF : static_cast<uint8_t>(index));
  } else if (int i = IndexIn(kMaskMide, id); i >= 0) {
    image_.masks[i] = (image_.masks[i] & ~8u) | (index == 1 ? 8u : 0u);
  } else if (id == kPtype) {
    image_.cprocon = static_cast<uint8_t>((image_.cprocon & ~kCproconPtypeMask) | (index & kCproconPtypeMask));
  } else if (id == kBitRate) {
    return SelectBitRate(index);
  } else if (id == kSjw) {
    // SJW goes into bits 6-7 of bitTiming1 and BRP's bits are kept; index 2 puts 0x80 there.
    image_.bitTiming1 = static_cast<uint8_t>((image_.bitTiming1 & 0x3F) | (index & 3) << 6);
  } else if (id == kSeg1ph) {
    // SEG1PH goes into bits 3-5 of bitTiming2, PRSEG into bits 0-2, and SEG2PH into bits 0-2 of
    // bitTiming3.
    image_.bitTiming2 = static_cast<uint8_t>((image_.bitTiming2 & ~0x38) | (index & 7) << 3);
  } else if (id == kPrseg) {
    image_.bitTiming2 = static_cast<uint8_t>((image_.bitTiming2 & ~0x07) | (index & 7));
  } else if (id == kSeg2ph) {
    image_.bitTiming3 = static_cast<uint8_t>((image_.bitTiming3 & ~0x07) | (index & 7));
  }
  return UiUpdate();
}

}  // namespace vq
