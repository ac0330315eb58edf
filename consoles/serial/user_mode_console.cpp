/*
 * Holds the user-mode console's register image, data frame, tester-present bytes and their
 * periods, and ties them to the user-mode profile's panel, download plan and the K-line worker.
 * Two periodic frames are registered at construction. Each tick and each Send builds its frame at
 * that moment, so the checksum byte follows the current CHKSUM and CHKMOD bits. Edits to the bytes
 * or to the checksum bits refresh both checksum displays. Send and Send with Init queue the data
 * frame, then arm one of the timers.
 */
#include "consoles/serial/user_mode_console.h"

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/data_entry.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_worker.h"
#include "consoles/serial/user_frame_checksum.h"
#include "consoles/serial/user_mode_profile.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"

namespace vq {

namespace user_mode_texts {
const char* const kNotConnectedCaption = "Device not Connect";
const char* const kDataTooLong = "Frame Data Length <256!";
const char* const kTesterTooLong = "Tester Present Frame Data length < 16";
const char* const kLoopMinimum = "Minimum: 1ms!";
// Indexed by initType, so the 0 to 3 check on a selection keeps the index inside this list.
const char* const kInitTypeItems[4] = {"000:no Init", "001:Fast Init.", "010:Slow Init", "011: User"};
}  // namespace user_mode_texts

using namespace user_mode_ids;
namespace texts = user_mode_texts;

// Unlike the SCI table, CHKSUM and CHKMOD are editable here and three CONB fields are added. The
// click and selection handlers both look up ids in this table.
const std::vector<BitControl>& UserModeBitControls() {
  static const std::vector<BitControl> controls{
      {kRxByteCheck, BitRegister::kUfrmv, 0x80, false},  {kTxByteCheck, BitRegister::kUfrmv, 0x40, false},
      {kReverseCheck, BitRegister::kUfrmv, 0x20, false}, {kLastByteCheck, BitRegister::kUfrmv, 0x10, false},
      {kChksum, BitRegister::kUfrmv, 0x08, false},       {kOffset, BitRegister::kUfrmv, 0x07, true},
      {kFrameLength, BitRegister::kUflencon, 0x80, false}, {kLrr, BitRegister::kUflencon, 0x70, true},
      {kChkmod, BitRegister::kUflencon, 0x08, true},     {kLenp, BitRegister::kUflencon, 0x07, true},
      {kRlen, BitRegister::kConb, 0x07, true},           {kNkw2, BitRegister::kConb, 0x10, true},
      {kEnkw2, BitRegister::kConb, 0x20, true},
  };
  return controls;
}

UserModeConsole::UserModeConsole(ConsoleTimers& timers)
    : ConsoleLogic(timers),
      panel_(UserModeProfile().panel, image, baudIndex),
      tester_(AddPeriodicFrame(kUserTesterPresentTimerId, 1, [this] { QueueUartFrame(TesterFrame(), kInitNone); })),
      loop_(AddPeriodicFrame(kUserLoopTimerId, 1, [this] { QueueUartFrame(DataFrame(), kInitNone); })) {
  SetPanel(&panel_);
  LoadDefaultSettings();
}

void UserModeConsole::LoadDefaultSettings() { image = UserModeProfile().defaultImage(); }

int UserModeConsole::WriteUserRegisters() const {
  return RunDownload(UserModeProfile().downloadPlan(image, reg3C));
}

StartCommandBytes UserModeConsole::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody UserModeConsole::Worker() { return BindWorker(&KLineThreadProc, *this); }

UiUpdate UserModeConsole::OnButton(int id) {
  if (id == kSend) return OnBnClickedSend();
  if (id == kSendWithInit) return OnBnClickedSendWithInit();
  return UiUpdate();
}

uint8_t UserModeConsole::DataChecksum() const { return FrameChecksum(data, Chkmod()); }
uint8_t UserModeConsole::TesterChecksum() const { return FrameChecksum(testerBytes, Chkmod()); }
std::vector<uint8_t> UserModeConsole::DataFrame() const { return WithFrameChecksum(data, Chksum(), Chkmod()); }
std::vector<uint8_t> UserModeConsole::TesterFrame() const {
  return WithFrameChecksum(testerBytes, Chksum(), Chkmod());
}

UiUpdate UserModeConsole::UpdateUserChecksum() const {
  UiUpdate update;
  // The shown byte covers the bytes alone. For example, tester bytes 68 6A F1 3E give 0x01, or
  // 0xFF with CHKMOD.
  update.SetText(kChecksum, Chksum() ? HexByteText(DataChecksum()) : "-");
  update.SetText(kTesterChecksum, Chksum() ? HexByteText(TesterChecksum()) : "-");
  return update;
}

UiUpdate UserModeConsole::UpdateControls() {
  UiUpdate update = panel_.ShowAll();
  // The window opens on K1 although the start image drives the L line too (CONB bit 3, which the
  // disabled ENL box shows); the bus radios set or clear it from then on.
  update.Check(kline_ids::kBusK2, false).Check(kline_ids::kBusKL, false).Check(kline_ids::kBusK1, true);
  update.Append(ShowBitControls(UserModeBitControls(), image));
  update.SetText(kUfland, HexByteText(image.ufland));
  update.SetText(kUserKw, HexByteText(image.userKw()));
  update.SetText(kTesterPeriod, std::to_string(testerPeriodMs));
  update.Check(kTesterEnable, testerEnabled);
  update.SetText(kTesterData, HexBytesText(testerBytes));
  update.SetText(kData, HexBytesText(data));
  update.SetText(kDlc, std::to_string(data.size()));
  update.Check(kLoop, loop);
  update.SetText(kLoopPeriod, std::to_string(loopPeriodMs));
  update.Append(UpdateUserChecksum());
  update.Select(kInitType, initType);
  return update;
}

UiUpdate UserModeConsole::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  switch (id) {
    case kUfland:
      image.ufland = static_cast<uint8_t>(HexFieldValue(text));
      return update;
    case kUserKw:
      // userKw() returns an assignable field, and the cast keeps only the low 8 bits of the value.
      image.userKw() = static_cast<uint8_t>(HexFieldValue(text));
      return update;
    case kData:
      update = ReadHexEdit(kData, text, kUserMaxData, texts::kDataTooLong, data);
      update.Append(UpdateUserChecksum());
      // DLC counts the data bytes without the checksum byte.
      update.SetText(kDlc, std::to_string(data.size()));
      return update;
    case kTesterData:
      update = ReadHexEdit(kTesterData, text, kUserMaxTesterBytes, texts::kTesterTooLong, testerBytes);
      update.Append(UpdateUserChecksum());
      return update;
    case kLoopPeriod:
      // Unlike the tester period, the loop period goes through a minimum check with its own
      // message.
      return ReadLoopPeriod(text, loopPeriodMs, texts::kLoopMinimum);
    case kTesterPeriod:
      testerPeriodMs = PeriodFieldValue(text);
      return update;
    default:
      return update;
  }
}

