/*
 * Drives the ISO 15765 CAN panel. It keeps the register image, the single transmit frame ctxb0,
 * two flow-control frames, a First Frame, a 256-byte long buffer, the three transport groups txfc,
 * rxfc0 and rxfc1, and three timer bytes. Each edit, click or selection updates these fields and
 * returns a UiUpdate listing the controls to refresh. The download plan appends the timers, the
 * transport groups and the completed flow-control frames to the common CAN plan. The send buttons
 * queue either ctxb0 or a long transfer, and a periodic timer queues a frame built from the tester
 * texts. A nonzero PTYPE (the low bits of cprocon) puts an address byte before the PCI in the
 * flow-control and First Frames, which leaves one less byte for data.
 */
#include "consoles/can/iso15765_console.h"

#include <algorithm>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/can/can_worker.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

using namespace iso15765_ids;

namespace iso15765_texts {
const char* const kCaption = "CAN - ISO15765";
const char* const kStartCaption = "Device not Connect!";
const char* const kSendCaption = "Device not connect!";
const char* const kSendMultiCaption = "Device not Connect";
const char* const kWriteError = "Write Device Error";
const char* const kWriteErrorCaption = "Device Error";
const char* const kStartWake = "Start WakeMsg";
const char* const kStopWake = "Stop WakeMsg";
const char* const kStartWakeup = "Start Wakeup";
const char* const kTxBsizeMax = "BSIZE Max Value: 63";
const char* const kRx0BsizeMax = "BSIZE 最大值为255";
const char* const kRx1BsizeMax = "BSIZE MAX Value: 255";
const char* const kTimerMax = " MAX Value: 255";
const char* const kNbrMax = "MAX Value: 255";
const char* const kBufferLenOver = "Buffer len is Over!";
const char* const kFrameCounter = "Frame Counter must more than one! ";
const char* const kBufferMax = "Buffer MAX Length : 256 bytes";
const char* const kBufferEmpty = "Buffer is empty!";
// Index 1 of each list is the one OnOwnSelectionChanged treats as extended or remote.
const char* const kFrameTypeItems[2] = {"Standard FRM", "Extended FRM"};
const char* const kFormatItems[2] = {"Data FRM", "Remote FRM"};
}  // namespace iso15765_texts

namespace {

std::vector<uint8_t> TextBytes(const std::string& text) {
  std::string cleaned = text;
  return HexTextToBytes(cleaned);
}

std::string BytesText(const uint8_t* bytes, size_t count) { return BytesToHexText(bytes, count); }

}  // namespace

// The wake callback builds its frame from the current tester texts at every tick. QueueCanFrame
// refuses a frame while a packet still waits, so such a tick sends nothing.
Iso15765Console::Iso15765Console(ConsoleTimers& timers)
    : ConsoleLogic(timers),
      panel_(Iso15765PanelConfig(), image, bitRateIndex),
      wake_(AddPeriodicFrame(kWakeTimerId, kMinWakePeriodMs, [this] { QueueCanFrame(TesterPresentFrame()); })) {
  SetPanel(&panel_);
  // Set once: the address extensions of the three transport groups.
  txfc[2] = 0x61;
  txfc[3] = 0x61;
  rxfc0[2] = 0x61;
  rxfc1[2] = 0x61;
  // Runs after the address bytes are set so that the defaults copy txfc[2] into ffNae.
  // LoadDefaultSettings never resets txfc[2], txfc[3], rxfc0[2] or rxfc1[2].
  LoadDefaultSettings(1);
}

