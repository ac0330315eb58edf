// The J1939 console's state and behaviour, without any window: the CAN register image with the
// J1939 defaults (250 kbit/s, PTYPE "010 J1939"; the controller groups are fixed), the chip's
// J1939 transport registers (T2, T3, Tr, Ts and CJ1939CTRL), the single frame of CTXB0 with its
// identifier/PDU/PGN views, the CTS frames (CTXB6, CTXB7), the TP.CM (CTXB4) and TP.DT (CTXB5)
// frames and the message buffer the chip sends as an RTS/CTS or BAM transfer. Every control event
// returns the UiUpdate the window applies; Start, Stop and the close refusals are the console
// base's. The worker is the CAN worker with the J1939 texts; the long transfer is the TP.CM frame
// into CTXB4 with the message buffer and the packet count, copied when the button is pressed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "app/console_ui.h"
#include "consoles/can/can_download.h"
#include "consoles/can/can_panel.h"
#include "consoles/can/can_registers.h"
#include "consoles/can/can_worker.h"

namespace vq {

// Control numbers of the J1939 dialog besides the panel's.
namespace j1939_ids {
constexpr int kId = 1055;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kFixedDlc = 1019;
constexpr int kFillByte = 1131;
// "Frame Information(RES=0):" labels.
constexpr int kPduFormat = 1240;
constexpr int kPriority = 1241;
constexpr int kDp = 1242;
constexpr int kPf = 1243;
constexpr int kGe = 1244;
constexpr int kDa = 1245;
constexpr int kSa = 1246;
constexpr int kPgn = 1247;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kSendMulti = 1016;
constexpr int kDefaultSet = 1103;
constexpr int kExit = 2;
// Transport registers.
constexpr int kR0Fltn = 1250;
constexpr int kR1Fltn = 1053;
constexpr int kTxFltn = 1057;
constexpr int kBsm = 1248;
constexpr int kBsize = 1249;
constexpr int kT2 = 1251;
constexpr int kT3 = 1252;
constexpr int kTr = 1253;
constexpr int kTs = 1254;
// CTS0 (CTXB6) and CTS1 (CTXB7).
constexpr std::array<int, 2> kCtsId = {1255, 1256};
constexpr std::array<int, 2> kCtsDlc = {1257, 1258};
constexpr std::array<int, 2> kCtsPriority = {1064, 1066};
constexpr std::array<int, 2> kCtsDa = {1127, 1128};
constexpr std::array<int, 2> kCtsSa = {1129, 1130};
// TP.CM (CTXB4) and TP.DT (CTXB5).
constexpr int kTpCmId = 1259;
constexpr int kTpCmDlc = 1260;
constexpr int kMessageSize = 1261;
constexpr int kPacketCount = 1121;
constexpr int kTpCmDa = 1122;
constexpr int kTpCmSa = 1123;
constexpr int kTxPgn = 1262;
constexpr int kTpCmPriority = 1061;
constexpr int kTpCmData = 1132;
constexpr int kBam = 1017;
constexpr int kTpDtId = 1124;
constexpr int kTpDtDa = 1125;
constexpr int kTpDtSa = 1126;
constexpr int kTpDtPriority = 1063;
constexpr int kMessageBuffer = 1112;
constexpr int kBufferLength = 1264;
}  // namespace j1939_ids

namespace j1939_texts {
extern const char* const kCaption;             // "CAN-J1939"
extern const char* const kStartCaption;        // "Device not connect"
extern const char* const kSendCaption;         // "Device not Connect"
extern const char* const kDownloadError;       // "Device Error!"
extern const char* const kDownloadErrorCaption;  // "Error"
extern const char* const kDlcMax;              // "DLC Max : 8 bytes!"
extern const char* const kMessageSizeMax;      // " VQ2640，Valid Buffer Data len :252 bytes，MIN len :9 bytes"
extern const char* const kBsizeMax;            // "BSIZE Maximum: 255"
extern const char* const kTimerMax;            // " MAX Value: 255"
extern const char* const kBufferMax;           // "Buffer Data MAX Length: 256 bytes!"
extern const char* const kPtypeItems[4];
}  // namespace j1939_texts

// ---- J1939 identifier fields of an extended frame image ----------------------------------------
struct J1939IdFields {
  uint8_t priority = 0;  // identifier bits 28-26
  uint8_t dp = 0;        // bit 24
  uint8_t pf = 0;        // bits 23-16
  uint8_t ps = 0;        // bits 15-8: DA (PDU1) or GE (PDU2)
  uint8_t sa = 0;        // bits 7-0
  bool pdu1 = true;      // PF < 240
  uint32_t pgn = 0;      // (DP << 8 | PF) << 8, plus PS for PDU2; the reserved bit is not part of it
};
J1939IdFields J1939FieldsOf(const CanFrameImage& frame);
// A typed 29-bit identifier: the reserved bit 25 is written as 0; the frame's DLC is kept.
void SetJ1939Identifier(CanFrameImage& frame, uint32_t identifier);
void SetJ1939Priority(CanFrameImage& frame, uint8_t priority);
// PS: the destination address of a PDU1 frame.
void SetJ1939Da(CanFrameImage& frame, uint8_t da);
void SetJ1939Sa(CanFrameImage& frame, uint8_t sa);
// The eight "Frame Information" labels of a frame.
UiUpdate ShowJ1939IdFields(const CanFrameImage& frame);

// The J1939 console's panel: the controller groups fixed at their defaults (shown disabled), the
// filters and masks entered as 29-bit identifiers, PTYPE fixed at "010 J1939".
const CanPanelConfig& J1939PanelConfig();

extern const CanWorkerTexts kJ1939WorkerTexts;

// The J1939 long transfer: the first min(message length, 256) buffer bytes, register 0x2B = the
// TP.CM packet count (data byte 3), the TP.CM frame into CTXB4.
CanLongTransfer J1939LongTransfer(int messageLength, const uint8_t* buffer, const CanFrameImage& tpCm);

class J1939Console : public ConsoleLogic {
 public:
  explicit J1939Console(ConsoleTimers& timers);
  J1939Console(const J1939Console&) = delete;
  J1939Console& operator=(const J1939Console&) = delete;

