/*
 * Implements the ISO 14230 console. Text, focus, click and selection events update the frame, the
 * tester-present frame and the periods, and each event returns a UiUpdate covering only the
 * controls it affects. UpdateFrameHeader derives the format byte and the header controls together
 * and ends with the checksum, so every change to the frame type, the length flag or the data goes
 * through it. Send queues the frame once and then arms either the loop timer or the tester-present
 * timer. The timer callbacks build the bytes again at each tick, so they send the frame as it is
 * at that moment.
 */
#include "consoles/serial/iso14230_console.h"

#include <algorithm>
#include <climits>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/data_entry.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_validators.h"
#include "consoles/serial/kline_worker.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"

namespace vq {

namespace iso14230_texts {
const char* const kCaption = "ISO14230(KWP2000)";
const char* const kPlugIn = kPlugInDeviceText;
const char* const kNotConnectedCaption = "Device not Connect";
const char* const kExitRefusalCaption = "请先停止";
const char* const kCloseRefusalCaption = "Please Stop VQ2640";
const char* const kDataTooLong = "Frame Data Length <256!";
const char* const kTesterTooLong = "Tester Present Frame Length <=16 !";
const char* const kCarbFormat = "CARB mode: bit7 bit6 must be 0b01";
const char* const kLoopMinimum = "MIN: 1ms!";
const char* const kTesterMinimum = "MIN: 200ms";
const char* const kInitTypeItems[4] = {"000:no Init", "001:Fast Init.", "010:Slow Init", "011: User"};
const char* const kFrameTypeItems[4] = {"0: No address Info", "1: CARB(9141-2)", "2: Physical Addr. ",
                                        "3: Functional Addr."};
}  // namespace iso14230_texts

using namespace iso14230_ids;
namespace texts = iso14230_texts;

namespace {

}  // namespace

// Members initialize in declaration order, so image and baudIndex exist before panel_ binds to
// them. tester_ and loop_ are references returned by AddPeriodicFrame, and their lambdas capture
// this.
Iso14230Console::Iso14230Console(ConsoleTimers& timers)
    : ConsoleLogic(timers),
      panel_(Iso14230Profile().panel, image, baudIndex),
      // A period below the focus-lost minimum can still be in the field while its edit has the focus.
      tester_(AddPeriodicFrame(kIso14230TesterPresentTimerId, kTesterPresentMinPeriodMs,
                               [this] { QueueUartFrame(testerPresent.FrameBytes(), kInitNone); })),
      loop_(AddPeriodicFrame(kLoopTimerId, 1, [this] { QueueUartFrame(Iso14230FrameBytes(frame), kInitNone); })) {
  SetPanel(&panel_);
  // LoadDefaultSettings replaces only the register image; the frame keeps its member defaults.
  LoadDefaultSettings();
  // Deriving the format here keeps frame.format consistent with the default frame type, flag and
  // data length from construction on.
  frame.format = Iso14230FormatByte(frame.frameType, frame.additionalLengthFlag, frame.data.size());
}

void Iso14230Console::LoadDefaultSettings() { image = Iso14230Profile().defaultImage(); }

UiUpdate Iso14230Console::UpdateFrameChecksum() const {
  UiUpdate update;
  update.SetText(kChecksum, HexByteText(Iso14230Checksum(frame)));
  return update;
}

UiUpdate Iso14230Console::UpdateFrameHeader() {
  UiUpdate update;
  // Starts from the common state, with target, source and the length flag enabled and the format
  // edit read-only. Each case below changes only what differs from that state.
  update.Enable(kTarget, true).Enable(kSource, true).Enable(kFormat, false).Enable(kAdditionalLength, true);
  switch (frame.frameType) {
    case kIso14230NoAddress:
      update.Enable(kTarget, false).Enable(kSource, false);
      // A no-address frame carries no target or source byte, so those edits show a dash instead of
      // the stored values.
      update.SetText(kTarget, "-").SetText(kSource, "-");
      update.Check(kAdditionalLength, frame.additionalLengthFlag);
      break;
    case kIso14230Carb:
      update.Enable(kFormat, true);
      // The flag keeps its value for the other types; CARB never carries the length byte.
      update.Check(kAdditionalLength, false).Enable(kAdditionalLength, false);
      break;
    default:
      update.Check(kAdditionalLength, frame.additionalLengthFlag);
      break;
  }
  // The format is derived for every type after the switch, so a format byte typed earlier is
  // replaced here.
  frame.format = Iso14230FormatByte(frame.frameType, frame.additionalLengthFlag, frame.data.size());
  // Addressed types show the stored target and source again, which replaces any dash left over
  // from the no-address type.
  if (frame.frameType != kIso14230NoAddress) {
    update.SetText(kTarget, HexByteText(frame.target)).SetText(kSource, HexByteText(frame.source));
  }
  // The checksum is recomputed only after frame.format has been set above.
  update.Append(UpdateFrameChecksum());
  update.SetText(kFormat, HexByteText(frame.format));
  update.SetText(kDlc, std::to_string(frame.data.size()));
  return update;
}

UiUpdate Iso14230Console::UpdateControls() {
  // The panel's register controls come first, followed by the console's own controls.
  UiUpdate update = panel_.ShowAll();
  update.Select(kInitType, initType);
  update.Select(kFrameType, frame.frameType);
  update.Check(kLoop, loop);
  update.SetText(kLoopPeriod, std::to_string(loopPeriodMs));
  update.Check(kTesterEnable, testerEnabled);
  update.SetText(kTesterPeriod, std::to_string(testerPeriodMs));
  update.SetText(kTesterData, HexBytesText(testerPresent.bytes));
  update.SetText(kTesterChecksum, HexByteText(testerPresent.Checksum()));
  update.SetText(kData, HexBytesText(frame.data));
  update.Append(UpdateFrameHeader());
  return update;
}

int Iso14230Console::WriteISO14230Registers() const {
  // The plan receives reg3C together with the image. DownloadRegisters treats any nonzero result
  // as success.
  return RunDownload(Iso14230Profile().downloadPlan(image, reg3C));
}

// The first byte is image.ufrmcom through StartMode, and the third byte is always 0.
StartCommandBytes Iso14230Console::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody Iso14230Console::Worker() { return BindWorker(&ISO14230ThreadProc, *this); }

UiUpdate Iso14230Console::OnButton(int id) {
  if (id == kSend) return OnBnClickedSend();
  if (id == kSendWithInit) return OnBnClickedSendWithInit();
  return UiUpdate();  // Default Set: the button is there; it does nothing
}

UiUpdate Iso14230Console::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  switch (id) {
    case kFormat:
      // While typing, the format is taken as it is; the CARB rule is applied only when the edit
      // loses the focus.
      frame.format = static_cast<uint8_t>(HexFieldValue(text));
      return UpdateFrameChecksum();
    case kTarget:
    case kSource:
      // For a no-address frame the dash in these edits is ignored, so the stored target and source
      // survive until an addressed type comes back.
      if (frame.frameType != kIso14230NoAddress) {
        (id == kTarget ? frame.target : frame.source) = static_cast<uint8_t>(HexFieldValue(text));
        return UpdateFrameChecksum();
      }
      return update;
    case kData:
      // ReadHexEdit limits the data to kIso14230MaxData bytes. A longer entry brings up the
      // too-long text.
      update = ReadHexEdit(kData, text, kIso14230MaxData, texts::kDataTooLong, frame.data);
      // UpdateFrameHeader derives the format byte again: a CARB byte typed by the user becomes 0x68.
      return update.Append(UpdateFrameHeader());
    case kLoopPeriod:
      // Unlike the tester period, the loop period is corrected while typing, and only a 0 is
      // changed.
      return ReadLoopPeriod(text, loopPeriodMs, texts::kLoopMinimum);
    case kTesterPeriod:
      // No minimum applies while typing. OnOwnFocusLost raises a value below 200 ms once the edit
      // is left.
      testerPeriodMs = PeriodFieldValue(text);
      return update;
    case kTesterData:
      update = ReadHexEdit(kTesterData, text, kTesterPresentMaxBytes, texts::kTesterTooLong,
                           testerPresent.bytes);
      // The tester-present checksum follows every change to its bytes.
      return update.SetText(kTesterChecksum, HexByteText(testerPresent.Checksum()));
    default:
      return update;
  }
}

