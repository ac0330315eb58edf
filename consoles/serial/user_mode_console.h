// The ISO 9141 user-mode console's state and behaviour, without any window: the register image
// with the engine's frame-check and frame-length bits, a frame of the user's bytes with an
// optional checksum byte, sent plainly or after an initialisation, a loop timer and a
// tester-present timer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "consoles/serial/frame_check_bits.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"

namespace vq {

namespace user_mode_ids {
constexpr int kRxByteCheck = 1038;
constexpr int kTxByteCheck = 1013;
constexpr int kReverseCheck = 1039;
constexpr int kLastByteCheck = 1040;
constexpr int kChksum = 1041;
constexpr int kOffset = 1037;
constexpr int kFrameLength = 1026;
constexpr int kLrr = 1036;
constexpr int kChkmod = 1042;
constexpr int kLenp = 1035;
constexpr int kUfland = 1027;
constexpr int kRlen = 1044;
constexpr int kNkw2 = 1045;
constexpr int kEnkw2 = 1046;
constexpr int kUserKw = 1047;
constexpr int kEnlBox = 1023;
constexpr int kUtxVT0 = 1028;
constexpr int kUrxVT1 = 1029;
constexpr int kFastInitLow = 1019;
constexpr int kFastInitHigh = 1020;
constexpr int kInitType = 1031;
constexpr int kData = 1060;
constexpr int kDlc = 1059;
constexpr int kChecksum = 1062;
constexpr int kLoop = 1021;
constexpr int kLoopPeriod = 1025;
constexpr int kTesterEnable = 1010;
constexpr int kTesterPeriod = 1012;
constexpr int kTesterData = 1011;
constexpr int kTesterChecksum = 1063;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kSendWithInit = 1022;
constexpr int kExit = 2;
}  // namespace user_mode_ids

constexpr int kUserTesterPresentTimerId = 1;
constexpr int kUserLoopTimerId = 2;
constexpr size_t kUserMaxData = 255;
constexpr size_t kUserMaxTesterBytes = 16;

namespace user_mode_texts {
extern const char* const kNotConnectedCaption;  // "Device not Connect"
extern const char* const kDataTooLong;          // "Frame Data Length <256!"
extern const char* const kTesterTooLong;        // "Tester Present Frame Data length < 16"
extern const char* const kLoopMinimum;          // "Minimum: 1ms!"
extern const char* const kInitTypeItems[4];
}  // namespace user_mode_texts

// The frame-check, frame-length and CONB controls of the user-mode dialog.
const std::vector<BitControl>& UserModeBitControls();

class UserModeConsole : public ConsoleLogic {
 public:
  explicit UserModeConsole(ConsoleTimers& timers);
  UserModeConsole(const UserModeConsole&) = delete;
  UserModeConsole& operator=(const UserModeConsole&) = delete;

  KLineRegisterImage image;
  int baudIndex = 6;
  uint8_t reg3C = 0;
  uint8_t initType = 2;
  std::vector<uint8_t> data{0x68, 0x6A, 0xF1, 0x01, 0x00};
  bool loop = false;
  int loopPeriodMs = 200;
  std::vector<uint8_t> testerBytes{0x68, 0x6A, 0xF1, 0x3E};
  bool testerEnabled = true;
  int testerPeriodMs = 3000;
  // The tester-present timer runs.
  bool TesterArmed() const { return tester_.Armed(); }

  bool Chksum() const { return (image.ufrmv & kUfrmvEncs) != 0; }
  bool Chkmod() const { return (image.uflencon & kUflenconCsm) != 0; }
  uint8_t DataChecksum() const;
  uint8_t TesterChecksum() const;
  // The frames as queued: the bytes, and the checksum when CHKSUM is on.
  std::vector<uint8_t> DataFrame() const;
  std::vector<uint8_t> TesterFrame() const;

  void LoadDefaultSettings() override;
  // Every control from the state (the dialog's first show).
  UiUpdate UpdateControls() override;
  // Both checksums, or "-" when CHKSUM is off.
  UiUpdate UpdateUserChecksum() const;
  int WriteUserRegisters() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  bool DownloadRegisters() override { return WriteUserRegisters() != 0; }
  StartCommandBytes StartCommand() const override;
  // KLineThreadProc with this console.
  WorkerBody Worker() override;

  // Send (1015), Send with Init. (1022).
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedSendWithInit();

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  UiUpdate Queue(uint8_t initKind);

  KLinePanelLogic panel_;
  // Timer 1: the tester-present frame. Timer 2: the data frame. A period of 0 would tick without
  // pause: both run at least 1 ms apart.
  PeriodicFrame& tester_;
  PeriodicFrame& loop_;
};

}  // namespace vq
