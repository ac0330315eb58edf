// The ISO 15765 console's state and behaviour, without any window: the CAN register image and its
// panel, the ISO 15765 transport settings (C15765TXFC, C15765RXFC0/1, N_BS, N_ST, N_BR), the two
// automatic flow-control frames, the single frame of CTXB0, the First Frame with its long buffer,
// and the tester-present timer. Every control event returns the UiUpdate the window applies.
// Start and Stop run on ConsoleLogic; this class gives them the download, the start mode and the
// run's start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "consoles/can/can_download.h"
#include "consoles/can/can_panel.h"
#include "consoles/can/can_registers.h"
#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "app/console_ui.h"

namespace vq {

// Control numbers of the ISO 15765 dialog besides the panel's.
namespace iso15765_ids {
constexpr int kReceiveAll = 1103;
constexpr int kObd11 = 1028;
constexpr int kObd29 = 1102;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kSendMulti = 1016;
constexpr int kWakeToggle = 1271;
constexpr int kExit = 2;
constexpr int kFrameType = 1104;
constexpr int kFrameFormat = 1105;
constexpr int kId = 1055;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kLenm = 1017;
constexpr int kBsm = 1018;
constexpr int kStm = 1019;
constexpr int kTxFilter = 1036;
constexpr int kTxBsize = 1154;
constexpr int kTxNaeTx = 1155;
constexpr int kTxNaeRx = 1156;
constexpr int kRx0Filter = 1063;
constexpr int kRx1Filter = 1066;
constexpr int kRx0Bsize = 1157;
constexpr int kRx1Bsize = 1159;
constexpr int kRx0NaeTx = 1158;
constexpr int kRx1NaeTx = 1160;
constexpr int kNbs = 1163;
constexpr int kNst = 1164;
constexpr int kNbr = 1165;
constexpr int kNcr = 1166;
constexpr int kAddr11 = 1116;
constexpr int kAddr29 = 1117;
constexpr std::array<int, 2> kFcId = {1072, 1095};
constexpr std::array<int, 2> kFcDlc = {1075, 1097};
constexpr std::array<int, 2> kFcNae = {1167, 1168};
constexpr std::array<int, 2> kFcPci = {1161, 1162};
constexpr std::array<int, 2> kFcData = {1081, 1098};
constexpr int kFfId = 1118;
constexpr int kFfDlc = 1119;
constexpr int kFfNae = 1170;
constexpr int kFfPci = 1169;
constexpr int kFfLengthLow = 1172;
constexpr int kFfData = 1120;
constexpr int kMessageLength = 1171;
constexpr int kLongBuffer = 1112;
constexpr int kTesterId = 1057;
constexpr int kTesterData = 1061;
constexpr int kTesterTimer = 1173;
}  // namespace iso15765_ids

constexpr int kWakeTimerId = 1;
// The shortest tester-present period a timer is set with: an empty or zero "Timer:" field must not
// make a timer that fires as fast as it can.
constexpr int kMinWakePeriodMs = 50;

namespace iso15765_texts {
extern const char* const kCaption;              // "CAN - ISO15765"
extern const char* const kStartCaption;         // "Device not Connect!"
extern const char* const kSendCaption;          // "Device not connect!"
extern const char* const kSendMultiCaption;     // "Device not Connect"
extern const char* const kWriteError;           // "Write Device Error"
extern const char* const kWriteErrorCaption;    // "Device Error"
extern const char* const kStartWake;            // "Start WakeMsg"
extern const char* const kStopWake;             // "Stop WakeMsg"
extern const char* const kStartWakeup;          // "Start Wakeup"
extern const char* const kTxBsizeMax;           // "BSIZE Max Value: 63"
extern const char* const kRx0BsizeMax;          // "BSIZE 最大值为255"
extern const char* const kRx1BsizeMax;          // "BSIZE MAX Value: 255"
extern const char* const kTimerMax;             // " MAX Value: 255"
extern const char* const kNbrMax;               // "MAX Value: 255"
extern const char* const kBufferLenOver;        // "Buffer len is Over!"
extern const char* const kFrameCounter;         // "Frame Counter must more than one! "
extern const char* const kBufferMax;            // "Buffer MAX Length : 256 bytes"
extern const char* const kBufferEmpty;          // "Buffer is empty!"
extern const char* const kFrameTypeItems[2];    // "Standard FRM", "Extended FRM"
extern const char* const kFormatItems[2];       // "Data FRM", "Remote FRM"
}  // namespace iso15765_texts

class Iso15765Console : public ConsoleLogic {
 public:
  explicit Iso15765Console(ConsoleTimers& timers);
  Iso15765Console(const Iso15765Console&) = delete;
  Iso15765Console& operator=(const Iso15765Console&) = delete;