// Kind 0 is Receive All, kind 2 is OBD 29-bit, and any other kind takes the OBD 11-bit defaults
// (kind 1 in OnButton). The common registers and the three frames are reset first, then filled per
// kind. Each kind's cprocon has PTYPE bits of 0. Kind 0 leaves testerIdText as it was.
void Iso15765Console::LoadDefaultSettings(int kind) {
  image.mode = 0;
  image.transceiver = 0x03;
  image.busSelect = 0;
  image.reg40 = 0x3F;
  image.filterEnables1 = 0x00;
  // All bytes 0xFF select 3, "None", for filters 4-15.
  image.mskSel[1] = image.mskSel[2] = image.mskSel[3] = 0xFF;
  image.filters.fill(0);
  // Every nibble 0xF sends every filter's matches to the FIFO.
  image.fxbp = {0xFFFFFFFFu, 0xFFFFFFFFu};
  // Uses the stored bitRateIndex, so loading defaults keeps the chosen bit rate.
  ApplyBitTimingRow(image, bitRateIndex);

  ctxb0 = CanFrameImage{};
  fc = {CanFrameImage{}, CanFrameImage{}};
  firstFrame = CanFrameImage{};
  switch (kind) {
    case 0:
      image.filterEnables0 = 0x01;
      image.masks = {0x00000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
      // 0xFC gives filter 0 mask 0 (bits 1-0 = 0) and filters 1-3 the "None" select.
      image.mskSel[0] = 0xFC;
      image.cprocon = 0x00;
      break;
    case 2:
      image.filterEnables0 = 0x01;
      image.filters[0] = 0xF100C6CAu;
      image.masks = {0xFF00FFEBu, 0xFFFFFFFFu, 0xFFFFFFFFu};
      image.mskSel[0] = 0xFC;
      image.cprocon = 0xA0;
      testerIdText = "18DB33F1";
      break;
    default:
      image.filterEnables0 = 0x07;
      image.filters[0] = 0x0000FD00u;
      image.filters[1] = 0x0000FD20u;
      image.filters[2] = 0x0000FD00u;
      image.masks = {0x0000FFE8u, 0x0000FF08u, 0x0000FFE8u};
      // 0xD0 gives filters 0 and 1 mask 0 and filter 2 mask 1; filter 3 is "None". filterEnables0
      // 0x07 turns on F0-F2.
      image.mskSel[0] = 0xD0;
      image.cprocon = 0xE0;
      testerIdText = "7DF";
      break;
  }
  const bool extended = kind == 2;
  fcAddressing = extended ? 1 : 0;
  SetFrameExtended(ctxb0, extended);
  SetFrameIdentifier(ctxb0, extended ? 0x18DB33F1u : 0x7DFu, extended);
  for (int n = 0; n < 2; ++n) {
    SetFrameExtended(fc[n], extended);
    SetFrameIdentifier(fc[n], extended ? 0x18DA10F1u : (n == 0 ? 0x7E0u : 0x7E1u), extended);
    fcNae[n] = 0x61;
    fcPci[n] = 0x30;
    fcCount[n] = 7;
    fcData[n].fill(0);
  }
  SetFrameExtended(firstFrame, extended);
  SetFrameIdentifier(firstFrame, extended ? 0x18DA10F1u : 0x7E0u, extended);

  const uint8_t data[3] = {0x02, 0x01, 0x00};
  SetFrameDlc(ctxb0, 3);
  std::copy(data, data + 3, ctxb0.data.begin());
  txfc[0] = 0xD0;
  txfc[1] = 0x10;
  rxfc0[0] = 0x60;
  rxfc0[1] = 0x00;
  rxfc1[0] = 0x71;
  rxfc1[1] = 0x00;
  nBs = 200;
  nSt = 0;
  nBr = 10;

  SetFrameDlc(firstFrame, 8);
  ffNae = txfc[2];
  // 258 = 0x102, so ffPci 0x11 carries bits 11-8 = 1 and ffLengthLow becomes 0x02.
  // ShowMessageLength derives ffPci the same way for 257.
  messageLength = Ptype() == 0 ? 258 : 257;
  ffPci = 0x11;
  ffLengthLow = static_cast<uint8_t>(messageLength & 0xFF);
  ffData.fill(0);
  // Fills the long buffer with byte values counting on from the First Frame's own 6 - PTYPE data
  // bytes. The count of 252 makes bufferCount + 6 - PTYPE equal the default message length, as
  // OnLongBufferText derives it.
  const int offset = Ptype() == 0 ? 6 : 5;
  for (size_t i = 0; i < longBuffer.size(); ++i) longBuffer[i] = static_cast<uint8_t>((i + offset) & 0xFF);
  bufferCount = 252;
}

UiUpdate Iso15765Console::OnDefaultButton(int kind) {
  LoadDefaultSettings(kind);
  return UpdateControls();
}

// The maximum number of hex digits an identifier edit keeps: 8 for 29-bit and 3 for 11-bit. ctxb0
// follows its own extended bit, while the flow-control and First Frames follow fcAddressing. Any
// other id gets 0.
int Iso15765Console::IdentifierLimit(int id) const {
  if (id == kId) return ctxb0.IsExtended() ? 8 : 3;
  if (id == kFcId[0] || id == kFcId[1] || id == kFfId) return fcAddressing ? 8 : 3;
  return 0;
}

// txfc[0] bit 7 is LENM and its low nibble a filter. txfc[1] bit 6 is BSM, bit 7 STM and bits 5-0
// BSIZE. A filter nibble above 7 is shown as index 7.
UiUpdate Iso15765Console::UpdateControls() {
  UiUpdate u = panel_.ShowAll();
  u.Check(kLenm, txfc[0] & 0x80);
  u.Check(kBsm, txfc[1] & 0x40);
  u.Check(kStm, txfc[1] & 0x80);
  u.Select(kTxFilter, std::min(txfc[0] & 0x0F, 7));
  u.SetText(kTxBsize, std::to_string(txfc[1] & 0x3F));
  u.SetText(kTxNaeTx, Hex2(txfc[2]));
  u.SetText(kTxNaeRx, Hex2(txfc[3]));
  u.Select(kRx0Filter, std::min(rxfc0[0] & 0x0F, 7));
  u.Select(kRx1Filter, std::min(rxfc1[0] & 0x0F, 7));
  u.SetText(kRx0Bsize, std::to_string(rxfc0[1]));
  u.SetText(kRx1Bsize, std::to_string(rxfc1[1]));
  u.SetText(kRx0NaeTx, Hex2(rxfc0[2]));
  u.SetText(kRx1NaeTx, Hex2(rxfc1[2]));
  u.SetText(kNbs, std::to_string(nBs));
  u.SetText(kNst, std::to_string(nSt));
  u.SetText(kNbr, std::to_string(nBr));
  u.SetText(kNcr, "-");
  u.Select(kFrameType, ctxb0.IsExtended() ? 1 : 0);
  // Word 2 bit 9 is the remote bit, which selects index 1, "Remote FRM".
  u.Select(kFrameFormat, (ctxb0.word2 >> 9) & 1);
  u.SetText(kId, FrameIdentifierText(ctxb0, ctxb0.IsExtended()));
  u.SetText(kDlc, std::to_string(ctxb0.Dlc()));
  // The DLC can code up to 15, but at most 8 data bytes are shown.
  u.SetText(kData, BytesText(ctxb0.data.data(), std::min<size_t>(ctxb0.Dlc(), 8)));
  u.SetText(kTesterId, testerIdText);
  u.SetText(kTesterData, testerDataText);
  u.SetText(kTesterTimer, testerTimerText);
  u.Append(ShowTransportFrames());
  return u;
}

// Clamps the length, then derives the First Frame's PCI as 0x10 | bits 11-8 and its second byte as
// bits 7-0. Example: 300 = 0x12C gives ffPci 0x11 and ffLengthLow 0x2C.
UiUpdate Iso15765Console::ShowMessageLength() {
  messageLength = std::min(messageLength, MaxMessageLength());
  ffPci = static_cast<uint8_t>(0x10 | ((messageLength >> 8) & 0x0F));
  ffLengthLow = static_cast<uint8_t>(messageLength & 0xFF);
  UiUpdate u;
  u.SetText(kFfPci, Hex2(ffPci));
  u.SetText(kFfLengthLow, Hex2(ffLengthLow));
  u.SetText(kMessageLength, std::to_string(messageLength));
  return u;
}

UiUpdate Iso15765Console::ShowTransportFrames() {
  UiUpdate u;
  const uint8_t ptype = Ptype();
  const bool extended = fcAddressing != 0;
  u.Check(kAddr11, !extended);
  u.Check(kAddr29, extended);
  for (int n = 0; n < 2; ++n) {
    // The FC frames keep within 8 data bytes whatever PTYPE was when their data were typed.
    fcCount[n] = std::clamp(fcCount[n], 0, 7 - ptype);
    u.SetText(kFcId[n], FrameIdentifierText(fc[n], extended));
    // The DLC shown is PTYPE + count + 1. Example: PTYPE 1 with 3 data bytes shows 5.
    u.SetText(kFcDlc[n], std::to_string(ptype + fcCount[n] + 1));
    u.SetText(kFcData[n], BytesText(fcData[n].data(), static_cast<size_t>(fcCount[n])));
    u.SetText(kFcNae[n], ptype != 0 ? Hex2(fcNae[n]) : std::string("-"));
    u.Enable(kFcNae[n], ptype != 0);
    u.SetText(kFcPci[n], Hex2(fcPci[n]));
  }
  u.SetText(kFfId, FrameIdentifierText(firstFrame, extended));
  u.SetText(kFfDlc, "8");
  u.SetText(kFfNae, ptype != 0 ? Hex2(ffNae) : std::string("-"));
  u.Append(ShowMessageLength());
  // The First Frame holds 6 - PTYPE data bytes. The min keeps the size from going negative.
  u.SetText(kFfData, BytesText(ffData.data(), static_cast<size_t>(6 - std::min<int>(ptype, 6))));
  u.SetText(kLongBuffer, BytesText(longBuffer.data(), static_cast<size_t>(bufferCount)));
  return u;
}

// Builds each flow-control frame's data as an optional address byte (PTYPE nonzero), the PCI, then
// up to 7 or 6 data bytes; the DLC is the number of bytes used. Example: PTYPE 1 with 3 data bytes
// gives [NAE, PCI, d0, d1, d2] and DLC 5. Only the extended flag is set here; the identifier stays
// as stored.
void Iso15765Console::CompleteFlowControlFrames() {
  const uint8_t ptype = Ptype();
  for (int n = 0; n < 2; ++n) {
    const int count = std::clamp(fcCount[n], 0, ptype != 0 ? 6 : 7);
    SetFrameExtended(fc[n], fcAddressing != 0);
    std::array<uint8_t, 8> data{};
    size_t i = 0;
    if (ptype != 0) data[i++] = fcNae[n];
    data[i++] = fcPci[n];
    for (int k = 0; k < count; ++k) data[i++] = fcData[n][k];
    fc[n].data = data;
    SetFrameDlc(fc[n], static_cast<uint8_t>(i));
  }
}

DownloadPlan Iso15765Console::Iso15765DownloadPlan() {
  // Must run first so that blocks 0x24 and 0x25 carry the current flow-control data.
  CompleteFlowControlFrames();
  CanDownloadExtras extras;
  extras.timerRegisters = {DownloadStep::Register(0x60, nBs), DownloadStep::Register(0x61, nSt),
                           DownloadStep::Register(0x62, nBr)};
  extras.blocks = {DownloadStep::Block(0x26, {txfc.begin(), txfc.end()}),
                   DownloadStep::Block(0x27, {rxfc0.begin(), rxfc0.end()}),
                   DownloadStep::Block(0x28, {rxfc1.begin(), rxfc1.end()}),
                   DownloadStep::Block(0x24, CanFrameBytes(fc[0])),
                   DownloadStep::Block(0x25, CanFrameBytes(fc[1]))};
  return CanDownloadPlan(image, extras);
}

// Returns what RunDownload returns for the ISO 15765 plan.
int Iso15765Console::WriteISO15765Registers() { return RunDownload(Iso15765DownloadPlan()); }

UiUpdate Iso15765Console::OnRunStarting() {
  UiUpdate u;
  u.Enable(kWakeToggle, true);
  return u;
}

MessageBoxCall Iso15765Console::DownloadError() const {
  return {iso15765_texts::kWriteError, iso15765_texts::kWriteErrorCaption, kMbOk | kMbIconExclamation};
}

UiUpdate Iso15765Console::OnTimersStopped() {
  UiUpdate u;
  // The wake button is turned off and its text reset whenever the timers stop. OnRunStarting turns
  // it back on.
  u.Enable(kWakeToggle, false).SetText(kWakeToggle, iso15765_texts::kStartWakeup);
  return u;
}

// Keeps bytes while PTYPE + count + 1 stays below 8, which is 7 - PTYPE data bytes; with PTYPE 1
// six bytes are kept. On overflow the edit is rewritten with only the bytes kept. Parsed bytes
// that fit are all stored.
UiUpdate Iso15765Console::OnFcDataText(int n, const std::string& text) {
  UiUpdate u;
  const std::vector<uint8_t> bytes = TextBytes(text);
  int count = 0;
  for (uint8_t b : bytes) {
    if (Ptype() + count + 1 >= 8) {
      u.SetText(kFcData[n], BytesText(fcData[n].data(), static_cast<size_t>(count)));
      break;
    }
    fcData[n][count++] = b;
  }
  fcCount[n] = count;
  u.SetText(kFcDlc[n], std::to_string(Ptype() + count + 1));
  return u;
}

// Copies up to 6 - PTYPE bytes and rewrites the edit if more were typed. With fewer bytes typed,
// the rest of ffData keeps its old values.
UiUpdate Iso15765Console::OnFfDataText(const std::string& text) {
  UiUpdate u;
  const std::vector<uint8_t> bytes = TextBytes(text);
  const size_t room = static_cast<size_t>(6 - std::min<int>(Ptype(), 6));
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == room) {
      u.SetText(kFfData, BytesText(ffData.data(), room));
      break;
    }
    ffData[i] = bytes[i];
  }
  return u;
}

