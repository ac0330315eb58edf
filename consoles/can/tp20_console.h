// The TP2.0 console's state and behaviour, without any window: the CAN register image with the
// TP2.0 defaults (500 kbit/s, 11-bit identifiers, PTYPE "011 TP2.0"; the controller groups are
// fixed), the chip's TP2.0 registers (T1, T3, T_E and CTP20CTRL), the eight frame templates as
// tester or as the ECU 0x1F, the message buffer with CCF_DL, and the tester-present timer that
// sends the channel-test frame while a run goes on. Start, Stop and the close refusals are the
// console base's. The worker is the CAN worker with two additions: the channel set-up as a
// transfer of its own (the Channel Setup frame into CTXB5, nothing else), and the automatic
// answers to a channel set-up (0x200) and to channel-parameter and channel-test frames (0x32E).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "app/console_ui.h"
#include "consoles/can/can_download.h"
#include "consoles/can/can_panel.h"
#include "consoles/can/can_registers.h"
#include "consoles/can/can_worker.h"

namespace vq {

// Control numbers of the TP2.0 dialog besides the panel's.
namespace tp20_ids {
constexpr int kId = 1055;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kFrameType = 1104;
constexpr int kFrameFormat = 1105;
constexpr int kChannelSetupId = 1233;
constexpr int kChannelSetupDlc = 1234;
constexpr int kChannelSetupData = 1235;
constexpr int kConnectionSetupId = 1236;
constexpr int kConnectionSetupDlc = 1237;
constexpr int kConnectionSetupData = 1238;
constexpr int kAckId = 1102;
constexpr int kAckDlc = 1117;
constexpr int kAckData = 1121;
constexpr int kFirstFrameId = 1118;
constexpr int kFirstFrameDlc = 1119;
constexpr int kFirstFrameData = 1120;
constexpr int kIdm = 1224;
constexpr int kBsm = 1225;
constexpr int kStm = 1226;
constexpr int kAck = 1240;
constexpr int kChsFltn = 1227;
constexpr int kCtsFltn = 1228;
constexpr int kBsiz = 1229;
constexpr int kT1 = 1230;
constexpr int kT3 = 1231;
constexpr int kTe = 1232;
constexpr int kMessageBuffer = 1112;
constexpr int kBufferLength = 1172;
constexpr int kCcfDl = 1171;
constexpr int kTesterEnable = 1020;
constexpr int kTesterTimer = 1167;
constexpr int kSetForDiagnostic = 1222;
constexpr int kSetAsEcu = 1239;
constexpr int kSetupChannel = 1223;
constexpr int kSendMulti = 1016;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kExit = 2;
}  // namespace tp20_ids

namespace tp20_texts {
extern const char* const kCaption;             // "VW TP2.0 (Diagnostic)"
extern const char* const kNotConnectedCaption; // "Device not Connect"
extern const char* const kDownloadError;       // "Device Error !"
extern const char* const kDownloadErrorCaption;  // "ERROR"
extern const char* const kDlcMax;              // "DLC: 1 to 8 bytes !"
extern const char* const kBsizRange;           // "BSIZ Range: 0-15"
extern const char* const kTimerMax;            // "MAX: 255"
extern const char* const kBufferMax;           // "MAX Buffer length is 256 bytes!"
extern const char* const kCcfDlMax;            // "MAX Buffer Valid Data:  252 Bytes"
extern const char* const kTesterPeriod;        // "Timer must be From 100ms to 1000ms"
extern const char* const kPtypeItems[4];
extern const char* const kTypeItems[2];        // "Standard", "Extended"
extern const char* const kFormatItems[2];      // "Data Frm", "Remote Frm"
}  // namespace tp20_texts

constexpr int kTp20TesterPresentTimerId = 1;
// The shortest period the tester-present timer runs with: a period of a few milliseconds (the
// field takes 1 to 1000, and passes through 1 and 10 while 100 is typed) must not flood the bus.
constexpr int kMinTesterPresentPeriodMs = 50;

// The TP2.0 console's panel: the controller groups fixed at their defaults (shown disabled), no
// OP0E/OP1E, the filters and masks entered as 11-bit identifiers, PTYPE fixed at "011 TP2.0".
const CanPanelConfig& Tp20PanelConfig();

// The frames the worker answers with by itself.
struct Tp20Answers {
  CanFrameImage setupResponse;       // to a channel set-up 0x200 [1F C0 ...]
  CanFrameImage parametersResponse;  // to 0x32E [A0 ...] (parameters) and [A3 ...] (channel test)
};
// The answer to one received event record, if it asks for one: a standard data frame 0x200 whose
// data begin 1F C0, or 0x32E whose data begin A0 or A3. Error reports get none.
std::optional<CanFrameImage> Tp20AnswerTo(const uint8_t* event, const Tp20Answers& answers);

// The hooks of TP20ThreadProc: the CAN worker's, with the answers written into CTXB1 (T 0x1F)
// before the record that asked for them is counted into the ring. A failed answer write ends the
// run ("... write FF txbuff"), that record and the rest of the reply left out.
WorkerHooks Tp20WorkerHooks(const Tp20Answers& answers);

// The long message: min(message length, 256) buffer bytes, register 0x2B = CCF_DL, the First
// Frame into CTXB4. The channel set-up: only the Channel Setup frame into CTXB5.
CanLongTransfer Tp20LongTransfer(int messageLength, const uint8_t* buffer, uint8_t ccfDl, const CanFrameImage& firstFrame);
CanLongTransfer Tp20ChannelSetupTransfer(const CanFrameImage& channelSetup);

class Tp20Console : public ConsoleLogic {
 public:
  explicit Tp20Console(ConsoleTimers& timers);
  Tp20Console(const Tp20Console&) = delete;
  Tp20Console& operator=(const Tp20Console&) = delete;

