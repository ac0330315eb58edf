// The KW1281 console's state and behaviour, without any window: the register image and its panel,
// the block built from its data with the worker's block counter, the loop timer, and the
// keep-alive block sent on a timer while the link is up. Every control event returns the UiUpdate
// the window applies. Start, Stop and the close refusal are the console base's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/console_buttons.h"
#include "app/console_logic.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"
#include "consoles/serial/kw1281_block.h"

namespace vq {

// Control numbers of the KW1281 dialog besides the panel's.
namespace kw1281_ids {
constexpr int kInitType = 1031;
constexpr int kDlc = 1059;
constexpr int kData = 1060;
constexpr int kLenByte = 1061;
constexpr int kLoop = 1021;
constexpr int kLoopPeriod = 1025;
constexpr int kKeepAliveEnable = 1010;
constexpr int kKeepAlivePeriod = 1012;
constexpr int kKeepAliveData = 1011;
using namespace console_buttons;  // Set and Run, Stop, Send
constexpr int kInitialization = 1022;
constexpr int kDefaultSet = 1024;
constexpr int kExit = 2;
}  // namespace kw1281_ids

constexpr int kKw1281KeepAliveTimerId = 1;
constexpr int kKw1281LoopTimerId = 2;
constexpr int kKw1281KeepAliveMinPeriodMs = 200;

namespace kw1281_texts {
extern const char* const kCaption;              // " KW1281"
extern const char* const kNotConnectedCaption;  // Send and Initialization: "Device Not Connect"
extern const char* const kDataTooLong;          // "Frame Data Length <256"
extern const char* const kKeepAliveTooLong;     // "Data Length <16"
extern const char* const kLoopMinimum;          // "Minimum: 1ms!"
extern const char* const kKeepAliveMinimum;     // "Minimum: 200ms"
}  // namespace kw1281_texts

class Kw1281Console : public ConsoleLogic {
 public:
  explicit Kw1281Console(ConsoleTimers& timers);
  Kw1281Console(const Kw1281Console&) = delete;
  Kw1281Console& operator=(const Kw1281Console&) = delete;

  // ---- State (defaults as the console starts) ---------------------------------------------
  KLineRegisterImage image;
  int baudIndex = 6;
  uint8_t reg3C = 0;
  uint8_t initType = 2;  // 5-baud; the combo is shown disabled
  std::vector<uint8_t> data{kKw1281AckTitle};  // title first, without LEN, CNT and ETX
  bool loop = false;
  int loopPeriodMs = 100;
  std::vector<uint8_t> keepAliveData{kKw1281AckTitle};
  bool keepAliveEnabled = true;
  int keepAlivePeriodMs = 500;
  Kw1281KeepAliveWait keepAliveWait;
  // The keep-alive timer runs.
  bool KeepAliveArmed() const { return keepAlive_.Armed(); }

  void LoadDefaultSettings() override;
  // Every control from the state (the dialog's first show).
  UiUpdate UpdateControls() override;
  int WriteKW1281Registers() const;
  uint8_t StartMode() const { return image.ufrmcom; }
  bool DownloadRegisters() override { return WriteKW1281Registers() != 0; }
  StartCommandBytes StartCommand() const override;
  // KLineThreadProc with this console.
  WorkerBody Worker() override;
  // Right before the worker starts: the block counter begins at 0, the link is down.
  UiUpdate OnRunStarting() override;

  // The block Send queues now: LEN, the worker's block counter, the data, ETX.
  std::vector<uint8_t> CurrentBlock() const;
  std::vector<uint8_t> KeepAliveBlock() const;

  // ---- Buttons and timers ---------------------------------------------------------------
  // Send (1015), Initialization (1022); Default Set (1024) does nothing.
  UiUpdate OnButton(int id) override;
  UiUpdate OnBnClickedSend();
  UiUpdate OnBnClickedInitialization();

 protected:
  // Stop, and the end of a worker that ended by itself: the keep-alive mark is cleared, Enable
  // comes back and the link is down.
  UiUpdate OnTimersStopped() override;
  // Stop takes the link down even when no worker runs.
  UiUpdate OnStopWithoutWorker() override;
  UiUpdate OnOwnTextChanged(int id, const std::string& text) override;
  UiUpdate OnOwnFocusLost(int id, const std::string& text) override;
  UiUpdate OnOwnClicked(int id, bool checked) override;

 private:
  UiUpdate ShowData() const;
  // A keep-alive tick: the block goes out only while the link is up.
  void QueueKeepAlive();

  KLinePanelLogic panel_;
  // Timer 1: the keep-alive block (at least 200 ms apart). Timer 2: the current block.
  PeriodicFrame& keepAlive_;
  PeriodicFrame& loop_;
};

}  // namespace vq
