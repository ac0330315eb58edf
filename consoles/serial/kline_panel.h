// The controls of the UART engine's register image, shared by every console of the K-line family:
// bus pins (PINSEL), frame mode (FMOD), baud rate (combo, BRG, calculated rate, data/parity,
// stop bits), frame times, fast and slow initialisation, BITADJ. A console describes which of
// them it has, their numbers, texts, messages and timing rules in a KLinePanelConfig (part of its
// profile, consoles/serial/kline_profile.h); KLinePanelLogic applies their events to the console's
// image, and the Qt panel builds the widgets from the same config.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/console_logic.h"
#include "consoles/serial/kline_registers.h"
#include "consoles/serial/kline_validators.h"

namespace vq {

// Control numbers the K-line family's dialogs share.
namespace kline_ids {
constexpr int kBaudCombo = 1030;
constexpr int kBrgEdit = 1111;
constexpr int kCalculatedRate = 1064;
constexpr int kDataParity = 1033;
constexpr int kStopBits = 1034;
constexpr int kBusK1 = 1106;
constexpr int kBusK2 = 1107;
constexpr int kBusKL = 1097;
constexpr int kBusThird = 1098;  // "SAE J1708(TX3 RX3)" / "RS485 (TX3 RX3)"
constexpr int kBusSci = 1099;
constexpr int kFmodRadioUart = 1108;
constexpr int kFmodRadioIso14230 = 1109;
constexpr int kFmodRadioLin = 1110;
constexpr int kFmodRadioUser = 1090;
constexpr int kAutoBaud = 1700;
constexpr int kTriggerAddr = 1162;
constexpr int kBitAdj = 1057;
constexpr int kW1Max = 1163;
constexpr int kW2Max = 1164;
constexpr int kW4Max = 1161;
constexpr int kW4Send = 1165;
constexpr int kUtxP1T = 1016;
constexpr int kUFreeT = 1017;
constexpr int kUrxP1Max = 1018;
}  // namespace kline_ids

// A bus radio and what choosing it does to the image.
struct BusRadioConfig {
  int id;
  const char* text;
  bool enabled;
  uint8_t pinselLow;              // PINSEL bits 3-0
  std::optional<bool> enl;        // sets or clears CONB bit 3 (and the ENL box), when given
  std::optional<uint8_t> reg37;   // register 0x37, when given
};

// An FMOD radio: display only; the image's own mode is checked, the others disabled.
struct FmodRadioConfig {
  int id;
  const char* text;
  uint8_t fmod;
};

// A labelled numeric edit: its rule comes from the console's validator table.
struct PanelEditConfig {
  int id;
  const char* label;
  const char* unit;  // text right of the edit, may be empty
  int maxLength;     // characters; 0: unlimited
};

// Pieces the consoles' panel configurations share.
namespace panel_parts {
// The FMOD radios of every console of the family.
std::vector<FmodRadioConfig> StandardFmodRadios();
// UTXP1T, UFREET and URXP1MAX, unlimited length.
std::vector<PanelEditConfig> FrameTimeEdits();
// W1MAX, W2MAX, W4MAX, W4SEND, three characters each.
std::vector<PanelEditConfig> SlowInitEdits();
// The rules of W1MAX and W2MAX (1 to 255, with the console's messages), W4MAX and W4SEND (1 to
// 255, "Minimum: 1ms!" / "Maximum: 255ms!").
std::vector<TimingRule> SlowInitRules(const char* w1MinMessage, const char* w1MaxMessage,
                                      const char* w2MinMessage, const char* w2MaxMessage);
// The rules of UTXP1T and UFREET (0 to 255) and URXP1MAX (1 to 255, or 0 to 255 when
// `urxp1maxFromZero`), "Maximum: 255ms!" above.
std::vector<TimingRule> FrameTimeRules(bool urxp1maxFromZero);
}  // namespace panel_parts

struct KLinePanelConfig {
  // The BRG edit's message above 65535 and the rules of the timing edits.
  const char* brgMaxMessage = "";
  std::vector<TimingRule> timingRules;

  const char* fmodTitle = "UFRMCOM (FMOD)";
  std::vector<FmodRadioConfig> fmodRadios = panel_parts::StandardFmodRadios();

  const char* busTitle = "Bus Select(PINSEL)";
  std::vector<BusRadioConfig> busRadios;
  // The disabled box mirroring CONB bit 3 (KW1281: 1019 "Use L line (ENL)"); id 0: none.
  int enlBoxId = 0;
  const char* enlBoxText = "";

  const char* baudTitle = "";
  const char* brgLabel = "BRG:";
  const char* calculatedLabel = "";
  const char* dataParityLabel = "Data/Parity:";
  const char* stopLabel = "";

  const char* frameTimeTitle = "";
  std::vector<PanelEditConfig> frameTimeEdits = panel_parts::FrameTimeEdits();

  const char* fastInitTitle = nullptr;  // nullptr: no fast-initialisation group
  std::vector<PanelEditConfig> fastInitEdits;

  const char* slowInitTitle = nullptr;  // nullptr: no slow-initialisation group
  const char* autoBaudText = "";
  const char* triggerAddrLabel = "";
  std::vector<PanelEditConfig> slowInitEdits = panel_parts::SlowInitEdits();
  const char* conbTitle = "<CONB>";
  const char* conbText = "";  // fixed text, not derived from CONB

  const char* bitAdjLabel = nullptr;  // nullptr: no BITADJ edit

  bool HasControl(int id) const;
  const BusRadioConfig* BusRadio(int id) const;
  // Every numeric edit of the panel, in group order.
  std::vector<PanelEditConfig> NumericEdits() const;
  // The rule of a timing edit, or nullptr when the control is no timing edit here.
  const TimingRule* FindTimingRule(int controlId) const;
  DecimalRule BrgRule() const { return BrgRuleWith(brgMaxMessage); }
};



// Texts every panel shares.
extern const char* const kBaudNoteText;              // the BRG formula note
extern const char* const kDataParityItems[3];        // combo 1033
extern const char* const kStopBitItems[2];           // combo 1034

// Applies the panel's control events to a console's image and baud index.
class KLinePanelLogic : public ControlPanel {
 public:
  KLinePanelLogic(const KLinePanelConfig& config, KLineRegisterImage& image, int& baudIndex);

  const KLinePanelConfig& Config() const { return config_; }
  bool Owns(int id) const { return config_.HasControl(id); }

  // Every control from the image (the dialog's first show).
  UiUpdate ShowAll() const;

  // Events; a control the panel does not own gives an empty update.
  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int /*id*/, const std::string& /*text*/) override { return UiUpdate(); }
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;

 private:
  UiUpdate ShowBaud() const;
  UiUpdate ShowBus() const;

  const KLinePanelConfig& config_;
  KLineRegisterImage& image_;
  int& baudIndex_;
};

// The value of a short hex field: blanks removed, then HexTextToInt.
uint32_t HexFieldValue(const std::string& text);

}  // namespace vq