  // ---- State -------------------------------------------------------------------------------
  CanRegisterImage image;
  std::array<uint8_t, 256> messageBuffer{};
  std::array<uint8_t, 4> timers{};  // T2, T3 (x5 ms), Tr, Ts (ms)
  std::array<uint8_t, 4> ctrl{};    // CJ1939CTRL
  CanFrameImage ctxb0;              // the single frame
  std::array<CanFrameImage, 2> cts; // CTS0 (CTXB6), CTS1 (CTXB7)
  CanFrameImage tpCm;               // CTXB4
  CanFrameImage tpDt;               // CTXB5
  int bitRateIndex = 2;             // "250  KBPS"
  int messageLength = 256;
  bool fixedDlc = true;
  uint8_t fillByte = 0xFF;

  CanPanelLogic& CanPanel() { return panel_; }
  bool Bam() const { return (ctrl[2] >> 5) & 1; }

  void LoadDefaultSettings() override;
  UiUpdate UpdateControls() override;
  UiUpdate ShowJ1939TpCmData() const;

  DownloadPlan J1939DownloadPlan() const;
  int WriteJ1939Registers() { return RunDownload(J1939DownloadPlan()); }

  // ---- Start ---------------------------------------------------------------------------------
  bool DownloadRegisters() override { return WriteJ1939Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  WorkerBody Worker() override;
  EngineReset ResetKind() const override { return EngineReset::kNone; }
  const char* NotConnectedCaption() const override { return j1939_texts::kStartCaption; }
  MessageBoxCall DownloadError() const override;
  bool ReportsFailedStartPacket() const override { return true; }

  // ---- Buttons -------------------------------------------------------------------------------
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedSendMultiFrm();

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  UiUpdate OnDataText(const std::string& text);
  UiUpdate FillUp();
  UiUpdate OnMessageSizeText(const std::string& text);
  UiUpdate OnMessageBufferText(const std::string& text);
  UiUpdate SetTpCmDa(uint8_t da);
  UiUpdate SetTpCmSa(uint8_t sa);
  UiUpdate ShowTransportFrames() const;
  std::string MessageBufferText() const;

  CanPanelLogic panel_;
};

// CDialogJ1939's worker: the CAN worker with the J1939 texts. What it sends it takes from the
// mailboxes, so it reads none of the console's fields.
uint32_t J1939ThreadProc(J1939Console& console);

}  // namespace vq
