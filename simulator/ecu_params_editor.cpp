/*
 * Edits the ECU simulator's parameter set, m_Params, through the controls of one dialog.
 * kEcuParamControls lays out each control, and small tables of member pointers map control ids to
 * EcuSimParams fields, so one lookup serves both directions. UpdateControls writes the whole set
 * out to the controls and recomputes the J1850 target and node bytes from their request headers.
 * OnTextChanged and OnSelectionChanged write single edits back, returning a UiUpdate with summary
 * lines, rewritten text or a message box. The OBD2 default button reloads the parameters and then
 * refreshes every control; Cancel asks before leaving.
 */
#include "simulator/ecu_params_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/hex_text.h"
#include "consoles/serial/kline_validators.h"
#include "platform/message_box.h"

namespace vq {

using namespace ecu_params_ids;

namespace ecu_params_texts {
const char* const kCaption = "Set ECU Simulation Parameter";
// Combo items in index order; OnSelectionChanged and UpdateControls translate between these
// indices and the stored values.
const char* const kBaudrateItems[2] = {"10400 bps", "9600  bps"};
const char* const kFrameLengthItems[2] = {"9141-2 DLC Limited 7 Bytes(OBD2)", "9141-2 DLC Not Limited"};
const char* const kFrameFormatItems[3] = {"3 Header DLC Limited 7 Bytes", "3 Header DLC Not Limited",
                                          "3+1 Header Include Additional Length Byte"};
const char* const kCanBaudrateItems[2] = {"500 kbps", "250 kbps"};
const char* const kDlcFormatItems[2] = {"Fixed 8 Byte", "Variable Length "};
const char* const kFlowControlTooLong = "Frame Data Maximum Length : 8 Bytes";
const char* const kExitQuestion = "Do you want to Exit?";
const char* const kExitCaption = "Information";
}  // namespace ecu_params_texts

// Each row holds a control id, its label, its kind and a character limit (0 for combos). The
// limits fit the text UpdateControls writes: 3 for a decimal up to 255, 8 for "XX XX XX", 11 for
// four spaced bytes and 23 for eight.
const EcuParamControl kEcuParamControls[] = {
    {kBaudrate, "Baudrate:", EcuParamControl::kCombo, 0},
    {kP1, "(send) P1:", EcuParamControl::kDecimal, 3},
    {kP2, "(Send) P2:", EcuParamControl::kDecimal, 3},
    {kTesterPresent, "Tester Present Time:", EcuParamControl::kDecimal, 4},
    {kFrameLength, "Frame Length:", EcuParamControl::kCombo, 0},
    {kReceiveHeader, "Receive 3 Header:", EcuParamControl::kHex, 8},
    {kRespondHeader, "Respond 3 Header:", EcuParamControl::kHex, 8},
    {kFiveBaudAddress, "5 Baudrate Address:", EcuParamControl::kHex, 2},
    {kKeyWords, "Key Words:", EcuParamControl::kHex, 5},
    {kFunctionalAddress, "Req. Functional Address:", EcuParamControl::kHex, 2},
    {kPhysicalAddress, "Req. Physical Address:", EcuParamControl::kHex, 2},
    {kTargetAddress, "Target Address:", EcuParamControl::kHex, 2},
    {kInitAddress, "5 Baudrate Init Address:", EcuParamControl::kHex, 2},
    {kSlowKeyWords, "Slow Init Key Words:", EcuParamControl::kHex, 5},
    {kFastInitLow, "Fast Init low Time:", EcuParamControl::kDecimal, 3},
    {kFrameFormat, "Frame Format:", EcuParamControl::kCombo, 0},
    {kVpwFunctionalRequest, "VPW Functional Request Header:", EcuParamControl::kHex, 8},
    {kVpwFunctionalResponse, "VPW Functional Respond Header:", EcuParamControl::kHex, 8},
    {kVpwPhysicalRequest, "VPW Physical Resquest Header:", EcuParamControl::kHex, 8},
    {kVpwPhysicalResponse, "VPW Physical Respond Header:", EcuParamControl::kHex, 8},
    {kPwmFunctionalRequest, "PWM Functional Request Header:", EcuParamControl::kHex, 8},
    {kPwmFunctionalResponse, "PWM Functional Respond Header:", EcuParamControl::kHex, 8},
    {kPwmPhysicalRequest, "PWM Physical Resquest Header:", EcuParamControl::kHex, 8},
    {kPwmPhysicalResponse, "PWM Physical Respond Header:", EcuParamControl::kHex, 8},
    {kCan11Functional, "11bits Functional Request ID:", EcuParamControl::kHex, 3},
    {kCan11Physical, "11bits Physical Request ID:", EcuParamControl::kHex, 3},
    {kCan11Response, "11bits Physical Respond ID:", EcuParamControl::kHex, 3},
    {kCan29Functional, "29bits Functional Request ID:", EcuParamControl::kHex, 11},
    {kCan29Physical, "29bits Physical Request ID:", EcuParamControl::kHex, 11},
    {kCan29Response, "29bits Physical Respond ID:", EcuParamControl::kHex, 11},
    {kCanBaudrate, "CAN Baud rate :", EcuParamControl::kCombo, 0},
    {kDlcFormat, "DLC Format :", EcuParamControl::kCombo, 0},
    {kFillByte, "Fill Byte 0x :", EcuParamControl::kHex, 2},
    {kFlowControl, "FC Data (auto Repond for FF):", EcuParamControl::kHex, 23},
};
// Row count taken from the array's size, so it follows any row added or removed.
const int kEcuParamControlCount = sizeof kEcuParamControls / sizeof kEcuParamControls[0];

namespace {

// Formats up to four unsigned values into a 128-byte buffer; snprintf cuts longer output.
// Arguments the format does not use are ignored, which lets one helper serve formats taking one to
// four values.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Keeps decimal digits and skips every other character, so "1 2a3" reads 123 and an empty text
// reads 0.
uint32_t DecimalValue(const std::string& text) {
  uint32_t value = 0;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') value = value * 10 + static_cast<uint32_t>(ch - '0');
  }
  return value;
}

// Second byte of a 24-bit header: 0x123456 gives 0x34.
uint8_t MiddleByte(uint32_t header) { return static_cast<uint8_t>(header >> 8); }

// Fields edited as one number, by their edits: the 24-bit J1850 headers, the CAN identifiers and
// the one-byte addresses.
template <typename T>
struct FieldOf {
  int id;
  T EcuSimParams::*field;
};
// The J1850 headers are shown through HeaderText and masked to 24 bits on input.
constexpr FieldOf<uint32_t> kJ1850Headers[] = {
    {kVpwFunctionalRequest, &EcuSimParams::vpwFunctionalRequest},
    {kVpwFunctionalResponse, &EcuSimParams::vpwFunctionalResponse},
    {kVpwPhysicalRequest, &EcuSimParams::vpwPhysicalRequest},
    {kVpwPhysicalResponse, &EcuSimParams::vpwPhysicalResponse},
    {kPwmFunctionalRequest, &EcuSimParams::pwmFunctionalRequest},
    {kPwmFunctionalResponse, &EcuSimParams::pwmFunctionalResponse},
    {kPwmPhysicalRequest, &EcuSimParams::pwmPhysicalRequest},
    {kPwmPhysicalResponse, &EcuSimParams::pwmPhysicalResponse},
};
// Both 11-bit and 29-bit identifiers; UpdateControls tells them apart by id, and the parsed value
// is stored without masking.
constexpr FieldOf<uint32_t> kCanIdentifiers[] = {
    {kCan11Functional, &EcuSimParams::can11FunctionalRequest},
    {kCan11Physical, &EcuSimParams::can11PhysicalRequest},
    {kCan11Response, &EcuSimParams::can11PhysicalResponse},
    {kCan29Functional, &EcuSimParams::can29FunctionalRequest},
    {kCan29Physical, &EcuSimParams::can29PhysicalRequest},
    {kCan29Response, &EcuSimParams::can29PhysicalResponse},
};
// One-byte hex edits: the parsed value keeps only its low 8 bits.
constexpr FieldOf<uint8_t> kSingleBytes[] = {
    {kFiveBaudAddress, &EcuSimParams::iso9141Address},
    {kFunctionalAddress, &EcuSimParams::iso14230FunctionalAddress},
    {kPhysicalAddress, &EcuSimParams::iso14230PhysicalAddress},
    {kTargetAddress, &EcuSimParams::iso14230TesterAddress},
    {kInitAddress, &EcuSimParams::iso14230SlowAddress},
    {kFillByte, &EcuSimParams::canFillByte},
};

// Linear search of one table. It returns the address of the matching field inside p, or nullptr
// when the id belongs elsewhere, which lets OnTextChanged try the tables one after another.
template <typename T, size_t N>
T* FieldFor(const FieldOf<T> (&table)[N], EcuSimParams& p, int id) {
  for (const FieldOf<T>& entry : table) {
    if (entry.id == id) return &(p.*entry.field);
  }
  return nullptr;
}

// The decimal edits of one byte each: P1, P2 and the fast-init low time, all in ms.
constexpr FieldOf<uint8_t> kMillisecondBytes[] = {
    {kP1, &EcuSimParams::p1SendMs},
    {kP2, &EcuSimParams::p2SendMs},
    {kFastInitLow, &EcuSimParams::fastInitLowMs},
};

// Typed wrappers, one per table, so each call names its table and the pointer type follows from
// it.
uint8_t* MillisecondByte(EcuSimParams& p, int id) { return FieldFor(kMillisecondBytes, p, id); }
uint32_t* J1850Header(EcuSimParams& p, int id) { return FieldFor(kJ1850Headers, p, id); }
uint32_t* CanIdentifier(EcuSimParams& p, int id) { return FieldFor(kCanIdentifiers, p, id); }
uint8_t* SingleByte(EcuSimParams& p, int id) { return FieldFor(kSingleBytes, p, id); }

}  // namespace

