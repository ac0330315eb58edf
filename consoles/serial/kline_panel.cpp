/*
 * Gives each K-line console's KLinePanelConfig its behaviour: which control ids the panel owns,
 * and what each owned control event does to the console's register image and baud index.
 * KLinePanelLogic holds references to the config, image and baud index, so all three must outlive
 * it, and every edit lands directly in the console's own copy. Each event first checks Owns, which
 * is HasControl over the configured groups. Events return a UiUpdate describing widget changes
 * instead of touching widgets: ShowAll rebuilds every shown control from the image, and each event
 * echoes only the controls it affects. The panel_parts builders supply the edit, radio and rule
 * lists that consoles combine.
 */
#include "consoles/serial/kline_panel.h"

#include <algorithm>

#include "app/hex_text.h"

namespace vq {

using namespace kline_ids;

const char* const kBaudNoteText = "Note: BRG = ( 2,500,000HZ / Baudrate ) - 1\n    Baud Rate Error must < 3%";
// The index of an item is written into frameFormat bits 2-1 by OnSelectionChanged and read back by
// DataParity.
const char* const kDataParityItems[3] = {"8,No Parity", "8,EVEN", "8 ,ODD"};
const char* const kStopBitItems[2] = {"1 bit", "2 bits"};

// The baud controls are owned by every panel. The ENL box, auto-baud, trigger address and BITADJ
// are owned only when their id or title shows the group exists. Numeric edits are owned only in
// the groups NumericEdits includes.
bool KLinePanelConfig::HasControl(int id) const {
  if (id == kBaudCombo || id == kBrgEdit || id == kCalculatedRate || id == kDataParity || id == kStopBits) {
    return true;
  }
  for (const FmodRadioConfig& radio : fmodRadios) {
    if (radio.id == id) return true;
  }
  if (BusRadio(id) != nullptr) return true;
  if (enlBoxId != 0 && id == enlBoxId) return true;
  if (slowInitTitle != nullptr && (id == kAutoBaud || id == kTriggerAddr)) return true;
  if (bitAdjLabel != nullptr && id == kBitAdj) return true;
  for (const PanelEditConfig& edit : NumericEdits()) {
    if (edit.id == id) return true;
  }
  return false;
}

const BusRadioConfig* KLinePanelConfig::BusRadio(int id) const {
  for (const BusRadioConfig& radio : busRadios) {
    if (radio.id == id) return &radio;
  }
  return nullptr;
}

// Builds a fresh copy on each call: frame-time edits first, then fast-init and slow-init edits,
// each added only when its group title is set.
std::vector<PanelEditConfig> KLinePanelConfig::NumericEdits() const {
  std::vector<PanelEditConfig> edits = frameTimeEdits;
  if (fastInitTitle != nullptr) edits.insert(edits.end(), fastInitEdits.begin(), fastInitEdits.end());
  if (slowInitTitle != nullptr) edits.insert(edits.end(), slowInitEdits.begin(), slowInitEdits.end());
  return edits;
}

const TimingRule* KLinePanelConfig::FindTimingRule(int controlId) const {
  for (const TimingRule& rule : timingRules) {
    if (rule.controlId == controlId) return &rule;
  }
  return nullptr;
}

namespace panel_parts {

std::vector<PanelEditConfig> SlowInitEdits() {
  return {
      {kW1Max, "W1MAX:", "(x20) ms", 3},
      {kW2Max, "W2MAX:", "ms", 3},
      {kW4Max, "W4MAX:", "ms", 3},
      {kW4Send, "W4SEND:", "ms", 3},
  };
}

std::vector<PanelEditConfig> FrameTimeEdits() {
  return {
      {kUtxP1T, "UTXP1T:", "ms", 0},
      {kUFreeT, "UFREET:", "ms", 0},
      {kUrxP1Max, "URXP1MAX:", "ms", 0},
  };
}

std::vector<FmodRadioConfig> StandardFmodRadios() {
  return {
      {kFmodRadioUart, "000--UART", kFmodUart},
      {kFmodRadioIso14230, "001--ISO14230", kFmodIso14230},
      {kFmodRadioLin, "010--LIN ", kFmodLin},
      {kFmodRadioUser, "011--USER Frame", kFmodUserFrame},
  };
}

std::vector<TimingRule> SlowInitRules(const char* w1MinMessage, const char* w1MaxMessage,
                                      const char* w2MinMessage, const char* w2MaxMessage) {
  return {
      {kW1Max, TimingField::kW1Max, TimingRule1To255(w1MinMessage, w1MaxMessage)},
      {kW2Max, TimingField::kW2Max, TimingRule1To255(w2MinMessage, w2MaxMessage)},
      {kW4Max, TimingField::kW4Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {kW4Send, TimingField::kW4Send, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
  };
}

std::vector<TimingRule> FrameTimeRules(bool urxp1maxFromZero) {
  return {
      {kUrxP1Max, TimingField::kUrxP1Max,
       urxp1maxFromZero ? TimingRule0To255(kMaximum255msText)
                        : TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {kUtxP1T, TimingField::kUtxP1T, TimingRule0To255(kMaximum255msText)},
      {kUFreeT, TimingField::kUFreeT, TimingRule0To255(kMaximum255msText)},
  };
}

}  // namespace panel_parts

// Only spaces are removed; other blanks such as tabs reach HexTextToInt unchanged.
uint32_t HexFieldValue(const std::string& text) {
  std::string digits = text;
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  return HexTextToInt(digits);
}

KLinePanelLogic::KLinePanelLogic(const KLinePanelConfig& config, KLineRegisterImage& image, int& baudIndex)
    : config_(config), image_(image), baudIndex_(baudIndex) {}

UiUpdate KLinePanelLogic::ShowBaud() const {
  UiUpdate update;
  update.Select(kBaudCombo, baudIndex_);
  // Only the user-defined entry (index 11) lets the user type a BRG; every table rate fixes it.
  update.Enable(kBrgEdit, baudIndex_ == kUserDefinedBaudIndex);
  update.SetText(kBrgEdit, std::to_string(image_.brg));
  // For example, BRG 239 shows 2,500,000 / 240 = 10416.
  update.SetText(kCalculatedRate, std::to_string(ShownBaudRate(image_.brg)));
  return update;
}

UiUpdate KLinePanelLogic::ShowBus() const {
  UiUpdate update;
  const bool enl = (image_.conb() & kConbEnl) != 0;
  // The radio whose pins (and L-line setting, where it has one) match the image.
  int chosen = 0;
  for (const BusRadioConfig& radio : config_.busRadios) {
    if (!radio.enabled || radio.pinselLow != image_.PinselLow()) continue;
    if (radio.enl.has_value() && *radio.enl != enl) continue;
    // A radio with an explicit ENL value replaces any earlier match, while a pin-only radio is
    // taken only if nothing matched yet. For example, with two radios on the same pins, one
    // without ENL and one with ENL true: an image with ENL set checks the second, and an image
    // with ENL clear skips the second and checks the first.
    if (chosen == 0 || radio.enl.has_value()) chosen = radio.id;
  }
  // When no radio matched, chosen stays 0 and every bus radio is unchecked.
  for (const BusRadioConfig& radio : config_.busRadios) update.Check(radio.id, radio.id == chosen);
  if (config_.enlBoxId != 0) update.Check(config_.enlBoxId, enl);
  return update;
}

UiUpdate KLinePanelLogic::ShowAll() const {
  UiUpdate update;
  for (const FmodRadioConfig& radio : config_.fmodRadios) {
    // FMOD radios only display the mode: the image's one is checked and enabled, every other one
    // unchecked and disabled.
    const bool own = radio.fmod == image_.FrameMode();
    update.Check(radio.id, own);
    update.Enable(radio.id, own);
  }
  for (const BusRadioConfig& radio : config_.busRadios) update.Enable(radio.id, radio.enabled);
  // The ENL box always stays disabled; it only mirrors CONB bit 3, checked in ShowBus.
  if (config_.enlBoxId != 0) update.Enable(config_.enlBoxId, false);
  update.Append(ShowBus());
  update.Append(ShowBaud());
  update.Select(kDataParity, image_.DataParity());
  update.Select(kStopBits, image_.StopBits());
  for (const PanelEditConfig& edit : config_.NumericEdits()) {
    // An edit without a timing rule in this config is left with its current text.
    if (const TimingRule* rule = config_.FindTimingRule(edit.id)) {
      update.SetText(edit.id, std::to_string(TimingFieldValue(image_, rule->field)));
    }
  }
  if (config_.slowInitTitle != nullptr) {
    update.Check(kAutoBaud, (image_.conb() & kConbAutoBaud) != 0);
    update.SetText(kTriggerAddr, HexByteText(image_.slowInitAddress));
  }
  if (config_.bitAdjLabel != nullptr) update.SetText(kBitAdj, HexByteText(image_.bitadj));
  return update;
}

UiUpdate KLinePanelLogic::OnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  if (!Owns(id)) return update;
  if (id == kBrgEdit) {
    const FieldValidation result = ValidateDecimal(config_.BrgRule(), text);
    // The BRG rule stores at most 65535, so the 16-bit cast keeps the value whole.
    image_.brg = static_cast<uint16_t>(result.stored);
    if (result.rewrittenText) update.SetText(kBrgEdit, *result.rewrittenText);
    // The calculated rate is refreshed on every change, also when the text was in range and not
    // rewritten.
    update.SetText(kCalculatedRate, std::to_string(ShownBaudRate(image_.brg)));
    if (result.message) update.Box(*result.message);
    return update;
  }
  if (id == kTriggerAddr) {
    // The cast keeps only the low byte of the parsed hex value.
    image_.slowInitAddress = static_cast<uint8_t>(HexFieldValue(text));
    return update;
  }
  if (id == kBitAdj) {
    image_.bitadj = static_cast<uint8_t>(HexFieldValue(text));
    return update;
  }
  if (const TimingRule* rule = config_.FindTimingRule(id)) {
    const FieldValidation result = ValidateDecimal(rule->rule, text);
    // Timing rules store at most 255, so the byte cast loses nothing.
    TimingFieldRef(image_, rule->field) = static_cast<uint8_t>(result.stored);
    if (result.rewrittenText) update.SetText(id, *result.rewrittenText);
    if (result.message) update.Box(*result.message);
  }
  return update;
}

UiUpdate KLinePanelLogic::OnClicked(int id, bool checked) {
  UiUpdate update;
  if (!Owns(id)) return update;
  if (id == kAutoBaud) {
    image_.conb() = static_cast<uint8_t>(checked ? image_.conb() | kConbAutoBaud : image_.conb() & ~kConbAutoBaud);
    return update;
  }
  const BusRadioConfig* radio = config_.BusRadio(id);
  // A disabled radio, or an owned id that is no bus radio (an FMOD radio), changes nothing.
  if (radio == nullptr || !radio->enabled) return update;
  image_.SetPinselLow(radio->pinselLow);
  if (radio->enl.has_value()) {
    image_.conb() = static_cast<uint8_t>(*radio->enl ? image_.conb() | kConbEnl : image_.conb() & ~kConbEnl);
  }
  // A radio without a reg37 value leaves register 0x37 as it was.
  if (radio->reg37.has_value()) image_.reg37 = *radio->reg37;
  // Only the clicked radio is checked afterwards; ShowBus's matching is not rerun.
  for (const BusRadioConfig& other : config_.busRadios) update.Check(other.id, other.id == id);
  if (config_.enlBoxId != 0) update.Check(config_.enlBoxId, (image_.conb() & kConbEnl) != 0);
  return update;
}

UiUpdate KLinePanelLogic::OnSelectionChanged(int id, int index) {
  UiUpdate update;
  if (!Owns(id) || index < 0) return update;
  if (id == kBaudCombo) {
    // Choosing a table entry overwrites BRG with the entry's divisor; the user-defined entry
    // resets it to 239.
    if (index >= static_cast<int>(kBaudRateCount)) return update;
    baudIndex_ = index;
    image_.brg = g_BaudRateTable[index].brg;
    return ShowBaud();
  }
  if (id == kDataParity) {
    // The index is masked to two bits and shifted into bits 2-1. For example, index 2 ("8 ,ODD")
    // clears bits 2-1 and sets 0x04, keeping bit 0.
    image_.frameFormat = static_cast<uint8_t>((image_.frameFormat & ~0x06) | ((index & 0x03) << 1));
  } else if (id == kStopBits) {
    // Only bit 0 changes; any index is reduced to its low bit.
    image_.frameFormat = static_cast<uint8_t>((image_.frameFormat & ~0x01) | (index & 0x01));
  }
  return update;
}

}  // namespace vq