// Restarts the count at 0 and copies up to longBuffer.size() bytes. Past that it shows kBufferMax
// and rewrites the edit with the full buffer. The message length follows as bufferCount + 6 -
// PTYPE, so 10 bytes with PTYPE 0 give 16.
UiUpdate Iso15765Console::OnLongBufferText(const std::string& text) {
  UiUpdate u;
  const std::vector<uint8_t> bytes = TextBytes(text);
  bufferCount = 0;
  for (uint8_t b : bytes) {
    if (bufferCount == static_cast<int>(longBuffer.size())) {
      u.SetText(kLongBuffer, BytesText(longBuffer.data(), longBuffer.size())).Box(iso15765_texts::kBufferMax);
      break;
    }
    longBuffer[static_cast<size_t>(bufferCount++)] = b;
  }
  messageLength = std::min(bufferCount + 6 - Ptype(), MaxMessageLength());
  return u.Append(ShowMessageLength());
}

// While typing (leaving false), a valid length updates only the PCI and length-low texts, so the
// edit the user types in is not rewritten. A length over the maximum is clamped with a box. On
// leaving, a length below 7 - PTYPE becomes 10 with a box.
UiUpdate Iso15765Console::OnMessageLengthText(const std::string& text, bool leaving) {
  UiUpdate u;
  if (!leaving) {
    messageLength = CanDecimalFieldValue(text);
    if (messageLength > MaxMessageLength()) {
      messageLength = MaxMessageLength();
      u.Box(iso15765_texts::kBufferLenOver);
    } else {
      // Only the derived fields change while the user types.
      ffPci = static_cast<uint8_t>(0x10 | ((messageLength >> 8) & 0x0F));
      ffLengthLow = static_cast<uint8_t>(messageLength & 0xFF);
      return u.SetText(kFfPci, Hex2(ffPci)).SetText(kFfLengthLow, Hex2(ffLengthLow));
    }
  } else if (messageLength < 7 - Ptype()) {
    messageLength = 10;
    u.Box(iso15765_texts::kFrameCounter);
  }
  // ShowMessageLength starts a new update, so the boxes collected in u are carried across.
  UiUpdate shown = ShowMessageLength();
  shown.boxes = u.boxes;
  return shown;
}