// afterChange only chooses between two formats that differ by the space after "VPW:". A full
// refresh uses the one without it, an edit the one with it.
UiUpdate EcuParamsEditor::VpwSummary(bool afterChange) const {
  const char* format = afterChange
                           ? "VPW: ECU Respond for Functional Addr: 0x%.2X and Physical Addr 0x%.2X"
                           : "VPW:ECU Respond for Functional Addr: 0x%.2X and Physical Addr 0x%.2X";
  UiUpdate update;
  // The byte fields are promoted to unsigned for Format; %.2X pads each to two hex digits.
  update.SetText(kVpwSummary, Format(format, m_Params.vpwFunctionalTarget, m_Params.vpwPhysicalNode));
  return update;
}

UiUpdate EcuParamsEditor::PwmSummary() const {
  UiUpdate update;
  update.SetText(kPwmSummary, Format("PWM: ECU Respond for Functional Addr: 0x%.2X and Physical Addr 0x%.2X",
                                     m_Params.pwmFunctionalTarget, m_Params.pwmPhysicalNode));
  return update;
}

UiUpdate EcuParamsEditor::UpdateControls() {
  EcuSimParams& p = m_Params;
  // Target and node bytes are derived from the request headers before display, so the summaries
  // always match the headers being shown.
  p.vpwFunctionalTarget = MiddleByte(p.vpwFunctionalRequest);
  p.vpwPhysicalNode = MiddleByte(p.vpwPhysicalRequest);
  p.pwmFunctionalTarget = MiddleByte(p.pwmFunctionalRequest);
  p.pwmPhysicalNode = MiddleByte(p.pwmPhysicalRequest);

  UiUpdate update;
  // A klineBrg of 239 selects the first item; any other value selects the second.
  // OnSelectionChanged writes back 239 or 259.
  update.Select(kBaudrate, p.klineBrg == 239 ? 0 : 1);
  update.SetText(kP1, std::to_string(p.p1SendMs));
  update.SetText(kP2, std::to_string(p.p2SendMs));
  update.SetText(kTesterPresent, std::to_string(p.testerPresentMs));
  update.Select(kFrameLength, p.iso9141FrameLimited ? 0 : 1);
  update.SetText(kReceiveHeader, HeaderText(p.iso9141RequestHeader));
  // The response header is kept as three separate bytes, so they are formatted directly.
  update.SetText(kRespondHeader, Format("%.2X %.2X %.2X", p.iso9141ResponseHeader0,
                                        p.iso9141ResponseHeader1, p.iso9141ResponseHeader2));
  update.SetText(kKeyWords, Format("%.2X %.2X", p.iso9141KeyWord1, p.iso9141KeyWord2));
  update.SetText(kSlowKeyWords, Format("%.2X %.2X", p.iso14230KeyWord1, p.iso14230KeyWord2));
  update.SetText(kFastInitLow, std::to_string(p.fastInitLowMs));
  update.Select(kFrameFormat, p.iso14230FrameFormat);
  for (const auto& entry : kSingleBytes) update.SetText(entry.id, Format("%.2X", p.*entry.field));
  for (const auto& entry : kJ1850Headers) update.SetText(entry.id, HeaderText(p.*entry.field));
  for (const auto& entry : kCanIdentifiers) {
    const uint32_t v = p.*entry.field;
    // The id alone picks the layout. An 11-bit id such as 0x123 shows as "123"; a 29-bit one such
    // as 0x12345678 shows as "12 34 56 78".
    const bool standard = entry.id == kCan11Functional || entry.id == kCan11Physical || entry.id == kCan11Response;
    update.SetText(entry.id, standard ? Format("%.3X", v)
                                      : Format("%.2X %.2X %.2X %.2X", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                                               v & 0xFF));
  }
  update.Select(kCanBaudrate, p.canKbps == 500 ? 0 : 1);
  update.Select(kDlcFormat, p.canFixedDlc ? 0 : 1);
  // The length is clamped to 0..8, the most OnTextChanged ever stores, so the text never covers
  // more than the eight data bytes.
  const size_t fcLength = static_cast<size_t>(std::clamp<int32_t>(p.flowControlLength, 0, 8));
  update.SetText(kFlowControl, BytesToHexText(p.flowControlData, fcLength));
  update.Append(VpwSummary(false));
  return update.Append(PwmSummary());
}

