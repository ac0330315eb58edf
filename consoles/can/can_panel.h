// The CAN controller's control groups, shared by every CAN console: bus select and transceiver,
// CCTRL0 mode, bit timing (bit-rate row, SJW, SEG1PH, SEG2PH, PRSEG, BRP), filters F0-F7 (enable,
// 29-bit and 11-bit identifier, EXIDE, MSKSEL, FxBP), masks MASK0-MASK2 (29-bit and 11-bit
// identifier, MIDE) and FLOWCTRL (CPROCON). A console describes in a CanPanelConfig which controls
// it has enabled and which events it handles itself; CanPanelLogic applies the others to its
// image, and the Qt panel builds the widgets from the same config.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "consoles/can/can_registers.h"
#include "app/console_logic.h"
#include "app/console_ui.h"

namespace vq {

// Control numbers of the CAN panel.
namespace can_ids {
constexpr std::array<int, 8> kFilterEnable = {1052, 1054, 1067, 1070, 1073, 1078, 1084, 1093};
constexpr std::array<int, 8> kFilterExide = {1152, 1039, 1042, 1045, 1048, 1076, 1082, 1091};
constexpr std::array<int, 8> kFilterMskSel = {1037, 1040, 1043, 1046, 1049, 1077, 1083, 1092};
constexpr std::array<int, 8> kFilterFxbp = {1038, 1041, 1044, 1047, 1050, 1079, 1085, 1094};
constexpr std::array<int, 8> kFilter29 = {1058, 1062, 1065, 1068, 1071, 1074, 1080, 1086};
constexpr std::array<int, 8> kFilter11 = {1099, 1100, 1106, 1107, 1108, 1109, 1110, 1111};
constexpr std::array<int, 3> kMaskMide = {1145, 1148, 1151};
constexpr std::array<int, 3> kMask29 = {1143, 1146, 1149};
constexpr std::array<int, 3> kMask11 = {1113, 1114, 1115};
constexpr int kEnableProtocol = 1011;
constexpr int kOp0e = 1012;
constexpr int kOp1e = 1013;
constexpr int kPtype = 1035;
constexpr int kBusHigh = 1101;
constexpr int kBusSingleWire = 1096;
constexpr int kEn = 1010;
constexpr int kNstb = 1051;
constexpr int kModeNormal = 1087;
constexpr int kModeLoopback = 1088;
constexpr int kModeListen = 1089;
constexpr int kBitRate = 1030;
constexpr int kSjw = 1031;
constexpr int kSeg2ph = 1032;
constexpr int kSeg1ph = 1033;
constexpr int kPrseg = 1034;
constexpr int kBrp = 1056;
}  // namespace can_ids

// Texts of the panel.
namespace can_panel_texts {
extern const char* const kBusTitle;        // "BUS Select（PINSEL）"
extern const char* const kModeTitle;       // "CCTRL0(MODE)"
extern const char* const kBitTitle;        // "Bit and Baudrate set"
extern const char* const kFilterTitle;     // "Set Filters"
extern const char* const kMaskTitle;       // "Set Mask Register"
extern const char* const kFlowTitle;       // "FLOWCTRL (Register CPROCON)"
extern const char* const kBrpMax;          // "BRP Max Value = 63"
extern const char* const kSjwItems[4];     // "1TQ".."4TQ"
extern const char* const kTqItems[8];      // "1TQ".."8TQ"
extern const char* const kMskSelItems[4];  // "0", "1", "2", "None"
extern const char* const kFxbpItems[9];    // "0".."7", "FIFO"
extern const char* const kDlcMax;          // "DLC is not more than 8 bytes"
}  // namespace can_panel_texts

struct CanPanelConfig {
  // Bus, transceiver, mode and bit-timing controls: enabled with handlers, or shown disabled (the
  // image keeps the console's defaults).
  bool controllerEnabled = true;
  // The OP0E and OP1E check boxes exist.
  bool hasOpEnables = true;
  // Items of the PTYPE combo, and whether it is enabled.
  std::vector<const char*> ptypeItems;
  bool ptypeEnabled = true;
  // Panel controls whose events the console handles itself (its "own" handlers).
  std::vector<int> ownControls;
  // Panel controls shown disabled besides the controller groups.
  std::vector<int> disabledControls;

  bool HasControl(int id) const;
  bool IsOwn(int id) const;
  bool IsDisabled(int id) const;
};

// The ISO 15765 console's panel: every control enabled, PTYPE "000 ISO15765 STD ADDR" and
// "001 ISO15765 EXT ADDR" (the console's own handler: it also redraws the transport frames).
const CanPanelConfig& Iso15765PanelConfig();

// Applies the panel's events to a console's image and bit-rate row.
class CanPanelLogic : public ControlPanel {
 public:
  CanPanelLogic(const CanPanelConfig& config, CanRegisterImage& image, int& bitRateIndex);

  const CanPanelConfig& Config() const { return config_; }
  // The panel handles this control's events (it has it, and the console does not claim it).
  bool Owns(int id) const override { return config_.HasControl(id) && !config_.IsOwn(id); }

  // Every control from the image.
  UiUpdate ShowAll() const override;
  UiUpdate ShowBitTiming() const;
  UiUpdate ShowIdentifiers() const;
  // A bit-rate row chosen (the combo, or a console's defaults with the row it holds).
  UiUpdate SelectBitRate(int index);

  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int id, const std::string& text) override;
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;

 private:
  const CanPanelConfig& config_;
  CanRegisterImage& image_;
  int& bitRateIndex_;
};

// ---- Entry rules the CAN consoles share for their own frames ------------------------------------
// A frame's data edit, typed: the bytes in turn into the frame's data and DLC; a ninth byte
// rewrites the edit with the eight kept ("%.2X " each), shows "DLC is not more than 8 bytes" and
// the rest is ignored. The DLC edit shows the new DLC. A console with its own wording of the box
// gives it as `tooLong`.
UiUpdate EnterCanFrameData(CanFrameImage& frame, const std::string& text, int dataId, int dlcId,
                           const char* tooLong = can_panel_texts::kDlcMax);

// A decimal byte field: the value is stored; above `maximum` the field holds `maximum`, the edit
// is rewritten with it and `message` is shown.
UiUpdate EnterCanByteField(int id, const std::string& text, uint8_t& field, int maximum, const char* message);

// The value of a hex identifier text (blanks removed; empty gives 0).
uint32_t CanHexFieldValue(const std::string& text);
// The value of a digits-only decimal text, saturated at 0x7FFFFFFF (empty gives 0).
int CanDecimalFieldValue(const std::string& text);

}  // namespace vq
