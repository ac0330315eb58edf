/*
 * Holds the SCI console's register image, baud index and one data frame, and ties them to the SCI
 * profile's panel, download plan and the K-line worker. The constructor gives the panel the image
 * and baud index, which are declared before panel_ and so already exist when it is built, then
 * loads the profile's default image. Edits reach the state through the OnOwn handlers:
 * table-driven bits go into UFRMV and UFLENCON, the two mode radios rewrite UFRMCOM, and the data
 * edit fills frame. Send queues frame unchanged once MayQueue allows it.
 */
#include "consoles/serial/sci_console.h"

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_worker.h"
#include "consoles/serial/sci_profile.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"

namespace vq {

namespace sci_texts {
const char* const kNotConnectedCaption = "Device not Connect";
const char* const kDataTooLong = "MAX Length: 255 bytes!";
const char* const kDownloadError = "Device Error!";
const char* const kDownloadErrorCaption = "ERROR";
}  // namespace sci_texts

using namespace sci_ids;
namespace texts = sci_texts;

// Built once on first call. The click and selection handlers both pass a control id to
// ApplyBitControl, which looks for its entry here. UFRMV 0x08 and UFLENCON 0x08 have no entry, so
// CHKSUM and CHKMOD cannot be edited from this console.
const std::vector<BitControl>& SciBitControls() {
  static const std::vector<BitControl> controls{
      {kRxByteCheck, BitRegister::kUfrmv, 0x80, false},    {kTxByteCheck, BitRegister::kUfrmv, 0x40, false},
      {kReverseCheck, BitRegister::kUfrmv, 0x20, false},   {kLastByteCheck, BitRegister::kUfrmv, 0x10, false},
      {kOffset, BitRegister::kUfrmv, 0x07, true},          {kFrameLength, BitRegister::kUflencon, 0x80, false},
      {kLrr, BitRegister::kUflencon, 0x70, true},          {kLenp, BitRegister::kUflencon, 0x07, true},
  };
  return controls;
}

SciConsole::SciConsole(ConsoleTimers& timers) : ConsoleLogic(timers), panel_(SciProfile().panel, image, baudIndex) {
  SetPanel(&panel_);
  LoadDefaultSettings();
}

void SciConsole::LoadDefaultSettings() { image = SciProfile().defaultImage(); }

// A nonzero result is what DownloadRegisters treats as success.
int SciConsole::WriteSCIRegisters() const { return RunDownload(SciProfile().downloadPlan(image, reg3C)); }

StartCommandBytes SciConsole::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody SciConsole::Worker() { return BindWorker(&KLineThreadProc, *this); }

UiUpdate SciConsole::OnButton(int id) { return id == kSend ? OnBnClickedSend() : UiUpdate(); }

UiUpdate SciConsole::UpdateControls() {
  UiUpdate update = panel_.ShowAll();
  update.Append(ShowBitControls(SciBitControls(), image));
  // CHKSUM and CHKMOD show the bits the console never sets: no checksum byte is added here.
  update.Check(kChksum, (image.ufrmv & kUfrmvEncs) != 0).Enable(kChksum, false);
  update.Select(kChkmod, (image.uflencon & kUflenconCsm) ? 1 : 0).Enable(kChkmod, false);
  // A mode byte that is neither SCI mode leaves both radios unchecked.
  update.Check(kFmodHalfDuplex, image.FrameMode() == kFmodSci4);
  update.Check(kFmodDuplex, image.FrameMode() == kFmodSci5);
  update.SetText(kUfland, HexByteText(image.ufland));
  update.SetText(kData, HexBytesText(frame));
  update.SetText(kDlc, std::to_string(frame.size()));
  return update;
}

UiUpdate SciConsole::OnOwnTextChanged(int id, const std::string& text) {
  if (id == kUfland) {
    // The cast keeps only the low 8 bits, so a field value of 0x1A5 would store 0xA5.
    image.ufland = static_cast<uint8_t>(HexFieldValue(text));
    return UiUpdate();
  }
  if (id == kData) {
    UiUpdate update = ReadHexEdit(kData, text, kSciMaxData, texts::kDataTooLong, frame);
    update.SetText(kDlc, std::to_string(frame.size()));
    return update;
  }
  return UiUpdate();
}

UiUpdate SciConsole::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  // Rewrites the edit from frame, so the text shows the bytes as stored.
  if (id == kData) update.SetText(kData, HexBytesText(frame));
  return update;
}

UiUpdate SciConsole::OnOwnClicked(int id, bool checked) {
  if (ApplyBitControl(SciBitControls(), image, id, checked ? 1 : 0)) return UiUpdate();
  if (id == kFmodHalfDuplex || id == kFmodDuplex) {
    // 0x80 | kFmodSci4 gives the half-duplex 0x84, and any other bits UFRMCOM held are dropped.
    // Both radios are set in the reply, so exactly one stays checked.
    image.ufrmcom = static_cast<uint8_t>(0x80 | (id == kFmodHalfDuplex ? kFmodSci4 : kFmodSci5));
    UiUpdate update;
    return update.Check(kFmodHalfDuplex, id == kFmodHalfDuplex).Check(kFmodDuplex, id == kFmodDuplex);
  }
  return UiUpdate();
}

UiUpdate SciConsole::OnOwnSelectionChanged(int id, int index) {
  ApplyBitControl(SciBitControls(), image, id, index);
  return UiUpdate();
}

UiUpdate SciConsole::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  QueueUartFrame(frame, kInitNone);
  return update;
}

}  // namespace vq