UiUpdate EcuParamsEditor::OnTextChanged(int id, const std::string& text) {
  EcuSimParams& p = m_Params;
  UiUpdate update;
  // Parsed once; each branch below keeps only the bits its field holds.
  const uint32_t hex = HexTextToInt(text);
  // The tables are tried in turn, and the first that knows the id takes the edit and returns.
  if (uint8_t* field = SingleByte(p, id)) {
    *field = static_cast<uint8_t>(hex);
    return update;
  }
  if (uint32_t* header = J1850Header(p, id)) {
    *header = hex & 0xFFFFFF;
    switch (id) {
      case kVpwFunctionalRequest:
        p.vpwFunctionalTarget = MiddleByte(*header);
        return VpwSummary(true);
      case kVpwPhysicalRequest:
        p.vpwPhysicalNode = MiddleByte(*header);
        return VpwSummary(true);
      case kPwmFunctionalRequest:
        p.pwmFunctionalTarget = MiddleByte(*header);
        return PwmSummary();
      case kPwmPhysicalRequest:
        p.pwmPhysicalNode = MiddleByte(*header);
        return PwmSummary();
      default:
        return update;
    }
  }
  if (uint32_t* identifier = CanIdentifier(p, id)) {
    *identifier = hex;
    return update;
  }
  if (uint8_t* field = MillisecondByte(p, id)) {
    // A byte of milliseconds: an entry above 255 is clamped rather than cut to its low bits.
    const FieldValidation result = ValidateDecimal(TimingRule0To255(kMaximum255msText), text);
    *field = static_cast<uint8_t>(result.stored);
    // When validation rewrote the entry, the edit is set to the rewritten text, and any message is
    // shown in a box.
    if (result.rewrittenText) update.SetText(id, *result.rewrittenText);
    if (result.message) update.Box(*result.message);
    return update;
  }
  switch (id) {
    // The tester-present time is a full 32-bit decimal with no clamp; non-digits are skipped.
    case kTesterPresent: p.testerPresentMs = DecimalValue(text); break;
    case kReceiveHeader: p.iso9141RequestHeader = hex & 0xFFFFFF; break;
    case kRespondHeader:
      // Top, middle and low byte of the low 24 bits: 0x123456 stores 0x12, 0x34 and 0x56.
      p.iso9141ResponseHeader0 = static_cast<uint8_t>(hex >> 16);
      p.iso9141ResponseHeader1 = static_cast<uint8_t>(hex >> 8);
      p.iso9141ResponseHeader2 = static_cast<uint8_t>(hex);
      break;
    case kKeyWords:
      // The two low bytes, high first: 0x1234 stores 0x12 and 0x34.
      p.iso9141KeyWord1 = static_cast<uint8_t>(hex >> 8);
      p.iso9141KeyWord2 = static_cast<uint8_t>(hex);
      break;
    case kSlowKeyWords:
      p.iso14230KeyWord1 = static_cast<uint8_t>(hex >> 8);
      p.iso14230KeyWord2 = static_cast<uint8_t>(hex);
      break;
    case kFlowControl: {
      std::string cleaned = text;
      std::vector<uint8_t> bytes = HexTextToBytes(cleaned);
      // More than eight bytes keeps the first eight, rewrites the edit to show them and warns in a
      // box. Eight or fewer are copied as they are, and an empty text leaves a length of 0.
      if (bytes.size() > 8) {
        bytes.resize(8);
        std::memcpy(p.flowControlData, bytes.data(), 8);
        p.flowControlLength = 8;
        update.SetText(kFlowControl, BytesToHexText(p.flowControlData, 8));
        update.Box(ecu_params_texts::kFlowControlTooLong);
      } else {
        std::copy(bytes.begin(), bytes.end(), p.flowControlData);
        p.flowControlLength = static_cast<int32_t>(bytes.size());
      }
      break;
    }
    default:
      break;
  }
  return update;
}