UiUpdate Iso14230Console::OnOwnFocusLost(int id, const std::string& text) {
  UiUpdate update;
  switch (id) {
    case kFormat:
      frame.format = static_cast<uint8_t>(HexFieldValue(text));
      // Only the CARB type is checked. A format that CarbFormatFixed leaves unchanged produces an
      // empty update.
      if (frame.frameType == kIso14230Carb && CarbFormatFixed(frame.format) != frame.format) {
        frame.format = CarbFormatFixed(frame.format);
        update.SetText(kFormat, HexByteText(frame.format));
        update.Append(UpdateFrameChecksum());
        update.Box(texts::kCarbFormat);
      }
      return update;
    case kData:
      // On leaving the edit, its text is rewritten from the bytes actually stored in frame.data.
      return update.SetText(kData, HexBytesText(frame.data));
    case kTesterPeriod:
      return RaiseToMinimumPeriod(kTesterPeriod, testerPeriodMs, kTesterPresentMinPeriodMs, texts::kTesterMinimum);
    case kTesterData:
      return update.SetText(kTesterData, HexBytesText(testerPresent.bytes));
    default:
      return update;
  }
}

UiUpdate Iso14230Console::OnOwnClicked(int id, bool checked) {
  switch (id) {
    case kAdditionalLength:
      // The flag is stored for every type. UpdateFrameHeader then decides whether the box is shown
      // checked and enabled.
      frame.additionalLengthFlag = checked;
      return UpdateFrameHeader();
    case kLoop:
      // The loop and tester-enable states are read only by the Send buttons, so a change takes
      // effect at the next Send.
      loop = checked;
      break;
    case kTesterEnable:
      testerEnabled = checked;
      break;
    default:
      break;
  }
  return UiUpdate();
}

