// The J1708 console's state and behaviour, without any window: the register image and its panel,
// the message period, and one message [MID][data][checksum] with the J1708 checksum. No
// initialisation and no timers of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"

namespace vq {

namespace j1708_ids {
constexpr int kMid = 1218;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kChecksum = 1062;
constexpr int kEncs = 1036;
constexpr int kCsm = 1037;
constexpr int kMessagePeriod = 1035;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kExit = 2;
}  // namespace j1708_ids

constexpr size_t kJ1708MaxData = 255;
constexpr uint8_t kJ1708MessagePeriodSet = 0x80;  // or'ed with the period's index

namespace j1708_texts {
extern const char* const kCaption;              // "SAE J1708"
extern const char* const kNotConnectedCaption;  // "Device not Connect"
extern const char* const kDataTooLong;          // "Frame Length must <256"
extern const char* const kDownloadError;        // "Device error !"
extern const char* const kDownloadErrorCaption; // "ERROR"
extern const char* const kMessagePeriodItems[8];  // "1" to "8"
}  // namespace j1708_texts

// [MID][data] followed by the checksum when `withChecksum`: the byte sum, or its two's complement
// (the J1708 checksum) when `twosComplement`.
std::vector<uint8_t> J1708Frame(uint8_t mid, const std::vector<uint8_t>& data, bool withChecksum, bool twosComplement);

class J1708Console : public ConsoleLogic {
 public:
  explicit J1708Console(ConsoleTimers& timers);
  J1708Console(const J1708Console&) = delete;
  J1708Console& operator=(const J1708Console&) = delete;

  KLineRegisterImage image;
  int baudIndex = 7;
  uint8_t messagePeriod = kJ1708MessagePeriodSet;  // register 0x3C
  uint8_t mid = 0x10;
  std::vector<uint8_t> data{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
  uint8_t checksum = 0x84;  // keeps its last value while ENCS is off

  bool Encs() const { return (image.ufrmv & kUfrmvEncs) != 0; }
  bool Csm() const { return (image.uflencon & kUflenconCsm) != 0; }

  // Image, message period, MID and data defaults, then UpdateChecksum.
  void LoadDefaultSettings() override;
  UiUpdate UpdateControls() override;
  UiUpdate UpdateChecksum();
  int WriteJ1708Registers() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  bool DownloadRegisters() override { return WriteJ1708Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  // KLineThreadProc with this console, at normal priority.
  WorkerBody Worker() override;
  bool WorkerHighestPriority() const override { return false; }
  MessageBoxCall DownloadError() const override {
    return {j1708_texts::kDownloadError, j1708_texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
  }
  // The message Send queues now.
  std::vector<uint8_t> CurrentFrame() const;

  // Send (1015).
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;
  UiUpdate OnOwnSelectionChanged(int id, int index) override;

 private:
  KLinePanelLogic panel_;
};

}  // namespace vq