// The edit is rewritten only when it was cut to the limit. SetFrameIdentifier then keeps 11 or 29
// bits of the parsed value. Example: extended "18DB33F1" stores SID 0x636 and EID 0x333F1.
UiUpdate Iso15765Console::OnIdentifierText(int id, const std::string& text, CanFrameImage& frame, bool extended) {
  UiUpdate u;
  std::string kept = text;
  const size_t limit = static_cast<size_t>(IdentifierLimit(id));
  if (kept.size() > limit) {
    kept.resize(limit);
    u.SetText(id, kept);
  }
  SetFrameIdentifier(frame, CanHexFieldValue(kept), extended);
  return u;
}

UiUpdate Iso15765Console::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate u;
  const uint32_t hex = CanHexFieldValue(text);
  switch (id) {
    case kId:
      return OnIdentifierText(id, text, ctxb0, ctxb0.IsExtended());
    case kData:
      return EnterCanFrameData(ctxb0, text, kData, kDlc);
    case kTxBsize: {
      uint8_t value = 0;
      u = EnterCanByteField(id, text, value, 63, iso15765_texts::kTxBsizeMax);
      // Keeps BSM and STM in bits 7-6 and puts the 0-63 value in bits 5-0.
      txfc[1] = static_cast<uint8_t>((txfc[1] & 0xC0) | (value & 0x3F));
      return u;
    }
    case kTxNaeTx:
      // The transmit address byte is also the First Frame's address byte, so the two stay equal.
      txfc[2] = ffNae = static_cast<uint8_t>(hex);
      return u.SetText(kFfNae, Ptype() != 0 ? Hex2(ffNae) : std::string("-"));
    case kTxNaeRx:
      txfc[3] = static_cast<uint8_t>(hex);
      return u;
    case kRx0Bsize:
      return EnterCanByteField(id, text, rxfc0[1], 255, iso15765_texts::kRx0BsizeMax);
    case kRx1Bsize:
      return EnterCanByteField(id, text, rxfc1[1], 255, iso15765_texts::kRx1BsizeMax);
    case kRx0NaeTx:
      rxfc0[2] = static_cast<uint8_t>(hex);
      return u;
    case kRx1NaeTx:
      rxfc1[2] = static_cast<uint8_t>(hex);
      return u;
    case kNbs:
      return EnterCanByteField(id, text, nBs, 255, iso15765_texts::kTimerMax);
    case kNst:
      return EnterCanByteField(id, text, nSt, 255, iso15765_texts::kTimerMax);
    case kNbr:
      return EnterCanByteField(id, text, nBr, 255, iso15765_texts::kNbrMax);
    case kFfId:
      return OnIdentifierText(id, text, firstFrame, fcAddressing != 0);
    case kFfData:
      return OnFfDataText(text);
    case kMessageLength:
      return OnMessageLengthText(text, false);
    case kLongBuffer:
      return OnLongBufferText(text);
    case kTesterId:
      testerIdText = text;
      return u;
    case kTesterData:
      testerDataText = text;
      return u;
    case kTesterTimer:
      testerTimerText = text;
      return u;
    default:
      break;
  }
  // The flow-control fields come in pairs, so their ids are matched by index. The address byte is
  // stored only while PTYPE is nonzero, because the field is disabled otherwise.
  for (int n = 0; n < 2; ++n) {
    if (id == kFcId[n]) return OnIdentifierText(id, text, fc[n], fcAddressing != 0);
    if (id == kFcNae[n] && Ptype() != 0) fcNae[n] = static_cast<uint8_t>(hex);
    if (id == kFcPci[n]) fcPci[n] = static_cast<uint8_t>(hex);
    if (id == kFcData[n]) return OnFcDataText(n, text);
  }
  return u;
}