UiUpdate UserModeConsole::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  if (id == kData) update.SetText(kData, HexBytesText(data));
  if (id == kTesterData) update.SetText(kTesterData, HexBytesText(testerBytes));
  return update;
}

UiUpdate UserModeConsole::OnOwnClicked(int id, bool checked) {
  if (ApplyBitControl(UserModeBitControls(), image, id, checked ? 1 : 0)) {
    // Of the check boxes, only CHKSUM changes what the checksum fields show.
    return id == kChksum ? UpdateUserChecksum() : UiUpdate();
  }
  // These flags are read only by Queue, at the next send.
  if (id == kLoop) loop = checked;
  if (id == kTesterEnable) testerEnabled = checked;
  return UiUpdate();
}

UiUpdate UserModeConsole::OnOwnSelectionChanged(int id, int index) {
  if (ApplyBitControl(UserModeBitControls(), image, id, index)) {
    return id == kChkmod ? UpdateUserChecksum() : UiUpdate();
  }
  // Any other index, such as -1, keeps the previous init type.
  if (id == kInitType && index >= 0 && index <= 3) initType = static_cast<uint8_t>(index);
  return UiUpdate();
}

UiUpdate UserModeConsole::Queue(uint8_t initKind) {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  QueueUartFrame(DataFrame(), initKind);
  // A Send leaves a running tester present alone.
  if (loop) {
    // The loop takes precedence: with both enabled, this send arms only the loop timer.
    loop_.Arm(loopPeriodMs);
  } else if (testerEnabled) {
    tester_.Arm(testerPeriodMs);
  }
  return update;
}

UiUpdate UserModeConsole::OnBnClickedSend() { return Queue(kInitNone); }

// Uses the combo's init type; for example, the default 2 is "010:Slow Init".
UiUpdate UserModeConsole::OnBnClickedSendWithInit() { return Queue(initType); }

}  // namespace vq
