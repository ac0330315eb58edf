// The UART test console's state and behaviour, without any window: the UART engine as a plain
// serial port (FMOD 000). Up to 60 raw bytes go out in one 0x60 packet; every byte frame the chip
// receives is logged. Its worker, UartTestThreadProc, is the exchange loop with a raw-byte send
// step. The sleep, wake and interrupt-flag operations belong to a stopped console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"
#include "device/exchange_loop.h"

namespace vq {

namespace uart_test_ids {
constexpr int kData = 1060;
constexpr int kDlc = 1059;
constexpr int kWce = 1269;
constexpr int kWue = 1270;
constexpr int kWje = 1271;
constexpr int kSleep = 1013;
constexpr int kWakeUp = 1016;
constexpr int kRdIntf = 1017;
constexpr int kIntfValue = 1065;
constexpr int kValueDisplay = 1265;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kExit = 2;
}  // namespace uart_test_ids

constexpr size_t kUartTestMaxBytes = 60;
constexpr uint8_t kUartTestStartExtra = 0x01;  // byte 3 of this console's start packet
constexpr uint8_t kSleepBit = 0x80;
constexpr uint8_t kRegSleep = 0x02;

namespace uart_test_texts {
extern const char* const kCaption;                   // "TEST UART"
extern const char* const kNotConnectedCaption;       // Send: "Device Not Connect"
extern const char* const kStartNotConnectedCaption;  // Start: "Device not Connect"
extern const char* const kDataTooLong;               // "Data Length limited to 60 bytes!"
extern const char* const kNote;
extern const char* const kProcessWay;
}  // namespace uart_test_texts

extern const ExitTexts kUartTestExitTexts;

// [0x60, 0x00, uint16 count, bytes]; at most 60 bytes are taken.
std::vector<uint8_t> UartRawPacket(const std::vector<uint8_t>& bytes);

class UartTestConsole;

// The worker: the exchange loop whose queued packet is always raw bytes, written at once (no busy
// check), logged as a sent UART record (info word = the byte count) and released without a read.
uint32_t UartTestThreadProc(UartTestConsole& console);

class UartTestConsole : public ConsoleLogic {
 public:
  explicit UartTestConsole(ConsoleTimers& timers);

  KLineRegisterImage image;
  int baudIndex = 7;
  std::vector<uint8_t> txData{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  uint8_t sleepByte = 0x87;

  void LoadDefaultSettings() override;
  UiUpdate UpdateControls() override;
  // R 0x17 = 0 (its result ignored), the engine reset, then the download: 1 when all went out.
  int WriteUartTestRegisters() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  // The engine reset is part of the download here: register 0x17 is written before it.
  bool DownloadRegisters() override { return WriteUartTestRegisters() != 0; }
  EngineReset ResetKind() const override { return EngineReset::kNone; }
  // [0xB1, 0x80, 0x02, 0x01]: byte 3 is 1 for this console only.
  StartCommandBytes StartCommand() const override;
  WorkerBody Worker() override;
  bool WorkerHighestPriority() const override { return false; }

  // Send (1015), and the sleep, wake and RD_INTF buttons.
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  // Sleep: bit 7 set, then register 0x02 = the sleep byte. Wake: the 4-byte wake packet.
  // RD_INTF: registers 0x00 and 0x02 read; 0x02's value shown. Results are not reported.
  UiUpdate OnBnClickedSleep();
  UiUpdate OnBnClickedWakeUp();
  UiUpdate OnBnClickedRdIntf();

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;

 private:
  KLinePanelLogic panel_;
};

}  // namespace vq