UiUpdate Iso15765Console::OnOwnFocusLost(int id, const std::string& text) {
  UiUpdate u;
  switch (id) {
    // An identifier edit shows, once left, the identifier that is sent: typed digits beyond 11 or
    // 29 bits are not.
    case kId:
      return u.SetText(kId, FrameIdentifierText(ctxb0, ctxb0.IsExtended()));
    case kFfId:
      return u.SetText(kFfId, FrameIdentifierText(firstFrame, fcAddressing != 0));
    case kData:
      return u.SetText(kData, BytesText(ctxb0.data.data(), std::min<size_t>(ctxb0.Dlc(), 8)));
    case kFfData:
      return u.SetText(kFfData, BytesText(ffData.data(), static_cast<size_t>(6 - std::min<int>(Ptype(), 6))));
    case kMessageLength:
      return OnMessageLengthText(text, true);
    case kLongBuffer:
      // An empty buffer is refused: the count becomes 1, so whatever byte 0 holds is what is shown
      // and sent.
      if (bufferCount == 0) {
        u.Box(iso15765_texts::kBufferEmpty);
        bufferCount = 1;
      }
      return u.SetText(kLongBuffer, BytesText(longBuffer.data(), static_cast<size_t>(bufferCount)));
    default:
      break;
  }
  for (int n = 0; n < 2; ++n) {
    if (id == kFcId[n]) return u.SetText(id, FrameIdentifierText(fc[n], fcAddressing != 0));
    if (id == kFcData[n]) return u.SetText(id, BytesText(fcData[n].data(), static_cast<size_t>(fcCount[n])));
  }
  return u;
}

