// The logic of "Set ECU Simulation Parameter": a copy of the parameter block, every field written
// as soon as its control changes. The caller copies the block in before and out after OK.
#pragma once

#include <string>

#include "app/console_ui.h"
#include "simulator/sim_data.h"

namespace vq {

namespace ecu_params_ids {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kBaudrate = 1029;
constexpr int kP1 = 1040;
constexpr int kP2 = 1039;
constexpr int kTesterPresent = 1038;
constexpr int kFrameLength = 1030;
constexpr int kReceiveHeader = 1043;
constexpr int kRespondHeader = 1042;
constexpr int kFiveBaudAddress = 1041;
constexpr int kKeyWords = 1044;
constexpr int kFunctionalAddress = 1034;
constexpr int kPhysicalAddress = 1033;
constexpr int kTargetAddress = 1032;
constexpr int kInitAddress = 1035;
constexpr int kSlowKeyWords = 1036;
constexpr int kFastInitLow = 1037;
constexpr int kFrameFormat = 1031;
constexpr int kVpwFunctionalRequest = 1021;
constexpr int kVpwFunctionalResponse = 1020;
constexpr int kVpwPhysicalRequest = 1019;
constexpr int kVpwPhysicalResponse = 1022;
constexpr int kPwmFunctionalRequest = 1025;
constexpr int kPwmFunctionalResponse = 1024;
constexpr int kPwmPhysicalRequest = 1023;
constexpr int kPwmPhysicalResponse = 1028;
constexpr int kCan11Functional = 1017;
constexpr int kCan11Physical = 1016;
constexpr int kCan11Response = 1015;
constexpr int kCan29Functional = 1014;
constexpr int kCan29Physical = 1013;
constexpr int kCan29Response = 1012;
constexpr int kCanBaudrate = 1026;
constexpr int kDlcFormat = 1027;
constexpr int kFillByte = 1018;
constexpr int kFlowControl = 1011;
constexpr int kVpwSummary = 1279;
constexpr int kPwmSummary = 1280;
constexpr int kObd2Default = 1278;
}  // namespace ecu_params_ids

namespace ecu_params_texts {
extern const char* const kCaption;  // "Set ECU Simulation Parameter"
extern const char* const kBaudrateItems[2];
extern const char* const kFrameLengthItems[2];
extern const char* const kFrameFormatItems[3];
extern const char* const kCanBaudrateItems[2];
extern const char* const kDlcFormatItems[2];
extern const char* const kFlowControlTooLong;  // "Frame Data Maximum Length : 8 Bytes"
extern const char* const kExitQuestion;        // "Do you want to Exit?"
extern const char* const kExitCaption;         // "Information"
}  // namespace ecu_params_texts

// One row of the editor: its control, label, kind and length limit.
struct EcuParamControl {
  int id;
  const char* label;
  enum Kind { kCombo, kDecimal, kHex } kind;
  int maxLength;  // edits
};
extern const EcuParamControl kEcuParamControls[];
extern const int kEcuParamControlCount;

class EcuParamsEditor : public ControlEventSink {
 public:
  EcuSimParams m_Params{};

  // Every field as its control shows it, and the two J1850 summary lines; the J1850 node bytes
  // are derived again from the request headers.
  UiUpdate UpdateControls();

  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int, bool) override { return UiUpdate(); }
  UiUpdate OnSelectionChanged(int id, int index) override;

  // "OBD2 Default": the defaults into the copy (the J1850 mode stays) and every control again.
  UiUpdate OnBnClickedObd2Default();
  // Cancel: asks before closing; true when the dialog closes (without its changes).
  bool OnBnClickedCancel();

 private:
  UiUpdate VpwSummary(bool afterChange) const;
  UiUpdate PwmSummary() const;
};

}  // namespace vq
