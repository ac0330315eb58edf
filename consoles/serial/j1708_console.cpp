/*
 * Implements the SAE J1708 console. The frame is the MID byte followed by the data, passed through
 * WithFrameChecksum with the Encs() and Csm() flags. The ENCS check box and the CSM combo write
 * directly into the image's UFRMV and UFLENCON bits and then refresh the checksum from those
 * flags. The message-period combo sets the low three bits of messagePeriod, and that byte goes to
 * the download plan. Send queues one frame.
 */
#include "consoles/serial/j1708_console.h"

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/j1708_profile.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_worker.h"
#include "consoles/serial/user_frame_checksum.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"

namespace vq {

namespace j1708_texts {
const char* const kCaption = "SAE J1708";
const char* const kNotConnectedCaption = "Device not Connect";
const char* const kDataTooLong = "Frame Length must <256";
const char* const kDownloadError = "Device error !";
const char* const kDownloadErrorCaption = "ERROR";
const char* const kMessagePeriodItems[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
}  // namespace j1708_texts

using namespace j1708_ids;
namespace texts = j1708_texts;

std::vector<uint8_t> J1708Frame(uint8_t mid, const std::vector<uint8_t>& data, bool withChecksum, bool twosComplement) {
  std::vector<uint8_t> frame;
  // Reserves room for the MID, the data and one possible checksum byte.
  frame.reserve(data.size() + 2);
  frame.push_back(mid);
  frame.insert(frame.end(), data.begin(), data.end());
  return WithFrameChecksum(std::move(frame), withChecksum, twosComplement);
}

J1708Console::J1708Console(ConsoleTimers& timers)
    : ConsoleLogic(timers), panel_(J1708Profile().panel, image, baudIndex) {
  SetPanel(&panel_);
  LoadDefaultSettings();
}

StartCommandBytes J1708Console::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody J1708Console::Worker() { return BindWorker(&KLineThreadProc, *this); }

UiUpdate J1708Console::OnButton(int id) { return id == kSend ? OnBnClickedSend() : UiUpdate(); }

void J1708Console::LoadDefaultSettings() {
  image = J1708Profile().defaultImage();
  // Combo changes touch only bits 0 to 2 of messagePeriod, so its upper bits keep the value set
  // here.
  messagePeriod = kJ1708MessagePeriodSet;
  mid = 0x10;
  data = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
  // The returned UiUpdate is discarded; the call is made to set the checksum member.
  UpdateChecksum();
}

std::vector<uint8_t> J1708Console::CurrentFrame() const { return J1708Frame(mid, data, Encs(), Csm()); }

UiUpdate J1708Console::UpdateChecksum() {
  UiUpdate update;
  // Without ENCS the checksum member keeps its old value, and only the edit shows a dash.
  if (!Encs()) return update.SetText(kChecksum, "-");
  // The whole frame is built and its last byte taken, so the shown checksum matches the frame that
  // Send queues.
  checksum = CurrentFrame().back();
  return update.SetText(kChecksum, HexByteText(checksum));
}

UiUpdate J1708Console::UpdateControls() {
  UiUpdate update = panel_.ShowAll();
  update.Check(kEncs, Encs());
  update.Select(kCsm, Csm() ? 1 : 0);
  // Only the low three bits pick the item, one for each of the eight entries.
  update.Select(kMessagePeriod, messagePeriod & 0x07);
  update.SetText(kMid, HexByteText(mid));
  update.SetText(kDlc, std::to_string(data.size()));
  update.SetText(kData, HexBytesText(data));
  update.Append(UpdateChecksum());
  return update;
}

int J1708Console::WriteJ1708Registers() const {
  // The whole messagePeriod byte, not only the combo's three bits, is passed to the plan.
  return RunDownload(J1708Profile().downloadPlan(image, messagePeriod));
}

UiUpdate J1708Console::OnOwnTextChanged(int id, const std::string& text) {
  if (id == kMid) {
    // The MID is part of the frame, so any edit to it changes the checksum.
    mid = static_cast<uint8_t>(HexFieldValue(text));
    return UpdateChecksum();
  }
  if (id == kData) {
    UiUpdate update = ReadHexEdit(kData, text, kJ1708MaxData, texts::kDataTooLong, data);
    update.Append(UpdateChecksum());
    // The DLC is set from the data as ReadHexEdit stored it, not from the typed text.
    update.SetText(kDlc, std::to_string(data.size()));
    return update;
  }
  return UiUpdate();
}

UiUpdate J1708Console::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  if (id == kData) update.SetText(kData, HexBytesText(data));
  return update;
}

UiUpdate J1708Console::OnOwnClicked(int id, bool checked) {
  if (id == kEncs) {
    // Sets or clears only the ENCS bit, so the other UFRMV bits stay as they were.
    image.ufrmv = static_cast<uint8_t>(checked ? image.ufrmv | kUfrmvEncs : image.ufrmv & ~kUfrmvEncs);
    return UpdateChecksum();
  }
  return UiUpdate();
}

UiUpdate J1708Console::OnOwnSelectionChanged(int id, int index) {
  if (index < 0) return UiUpdate();
  if (id == kCsm && index <= 1) {
    // CSM has two items: 0 clears the bit and 1 sets it.
    image.uflencon = static_cast<uint8_t>(index ? image.uflencon | kUflenconCsm : image.uflencon & ~kUflenconCsm);
    return UpdateChecksum();
  }
  if (id == kMessagePeriod && index <= 7) {
    // Keeps bits 3 to 7. For example, index 5 on 0x18 gives 0x1D.
    messagePeriod = static_cast<uint8_t>((messagePeriod & ~0x07) | index);
  }
  return UiUpdate();
}

UiUpdate J1708Console::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  // The frame is queued once, without initialization; nothing in this console arms a timer.
  QueueUartFrame(CurrentFrame(), kInitNone);
  return update;
}

}  // namespace vq