UiUpdate Iso15765Console::OnOwnClicked(int id, bool checked) {
  switch (id) {
    case kLenm:
      txfc[0] = static_cast<uint8_t>(checked ? (txfc[0] | 0x80) : (txfc[0] & ~0x80));
      break;
    case kBsm:
      txfc[1] = static_cast<uint8_t>(checked ? (txfc[1] | 0x40) : (txfc[1] & ~0x40));
      break;
    case kStm:
      txfc[1] = static_cast<uint8_t>(checked ? (txfc[1] | 0x80) : (txfc[1] & ~0x80));
      break;
    // Each radio reports both checking and unchecking; only the checked one acts. The identifier
    // widths and texts then change for the flow-control and First Frames.
    case kAddr11:
    case kAddr29:
      if (!checked) break;
      fcAddressing = id == kAddr29 ? 1 : 0;
      return ShowTransportFrames();
    default:
      break;
  }
  return UiUpdate();
}

UiUpdate Iso15765Console::OnOwnSelectionChanged(int id, int index) {
  // A negative index (no selection) changes nothing.
  if (index < 0) return UiUpdate();
  if (id == can_ids::kPtype) {
    // PTYPE moves the data bytes of the transport frames, so they are shown again in full.
    image.cprocon = static_cast<uint8_t>((image.cprocon & ~kCproconPtypeMask) | (index & kCproconPtypeMask));
    return ShowTransportFrames();
  }
  UiUpdate u;
  switch (id) {
    case kFrameType:
      SetFrameExtended(ctxb0, index == 1);
      // The identifier text is read again in the new width from the same SID and EID.
      return u.SetText(kId, FrameIdentifierText(ctxb0, index == 1));
    case kFrameFormat:
      SetFrameRemote(ctxb0, index == 1);
      break;
    case kTxFilter:
      // Only the low nibble holds the filter; txfc[0] keeps LENM in bit 7.
      txfc[0] = static_cast<uint8_t>((txfc[0] & 0xF0) | (index & 0x0F));
      break;
    case kRx0Filter:
      rxfc0[0] = static_cast<uint8_t>((rxfc0[0] & 0xF0) | (index & 0x0F));
      break;
    case kRx1Filter:
      rxfc1[0] = static_cast<uint8_t>((rxfc1[0] & 0xF0) | (index & 0x0F));
      break;
    default:
      break;
  }
  return u;
}

