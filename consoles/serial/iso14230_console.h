// The ISO 14230 (KWP2000) console's state and behaviour, without any window: the register image
// and its panel, the request frame built from its header fields and data, the loop timer and the
// tester-present timer. Every control event returns the UiUpdate the window applies (the register
// panel's controls reach the panel first, through ConsoleLogic). Start and Stop run on
// ConsoleLogic; this class gives them the download, the start mode and the worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "app/hex_text.h"
#include "consoles/serial/iso14230_profile.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"

namespace vq {

// Control numbers of the ISO 14230 dialog besides the panel's.
namespace iso14230_ids {
constexpr int kInitType = 1031;
constexpr int kFrameType = 1032;
constexpr int kAdditionalLength = 1023;
constexpr int kFormat = 1061;
constexpr int kTarget = 1056;
constexpr int kSource = 1058;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kChecksum = 1062;
constexpr int kLoop = 1021;
constexpr int kLoopPeriod = 1025;
constexpr int kTesterEnable = 1010;
constexpr int kTesterPeriod = 1012;
constexpr int kTesterData = 1011;
constexpr int kTesterChecksum = 1063;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kSendWithInit = 1022;
constexpr int kDefaultSet = 1024;
constexpr int kExit = 2;
}  // namespace iso14230_ids

// The console's timers.
constexpr int kIso14230TesterPresentTimerId = 1;
constexpr int kLoopTimerId = 2;

// The console's texts.
namespace iso14230_texts {
extern const char* const kCaption;               // "ISO14230(KWP2000)"
extern const char* const kPlugIn;                // Send without a running worker
extern const char* const kNotConnectedCaption;   // "Device not Connect"
extern const char* const kExitRefusalCaption;    // "请先停止"
extern const char* const kCloseRefusalCaption;   // "Please Stop VQ2640"
extern const char* const kDataTooLong;           // "Frame Data Length <256!"
extern const char* const kTesterTooLong;         // "Tester Present Frame Length <=16 !"
extern const char* const kCarbFormat;            // "CARB mode: bit7 bit6 must be 0b01"
extern const char* const kLoopMinimum;           // "MIN: 1ms!"
extern const char* const kTesterMinimum;         // "MIN: 200ms"
extern const char* const kInitTypeItems[4];
extern const char* const kFrameTypeItems[4];
}  // namespace iso14230_texts

// The shortest tester-present period the focus-lost check allows.
constexpr int kTesterPresentMinPeriodMs = 200;

class Iso14230Console : public ConsoleLogic {
 public:
  explicit Iso14230Console(ConsoleTimers& timers);
  Iso14230Console(const Iso14230Console&) = delete;
  Iso14230Console& operator=(const Iso14230Console&) = delete;

  // ---- State (defaults as the console starts) ---------------------------------------------
  KLineRegisterImage image;
  int baudIndex = 6;
  uint8_t reg3C = 0;
  uint8_t initType = 1;  // index of 1031: 0 none, 1 fast, 2 5-baud, 3 user
  Iso14230Frame frame;   // frame type 3, C1 33 F1, data 81
  bool loop = false;
  int loopPeriodMs = 100;
  TesterPresentFrame testerPresent;  // C1 33 F1 3E
  bool testerEnabled = true;
  int testerPeriodMs = 3000;
  // The tester-present timer runs.
  bool TesterArmed() const { return tester_.Armed(); }

  // The register image's defaults.
  void LoadDefaultSettings() override;
  // Every control from the state (the dialog's first show), ending with UpdateFrameHeader.
  UiUpdate UpdateControls() override;
  // Header controls from the frame type, the flag and the data length; derives the format byte.
  UiUpdate UpdateFrameHeader();
  UiUpdate UpdateFrameChecksum() const;

  // The download (1 when every write went through) and the start command's mode byte.
  int WriteISO14230Registers() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  bool DownloadRegisters() override { return WriteISO14230Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  // ISO14230ThreadProc with this console.
  WorkerBody Worker() override;

  // ---- Buttons and timers ---------------------------------------------------------------
  // Send (1015), Send with Initialization (1022); Default Set (1024) does nothing.
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedSendWithInit();

 protected:
  // Stop, and the end of a worker that ended by itself: Enable comes back.
  UiUpdate OnTimersStopped() override;
  // ---- The console's own control events -------------------------------------------------
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  KLinePanelLogic panel_;
  // Timer 1: the tester-present frame (at least 200 ms apart). Timer 2: the request frame.
  PeriodicFrame& tester_;
  PeriodicFrame& loop_;
};

}  // namespace vq