UiUpdate EcuParamsEditor::OnSelectionChanged(int id, int index) {
  // A negative index, as from a combo with nothing selected, changes nothing.
  if (index < 0) return UiUpdate();
  EcuSimParams& p = m_Params;
  switch (id) {
    // Index 0 stores 239 and any other index 259, matching the test in UpdateControls.
    case kBaudrate: p.klineBrg = index == 0 ? 239 : 259; break;
    case kFrameLength: p.iso9141FrameLimited = index == 0 ? 1 : 0; break;
    // The index is stored as it is; the combo offers 0 to 2.
    case kFrameFormat: p.iso14230FrameFormat = static_cast<uint8_t>(index); break;
    case kCanBaudrate: p.canKbps = index == 0 ? 500 : 250; break;
    case kDlcFormat: p.canFixedDlc = index == 0 ? 1 : 0; break;
    default: break;
  }
  return UiUpdate();
}

UiUpdate EcuParamsEditor::OnBnClickedObd2Default() {
  // The defaults replace the edited values, and every control and summary is then rewritten from
  // them.
  LoadObd2DefaultParamsKeepingJ1850Mode(m_Params);
  return UpdateControls();
}

// True only when OK is chosen in the confirmation box; otherwise the dialog stays open.
bool EcuParamsEditor::OnBnClickedCancel() {
  return ShowMessageBox(ecu_params_texts::kExitQuestion, ecu_params_texts::kExitCaption,
                        kMbOkCancel | kMbIconExclamation) == kIdOk;
}

}  // namespace vq
