// The SCI console's state and behaviour, without any window: the register image in SCI frame
// mode (half duplex 0x84 or duplex 0x85) with the engine's frame-check and frame-length bits, and
// one frame of raw bytes, sent as they are (no header, no checksum of the console's own).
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

namespace sci_ids {
constexpr int kFmodHalfDuplex = 1204;
constexpr int kFmodDuplex = 1205;
constexpr int kRxByteCheck = 1019;
constexpr int kTxByteCheck = 1010;
constexpr int kReverseCheck = 1028;
constexpr int kLastByteCheck = 1029;
constexpr int kOffset = 1035;
constexpr int kFrameLength = 1022;
constexpr int kLrr = 1032;
constexpr int kLenp = 1031;
constexpr int kChksum = 1036;  // shown, not editable
constexpr int kChkmod = 1037;  // shown, not editable
constexpr int kUfland = 1027;
constexpr int kData = 1060;
constexpr int kDlc = 1059;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kDefaultSet = 1024;
constexpr int kExit = 2;
}  // namespace sci_ids

constexpr size_t kSciMaxData = 255;

namespace sci_texts {
extern const char* const kNotConnectedCaption;   // "Device not Connect"
extern const char* const kDataTooLong;           // "MAX Length: 255 bytes!"
extern const char* const kDownloadError;         // "Device Error!"
extern const char* const kDownloadErrorCaption;  // "ERROR"
}  // namespace sci_texts

// The frame-check and frame-length controls the user edits (CHKSUM and CHKMOD are only shown).
const std::vector<BitControl>& SciBitControls();

class SciConsole : public ConsoleLogic {
 public:
  explicit SciConsole(ConsoleTimers& timers);

  KLineRegisterImage image;
  int baudIndex = 6;
  uint8_t reg3C = 0;
  std::vector<uint8_t> frame{0x11, 0x22, 0x33, 0x44, 0x55};

  void LoadDefaultSettings() override;
  UiUpdate UpdateControls() override;
  int WriteSCIRegisters() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  bool DownloadRegisters() override { return WriteSCIRegisters() != 0; }
  StartCommandBytes StartCommand() const override;
  // KLineThreadProc with this console.
  WorkerBody Worker() override;
  MessageBoxCall DownloadError() const override {
    return {sci_texts::kDownloadError, sci_texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
  }

  // Send (1015); Default Set (1024) does nothing.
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