  // ---- State -------------------------------------------------------------------------------
  CanRegisterImage image;
  std::array<uint8_t, 256> messageBuffer{};
  uint8_t ccfDl = 234;
  std::array<uint8_t, 3> timers{};  // T1 (x5 ms), T3 (x100 us), T_E (x5 ms)
  std::array<uint8_t, 4> ctrl{};    // CTP20CTRL
  int bitRateIndex = 1;             // "500  KBPS"
  int messageLength = 256;
  bool testerPresentEnabled = true;
  int testerPresentPeriod = 800;    // ms
  CanFrameImage single;             // CTXB0
  CanFrameImage channelSetup;       // TXB5
  CanFrameImage connectionSetup;    // TXB6
  CanFrameImage ack;                // TXB7
  CanFrameImage firstFrame;         // CTXB4
  CanFrameImage channelTest;
  Tp20Answers answers;
  bool asEcu = false;
  // Set by "Setup CHN/CNN", cleared by "Send Multi Frames": what the last queued transfer was.
  bool setupChannel = false;

  CanPanelLogic& CanPanel() { return panel_; }

  // Defaults as tester (false) or as the ECU 0x1F (true); the bit-rate row and the tester-present
  // fields stay as they are.
  void LoadDefaultSettings(bool ecu);
  void LoadDefaultSettings() override { LoadDefaultSettings(false); }
  UiUpdate UpdateControls() override;

  DownloadPlan Tp20DownloadPlan() const;
  int WriteTP20Registers() { return RunDownload(Tp20DownloadPlan()); }

  // ---- Start ---------------------------------------------------------------------------------
  bool DownloadRegisters() override { return WriteTP20Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  WorkerBody Worker() override;
  EngineReset ResetKind() const override { return EngineReset::kNone; }
  // The run starts: the tester-present timer with it, when enabled.
  UiUpdate OnRunStarting() override;
  const char* NotConnectedCaption() const override { return tp20_texts::kNotConnectedCaption; }
  MessageBoxCall DownloadError() const override;
  bool ReportsFailedStartPacket() const override { return true; }

  // ---- Buttons -------------------------------------------------------------------------------
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedSendMultiFrm();
  UiUpdate OnBnClickedSetupChannel();

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  struct FrameControls {
    int id, dlc, data;
    CanFrameImage Tp20Console::*frame;
  };
  static const FrameControls kFrameControls[5];

  UiUpdate OnMessageBufferText(const std::string& text);
  UiUpdate OnTesterTimerText(const std::string& text, bool leaving);
  void RestartTesterPresent();

  CanPanelLogic panel_;
  // Timer 1: the channel test, while enabled and running.
  PeriodicFrame& testerPresent_;
};

// CDialogTP20's worker, with the answers as they were when the run started (Worker() binds a copy,
// so the worker reads none of the console's fields).
uint32_t TP20ThreadProc(const Tp20Answers& answers);

}  // namespace vq