StartCommandBytes Iso15765Console::StartCommand() const { return {StartMode(), kEngineCan, 0x00}; }

WorkerBody Iso15765Console::Worker() { return BindWorker(&ISO15765ThreadProc, *this); }

// The three default buttons map to LoadDefaultSettings kinds 0, 1 and 2.
UiUpdate Iso15765Console::OnButton(int id) {
  switch (id) {
    case kReceiveAll:
      return OnDefaultButton(0);
    case kObd11:
      return OnDefaultButton(1);
    case kObd29:
      return OnDefaultButton(2);
    case kSend:
      return OnBnClickedSend();
    case kSendMulti:
      return OnBnClickedSendMultiFrame();
    case kWakeToggle:
      return OnBnClickedStartWakeMsg();
    default:
      return UiUpdate();
  }
}

UiUpdate Iso15765Console::OnBnClickedSend() {
  UiUpdate u;
  if (!MayQueue(u, iso15765_texts::kSendCaption)) return u;
  QueueCanFrame(ctxb0);  // refused while a frame still waits
  return u;
}

// The First Frame always has DLC 8. With PTYPE nonzero it holds NAE, PCI, length-low and 5 data
// bytes; otherwise PCI, length-low and 6 data bytes.
void Iso15765Console::CompleteFirstFrame() {
  SetFrameExtended(firstFrame, fcAddressing != 0);
  SetFrameDlc(firstFrame, 8);
  std::array<uint8_t, 8> data{};
  if (Ptype() != 0) {
    data = {ffNae, ffPci, ffLengthLow, ffData[0], ffData[1], ffData[2], ffData[3], ffData[4]};
  } else {
    data = {ffPci, ffLengthLow, ffData[0], ffData[1], ffData[2], ffData[3], ffData[4], ffData[5]};
  }
  firstFrame.data = data;
}