  // ---- State -------------------------------------------------------------------------------
  CanRegisterImage image;
  int bitRateIndex = 1;  // "500  KBPS"
  std::array<uint8_t, 4> txfc{};   // C15765TXFC  (T 0x26)
  std::array<uint8_t, 4> rxfc0{};  // C15765RXFC0 (T 0x27)
  std::array<uint8_t, 4> rxfc1{};  // C15765RXFC1 (T 0x28)
  uint8_t nBs = 0;  // x5 ms   (R 0x60)
  uint8_t nSt = 0;  // x100 us (R 0x61)
  uint8_t nBr = 0;  // x100 us (R 0x62)
  std::array<uint8_t, 256> longBuffer{};
  CanFrameImage ctxb0;       // "ISO15765-Single Frame (CTXB0)"
  std::array<CanFrameImage, 2> fc;  // FC0 (CTXB6), FC1 (CTXB7)
  CanFrameImage firstFrame;  // "First Frame (FF/CTXB5)"
  int fcAddressing = 0;      // 0 11-bit, 1 29-bit
  std::array<uint8_t, 2> fcNae{};
  std::array<uint8_t, 2> fcPci{};
  std::array<int, 2> fcCount{};
  std::array<std::array<uint8_t, 8>, 2> fcData{};
  uint8_t ffNae = 0;
  uint8_t ffPci = 0;
  uint8_t ffLengthLow = 0;
  int messageLength = 0;
  int bufferCount = 0;
  std::array<uint8_t, 6> ffData{};
  std::string testerIdText = "7DF";
  std::string testerDataText = "02 01 00";
  std::string testerTimerText = "3000";

  CanPanelLogic& CanPanel() { return panel_; }
  uint8_t Ptype() const { return image.Ptype(); }

  // kind 0 "Set for Receive All", 1 OBD2 11-bit, 2 OBD2 29-bit; the first show uses kind 1.
  void LoadDefaultSettings(int kind);
  void LoadDefaultSettings() override { LoadDefaultSettings(1); }
  UiUpdate OnDefaultButton(int kind);
  UiUpdate UpdateControls() override;
  UiUpdate ShowTransportFrames();
  // Character limit of an identifier edit as its frame kind asks (3 or 8); 0 for other controls.
  // The edits allow 8 characters; the logic cuts a standard identifier's text to 3.
  int IdentifierLimit(int id) const;

  // The download (FC0 and FC1 completed in the image first): its plan, and running it.
  DownloadPlan Iso15765DownloadPlan();
  int WriteISO15765Registers();
  uint8_t StartMode() const { return CanStartMode(image); }

  // ---- Start ---------------------------------------------------------------------------------
  bool DownloadRegisters() override { return WriteISO15765Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  WorkerBody Worker() override;
  EngineReset ResetKind() const override { return EngineReset::kNone; }
  // The run starts: the tester-present button becomes usable.
  UiUpdate OnRunStarting() override;
  const char* NotConnectedCaption() const override { return iso15765_texts::kStartCaption; }
  MessageBoxCall DownloadError() const override;
  bool ReportsFailedStartPacket() const override { return true; }

  // ---- Buttons and timer ---------------------------------------------------------------------
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedSendMultiFrame();
  UiUpdate OnBnClickedStartWakeMsg();
  // The tester-present timer runs.
  bool WakeRunning() const { return wake_.Armed(); }

  // The First Frame as Send Multi Frame completes it.
  void CompleteFirstFrame();
  // The tester-present frame from the ID and Data fields.
  CanFrameImage TesterPresentFrame() const;

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;
  // Stop, and the end of a worker that ended by itself: the tester-present button goes back to
  // "Start Wakeup", disabled until the next Start.
  UiUpdate OnTimersStopped() override;

 private:
  UiUpdate ShowMessageLength();
  UiUpdate OnIdentifierText(int id, const std::string& text, CanFrameImage& frame, bool extended);
  UiUpdate OnFcDataText(int n, const std::string& text);
  UiUpdate OnFfDataText(const std::string& text);
  UiUpdate OnLongBufferText(const std::string& text);
  UiUpdate OnMessageLengthText(const std::string& text, bool leaving);
  void CompleteFlowControlFrames();
  int MaxMessageLength() const { return 258 - Ptype(); }

  CanPanelLogic panel_;
  // Timer 1: the tester-present frame.
  PeriodicFrame& wake_;
};

}  // namespace vq