UiUpdate Iso14230Console::OnOwnSelectionChanged(int id, int index) {
  // Both combos list four items. An index outside 0 to 3 changes nothing for either control.
  if (index < 0 || index > 3) return UiUpdate();
  if (id == kInitType) {
    initType = static_cast<uint8_t>(index);
  } else if (id == kFrameType) {
    frame.frameType = static_cast<uint8_t>(index);
    return UpdateFrameHeader();
  }
  return UiUpdate();
}

UiUpdate Iso14230Console::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  tester_.Stop();  // a Send stops the tester present
  QueueUartFrame(Iso14230FrameBytes(frame), kInitNone);
  // Loop takes precedence: with loop on, the tester-present timer stays stopped even when it is
  // enabled.
  if (loop) {
    loop_.Arm(loopPeriodMs);
  } else if (testerEnabled) {
    tester_.Arm(testerPeriodMs);  // every Send restarts the tester-present period
  }
  return update;
}

// Unlike Send, this neither stops the tester-present timer nor looks at the loop setting.
UiUpdate Iso14230Console::OnBnClickedSendWithInit() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  // The selected init type, from 0 (none) to 3 (user), is passed as the frame's init mode.
  QueueUartFrame(Iso14230FrameBytes(frame), initType);
  if (testerEnabled) tester_.Arm(testerPeriodMs);
  update.Enable(kTesterEnable, false);  // back with Stop
  return update;
}

UiUpdate Iso14230Console::OnTimersStopped() {
  UiUpdate update;
  // Re-enables the tester check box that Send with Initialization disabled.
  update.Enable(kTesterEnable, true);
  return update;
}

}  // namespace vq