UiUpdate Iso15765Console::OnBnClickedSendMultiFrame() {
  UiUpdate u;
  // The First Frame is completed only once the transfer can be queued.
  if (!MayQueue(u, iso15765_texts::kSendMultiCaption, SendWait::kLongTransfer)) return u;
  CompleteFirstFrame();
  // The long buffer and the First Frame are copied into the transfer at this point. Example:
  // length 258 with PTYPE 0 copies 256 bytes and sets register 0x2B to (258 - 6) & 0xFF = 252.
  // QueueLongTransfer refuses, changing nothing, while an earlier transfer is still pending.
  QueueLongTransfer(Iso15765LongTransfer(messageLength, Ptype(), longBuffer.data(), firstFrame));
  return u;
}

// Toggles the wake timer. Arming reads its period as a decimal from testerTimerText.
UiUpdate Iso15765Console::OnBnClickedStartWakeMsg() {
  UiUpdate u;
  if (wake_.Armed()) {
    wake_.Stop();
    return u.SetText(kWakeToggle, iso15765_texts::kStartWake);
  }
  wake_.Arm(CanDecimalFieldValue(testerTimerText));
  return u.SetText(kWakeToggle, iso15765_texts::kStopWake);
}

// The data is cut to 8 bytes and spaces are removed from the id. Three hex digits or fewer give a
// standard frame masked to 11 bits, and longer ids give an extended frame masked to 29 bits. "7DF"
// gives a standard frame and "18DB33F1" an extended one.
CanFrameImage Iso15765Console::TesterPresentFrame() const {
  std::vector<uint8_t> bytes = TextBytes(testerDataText);
  if (bytes.size() > 8) bytes.resize(8);
  std::string id;
  for (char c : testerIdText) {
    if (c != ' ') id += c;
  }
  const uint32_t value = HexTextToInt(id);
  if (id.size() <= 3) return CanFrameImage::Standard(static_cast<uint16_t>(value & 0x7FF), static_cast<uint8_t>(bytes.size()), bytes.data());
  return CanFrameImage::Extended(value & 0x1FFFFFFF, static_cast<uint8_t>(bytes.size()), bytes.data());
}

}  // namespace vq
