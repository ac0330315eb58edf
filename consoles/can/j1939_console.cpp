/*
 * Keeps the J1939 console's state as a CAN register image plus the single frame CTXB0, two CTS
 * frames, the TP.CM and TP.DT frames, a 256-byte message buffer, four timer bytes and three
 * control bytes. Each control event edits that state and returns the UiUpdate the window applies,
 * often rebuilding identifier text from the changed frame words. The download plan sends the image
 * together with the control bytes, timers, TP.DT and CTS frames. Send queues CTXB0, while Send
 * Multi Frame queues a long transfer built from the buffer, with TP.CM as its first frame. The
 * worker runs the shared exchange loop with this console's error texts.
 */
#include "consoles/can/j1939_console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

using namespace j1939_ids;

namespace j1939_texts {
const char* const kCaption = "CAN-J1939";
const char* const kStartCaption = "Device not connect";
const char* const kSendCaption = "Device not Connect";
const char* const kDownloadError = "Device Error!";
const char* const kDownloadErrorCaption = "Error";
const char* const kDlcMax = "DLC Max : 8 bytes!";
const char* const kMessageSizeMax = " VQ2640，Valid Buffer Data len :252 bytes，MIN len :9 bytes";
const char* const kBsizeMax = "BSIZE Maximum: 255";
const char* const kTimerMax = " MAX Value: 255";
const char* const kBufferMax = "Buffer Data MAX Length: 256 bytes!";
const char* const kPtypeItems[4] = {"000 ISO15765 STD ADDR", "001 ISO15765 EXT ADDR", "010 J1939", "011 TP2.0"};
}  // namespace j1939_texts

// The messages the worker reports when it stops on an error; J1939ThreadProc hands them to
// CanWorkerHooks.
const CanWorkerTexts kJ1939WorkerTexts{
    {"设备出现通信错误停止! write 2", "设备出现通信错误停止! write 2", "设备出现通信错误停止! write 1",
     "设备出现通信错误停止! Read 1", "VQ2640故障保护动作，设备停止!"},
    "设备出现通信错误停止! write wrlong buff",
    "设备出现通信错误停止! write FF txbuff",
};

namespace {

// The message size spans data bytes 1 and 2, low byte first, as ShowTransportFrames reads it;
// OnMessageSizeText writes only byte 1.
constexpr size_t kSizeByte = 1;    // TP.CM data byte 1: message size (low byte)
constexpr size_t kPacketsByte = 3; // TP.CM data byte 3: number of packets
// A typed size above 252 is replaced by 9, the minimum that kMessageSizeMax names, rather than
// clamped to 252.
constexpr int kMaxMessageSize = 252;
constexpr int kMessageSizeReplacement = 9;
// Seven bytes per line of buffer text, the same seven per packet that OnMessageSizeText counts
// with (size + 6) / 7.
constexpr int kBytesPerLine = 7;

// Formats one value into a 32-character buffer; snprintf cuts off longer output instead of
// overrunning.
std::string Format(const char* format, uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

UiUpdate ShowFrameId(int id, const CanFrameImage& frame) {
  UiUpdate u;
  return u.SetText(id, Hex8(frame.Identifier()));
}

// Replaces one nibble of byte with the low four bits of value; e.g. byte 0x35, high, value 0x1A
// gives 0xA5.
uint8_t WithNibble(uint8_t byte, bool high, int value) {
  return high ? static_cast<uint8_t>((byte & 0x0F) | (value & 0x0F) << 4)
              : static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F));
}

CanFrameImage J1939Frame(uint32_t identifier, std::array<uint8_t, 8> data) {
  return CanFrameImage::Extended(identifier, 8, data.data());
}

}  // namespace

// ---- Identifier fields --------------------------------------------------------------------------

J1939IdFields J1939FieldsOf(const CanFrameImage& frame) {
  // Rebuilds the 29-bit identifier from Sid above Eid, then splits it: priority bits 26-28, DP bit
  // 24, PF bits 16-23, PS bits 8-15, SA bits 0-7. Bit 25 is not read. With PF below 240 (PDU1) PS
  // is a destination and stays out of the PGN; otherwise PS joins it. E.g. 0x18EA00F9 gives
  // priority 6, DP 0, PF 0xEA, PS 0x00, SA 0xF9, PDU1, PGN 0xEA00.
  const uint32_t id = static_cast<uint32_t>(frame.Sid()) << 18 | frame.Eid();
  J1939IdFields f;
  f.priority = static_cast<uint8_t>((id >> 26) & 7);
  f.dp = static_cast<uint8_t>((id >> 24) & 1);
  f.pf = static_cast<uint8_t>(id >> 16);
  f.ps = static_cast<uint8_t>(id >> 8);
  f.sa = static_cast<uint8_t>(id);
  f.pdu1 = f.pf < 240;
  f.pgn = (static_cast<uint32_t>(f.dp) << 8 | f.pf) << 8;
  if (!f.pdu1) f.pgn |= f.ps;
  return f;
}

void SetJ1939Identifier(CanFrameImage& frame, uint32_t identifier) {
  // Bit 25 is cleared before the value is stored, so this field can never set it.
  SetFrameIdentifier(frame, identifier & ~(1u << 25), true);
}

void SetJ1939Priority(CanFrameImage& frame, uint8_t priority) {
  // The priority lives in bits 10-12 of word0; only the low three bits of priority are used.
  frame.word0 = static_cast<uint16_t>((frame.word0 & ~(7u << 10)) | (priority & 7u) << 10);
}

void SetJ1939Da(CanFrameImage& frame, uint8_t da) {
  // The destination address occupies bits 2-9 of word1.
  frame.word1 = static_cast<uint16_t>((frame.word1 & ~(0xFFu << 2)) | static_cast<uint32_t>(da) << 2);
}

void SetJ1939Sa(CanFrameImage& frame, uint8_t sa) {
  // The source address straddles two words: its top two bits go to bits 0-1 of word1 and its low
  // six bits to bits 10-15 of word2; e.g. 0xF9 puts 3 in word1 and 0x39 << 10 in word2.
  frame.word1 = static_cast<uint16_t>((frame.word1 & ~3u) | (sa >> 6));
  frame.word2 = static_cast<uint16_t>((frame.word2 & 0x03FF) | (sa & 0x3Fu) << 10);
}

UiUpdate ShowJ1939IdFields(const CanFrameImage& frame) {
  const J1939IdFields f = J1939FieldsOf(frame);
  UiUpdate u;
  u.SetText(kPduFormat, f.pdu1 ? "PDU1" : "PDU2");
  u.SetText(kPriority, std::to_string(f.priority));
  u.SetText(kDp, f.dp ? "1" : "0");
  u.SetText(kPf, Format("0x%.2X", f.pf));
  // PS goes to the DA field for PDU1 and to the GE field for PDU2, and the other field shows "--".
  u.SetText(f.pdu1 ? kDa : kGe, Format("0x%.2X", f.ps));
  u.SetText(f.pdu1 ? kGe : kDa, "--");
  u.SetText(kSa, Format("0x%.2X", f.sa));
  char pgn[40];
  // The PGN is shown in hex and decimal; 0xEA00 reads "0x00EA00 ( 59904 )".
  std::snprintf(pgn, sizeof pgn, "0x%.6X ( %u )", static_cast<unsigned>(f.pgn), static_cast<unsigned>(f.pgn));
  u.SetText(kPgn, pgn);
  return u;
}

const CanPanelConfig& J1939PanelConfig() {
  // Built once on the first call, so every call returns the same object.
  static const CanPanelConfig config = [] {
    CanPanelConfig c;
    c.controllerEnabled = false;
    c.ptypeItems.assign(std::begin(j1939_texts::kPtypeItems), std::end(j1939_texts::kPtypeItems));
    c.ptypeEnabled = false;
    // Identifiers are entered in their 29-bit form; the 11-bit view follows it.
    c.disabledControls.assign(can_ids::kFilter11.begin(), can_ids::kFilter11.end());
    c.disabledControls.insert(c.disabledControls.end(), can_ids::kMask11.begin(), can_ids::kMask11.end());
    return c;
  }();
  return config;
}

CanLongTransfer J1939LongTransfer(int messageLength, const uint8_t* buffer, const CanFrameImage& tpCm) {
  CanLongTransfer transfer;
  // A negative length copies nothing, and a length past the long buffer is cut to its size.
  const int n = std::clamp(messageLength, 0, static_cast<int>(can_regs::kLongBufferSize));
  std::memcpy(transfer.buffer.data(), buffer, static_cast<size_t>(n));
  transfer.bufferBytes = static_cast<uint16_t>(n);
  // The count of packets still to go comes from TP.CM byte 3, the value OnMessageSizeText derives.
  transfer.remainingCount = tpCm.data[kPacketsByte];
  // TP.CM itself goes out as the first frame through block CTXB4.
  transfer.firstFrameBlock = can_regs::kTxBufferBlock0 + 4;  // CTXB4
  transfer.firstFrame = tpCm.Bytes();
  return transfer;
}

// ---- The console ----------------------------------------------------------------------------------

J1939Console::J1939Console(ConsoleTimers& consoleTimers)
    : ConsoleLogic(consoleTimers), panel_(J1939PanelConfig(), image, bitRateIndex) {
  SetPanel(&panel_);
  // SetPanel comes before the defaults load.
  LoadDefaultSettings();
}

void J1939Console::LoadDefaultSettings() {
  // The image is reset to its default state first, so no field from an earlier setting survives
  // the assignments below.
  image = CanRegisterImage{};
  image.mode = 0;
  image.transceiver = 0x03;
  image.busSelect = 0;
  image.reg40 = 0x1F;
  image.filterEnables0 = 0x07;
  image.filterEnables1 = 0x00;
  image.mskSel = {0x10, 0xFF, 0xFF, 0xFF};
  image.masks = {0xFF000008u, 0x00007808u, 0xFFFFFFFFu};
  image.filters[0] = 0xF9000008u;
  image.filters[1] = 0xFF000008u;
  image.filters[2] = 0x00007808u;
  image.filters[3] = 0xFF000008u;
  image.fxbp = {0xFFFFFFFFu, 0xFFFFFFFFu};
  image.cprocon = 0xE2;
  bitRateIndex = 2;
  // The bit-timing row is applied after bitRateIndex is set, so the image's timing matches the
  // chosen rate.
  ApplyBitTimingRow(image, bitRateIndex);

  // The buffer holds 0, 1, 2 ... 255, and messageLength 256 below makes all of it the message.
  for (size_t i = 0; i < messageBuffer.size(); ++i) messageBuffer[i] = static_cast<uint8_t>(i);
  // Order T2, T3, Tr, Ts, the order UpdateControls shows them in.
  timers = {250, 250, 100, 100};
  // ctrl[1] 0x10 is the BSIZE field's 16.
  ctrl = {0x00, 0x10, 0x00, 0x00};
  ctxb0 = J1939Frame(0x18EA00F9u, {0xE0, 0xFE, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  cts[0] = cts[1] = J1939Frame(0x1CEC00F9u, {});
  // Byte 0 0x10 is the non-BAM value OnOwnClicked writes; size 0x17 is 23 bytes, so byte 3 holds
  // (23 + 6) / 7 = 4 packets; bytes 5-7 show as PGN 00FEE3.
  tpCm = J1939Frame(0x1CEC00F9u, {0x10, 0x17, 0x00, 0x04, 0xFF, 0xE3, 0xFE, 0x00});
  tpDt = J1939Frame(0x1CEB00F9u, {});
  messageLength = 256;
  fixedDlc = true;
  fillByte = 0xFF;
}

std::string J1939Console::MessageBufferText() const {
  std::string text;
  for (int i = 0; i < messageLength; ++i) {
    text += HexByteText(messageBuffer[static_cast<size_t>(i)]) + " ";
    // A line break follows every seventh byte except the last; 9 bytes give seven on the first
    // line and two on the second.
    if ((i + 1) % kBytesPerLine == 0 && i + 1 < messageLength) text += "\n";
  }
  return text;
}

UiUpdate J1939Console::ShowJ1939TpCmData() const {
  UiUpdate u;
  // At most eight data bytes are shown, whatever the DLC says.
  return u.SetText(kTpCmData, BytesToHexText(tpCm.data.data(), std::min<size_t>(tpCm.Dlc(), 8)));
}

UiUpdate J1939Console::ShowTransportFrames() const {
  UiUpdate u;
  for (int n = 0; n < 2; ++n) {
    const J1939IdFields f = J1939FieldsOf(cts[n]);
    u.SetText(kCtsId[n], Hex8(cts[n].Identifier()));
    u.SetText(kCtsDlc[n], std::to_string(cts[n].Dlc()));
    u.Select(kCtsPriority[n], f.priority);
    u.SetText(kCtsDa[n], Hex2(f.ps));
    u.SetText(kCtsSa[n], Hex2(f.sa));
  }
  const J1939IdFields cm = J1939FieldsOf(tpCm);
  u.SetText(kTpCmId, Hex8(tpCm.Identifier()));
  u.SetText(kTpCmDlc, std::to_string(tpCm.Dlc()));
  u.Select(kTpCmPriority, cm.priority);
  // Bytes 1 and 2 read little-endian; 0x17, 0x00 shows 23.
  u.SetText(kMessageSize, std::to_string(tpCm.data[kSizeByte] | tpCm.data[kSizeByte + 1] << 8));
  u.SetText(kPacketCount, std::to_string(tpCm.data[kPacketsByte]));
  u.SetText(kTpCmDa, Hex2(cm.ps));
  u.Enable(kTpCmDa, !Bam());
  u.SetText(kTpCmSa, Hex2(cm.sa));
  // The PGN is 17 bits: bytes 5 and 6 plus bit 0 of byte 7.
  u.SetText(kTxPgn, Format("%.6X", tpCm.data[5] | tpCm.data[6] << 8 | (tpCm.data[7] & 1) << 16));
  u.Check(kBam, Bam());
  u.Append(ShowJ1939TpCmData());
  const J1939IdFields dt = J1939FieldsOf(tpDt);
  u.SetText(kTpDtId, Hex8(tpDt.Identifier()));
  u.SetText(kTpDtDa, Hex2(dt.ps));
  u.SetText(kTpDtSa, Hex2(dt.sa));
  u.Select(kTpDtPriority, dt.priority);
  return u;
}

UiUpdate J1939Console::UpdateControls() {
  UiUpdate u = panel_.ShowAll();
  u.SetText(kId, Hex8(ctxb0.Identifier()));
  u.SetText(kDlc, std::to_string(ctxb0.Dlc()));
  u.SetText(kData, BytesToHexText(ctxb0.data.data(), std::min<size_t>(ctxb0.Dlc(), 8)));
  u.Check(kFixedDlc, fixedDlc);
  u.SetText(kFillByte, Hex2(fillByte));
  u.Append(ShowJ1939IdFields(ctxb0));
  // ctrl[0] holds the RX0 filter in its low nibble and the RX1 filter in its high nibble; ctrl[2]
  // holds the TX filter low, BSM at bit 4 and BAM at bit 5.
  u.Select(kR0Fltn, ctrl[0] & 0x0F);
  u.Select(kR1Fltn, ctrl[0] >> 4);
  u.Select(kTxFltn, ctrl[2] & 0x0F);
  u.Check(kBsm, (ctrl[2] >> 4) & 1);
  u.SetText(kBsize, std::to_string(ctrl[1]));
  const int timerIds[4] = {kT2, kT3, kTr, kTs};
  for (int i = 0; i < 4; ++i) u.SetText(timerIds[i], std::to_string(timers[static_cast<size_t>(i)]));
  u.Append(ShowTransportFrames());
  u.SetText(kMessageBuffer, MessageBufferText());
  u.SetText(kBufferLength, std::to_string(messageLength));
  return u;
}

DownloadPlan J1939Console::J1939DownloadPlan() const {
  CanDownloadExtras extras;
  // Ts goes to 0x6A and Tr to 0x6B: the chip's register order, not the order of the fields.
  extras.timerRegisters = {DownloadStep::Register(0x68, timers[0]), DownloadStep::Register(0x69, timers[1]),
                           DownloadStep::Register(0x6A, timers[3]), DownloadStep::Register(0x6B, timers[2])};
  // ctrl goes to block 0x34, TP.DT to 0x23 and the two CTS frames to 0x24 and 0x25.
  extras.blocks = {DownloadStep::Block(0x34, {ctrl.begin(), ctrl.end()}), DownloadStep::Block(0x23, CanFrameBytes(tpDt)),
                   DownloadStep::Block(0x24, CanFrameBytes(cts[0])), DownloadStep::Block(0x25, CanFrameBytes(cts[1]))};
  return CanDownloadPlan(image, extras);
}

// Mode from the image, the CAN engine, and a zero third byte.
StartCommandBytes J1939Console::StartCommand() const { return {CanStartMode(image), kEngineCan, 0x00}; }

WorkerBody J1939Console::Worker() { return BindWorker(&J1939ThreadProc, *this); }

// ---- Entry ------------------------------------------------------------------------------------------

UiUpdate J1939Console::FillUp() {
  // Pads from the current DLC through byte 7 with the fill byte; a DLC of 3 fills bytes 3 to 7.
  // The data edit is not rewritten here; OnOwnClicked and focus loss do that.
  for (size_t i = ctxb0.Dlc(); i < 8; ++i) ctxb0.data[i] = fillByte;
  SetFrameDlc(ctxb0, 8);
  UiUpdate u;
  return u.SetText(kDlc, "8");
}

UiUpdate J1939Console::OnDataText(const std::string& text) {
  UiUpdate u = EnterCanFrameData(ctxb0, text, kData, kDlc, j1939_texts::kDlcMax);
  // With Fixed DLC on, every data edit leaves an 8-byte frame.
  if (fixedDlc) u.Append(FillUp());
  return u;
}

UiUpdate J1939Console::OnMessageSizeText(const std::string& text) {
  UiUpdate u;
  int size = CanDecimalFieldValue(text);
  if (size > kMaxMessageSize) {
    size = kMessageSizeReplacement;
    u.SetText(kMessageSize, std::to_string(size)).Box(j1939_texts::kMessageSizeMax);
  }
  tpCm.data[kSizeByte] = static_cast<uint8_t>(size);
  // Rounds up to whole packets: 23 gives 4, 252 gives 36.
  tpCm.data[kPacketsByte] = static_cast<uint8_t>((size + 6) / 7);
  u.SetText(kPacketCount, std::to_string(tpCm.data[kPacketsByte]));
  return u.Append(ShowJ1939TpCmData());
}

UiUpdate J1939Console::OnMessageBufferText(const std::string& text) {
  UiUpdate u;
  bool truncated = false;
  // Parses at most the buffer's size; when input is cut, the edit is rewritten from the kept bytes
  // and a box explains the limit.
  const std::vector<uint8_t> bytes = ParseHexBytes(text, messageBuffer.size(), truncated);
  std::copy(bytes.begin(), bytes.end(), messageBuffer.begin());
  // The length follows the parsed count; bytes past it keep their old values but are neither shown
  // nor sent.
  messageLength = static_cast<int>(bytes.size());
  if (truncated) u.SetText(kMessageBuffer, MessageBufferText()).Box(j1939_texts::kBufferMax);
  return u.SetText(kBufferLength, std::to_string(messageLength));
}

UiUpdate J1939Console::SetTpCmDa(uint8_t da) {
  // TP.CM and TP.DT always get the same destination, and SetTpCmSa keeps their sources the same
  // too.
  SetJ1939Da(tpCm, da);
  SetJ1939Da(tpDt, da);
  UiUpdate u = ShowFrameId(kTpCmId, tpCm);
  return u.Append(ShowFrameId(kTpDtId, tpDt)).SetText(kTpDtDa, Hex2(da));
}

UiUpdate J1939Console::SetTpCmSa(uint8_t sa) {
  SetJ1939Sa(tpCm, sa);
  SetJ1939Sa(tpDt, sa);
  UiUpdate u = ShowFrameId(kTpCmId, tpCm);
  return u.Append(ShowFrameId(kTpDtId, tpDt)).SetText(kTpDtSa, Hex2(sa));
}

UiUpdate J1939Console::OnOwnTextChanged(int id, const std::string& text) {
  // Parsed as hex once for every case; decimal fields ignore it and parse their own text.
  const uint32_t hex = CanHexFieldValue(text);
  UiUpdate u;
  switch (id) {
    case kId:
      SetJ1939Identifier(ctxb0, hex);
      return ShowJ1939IdFields(ctxb0);
    case kData:
      return OnDataText(text);
    case kFillByte:
      // Only the low byte of the typed value is kept.
      fillByte = static_cast<uint8_t>(hex);
      return u;
    case kBsize:
      return EnterCanByteField(id, text, ctrl[1], 255, j1939_texts::kBsizeMax);
    case kT2:
      return EnterCanByteField(id, text, timers[0], 255, j1939_texts::kTimerMax);
    case kT3:
      return EnterCanByteField(id, text, timers[1], 255, j1939_texts::kTimerMax);
    case kTr:
      return EnterCanByteField(id, text, timers[2], 255, j1939_texts::kTimerMax);
    case kTs:
      return EnterCanByteField(id, text, timers[3], 255, j1939_texts::kTimerMax);
    case kMessageSize:
      return OnMessageSizeText(text);
    case kTpCmDa:
      return SetTpCmDa(static_cast<uint8_t>(hex));
    case kTpCmSa:
      return SetTpCmSa(static_cast<uint8_t>(hex));
    case kTxPgn:
      tpCm.data[5] = static_cast<uint8_t>(hex);
      tpCm.data[6] = static_cast<uint8_t>(hex >> 8);
      // Byte 7 gets only bit 16, matching the 17 bits ShowTransportFrames reads back.
      tpCm.data[7] = static_cast<uint8_t>((hex >> 16) & 1);
      return ShowJ1939TpCmData();
    case kMessageBuffer:
      return OnMessageBufferText(text);
    default:
      break;
  }
  // CTS fields are arrays, so they are matched here rather than in the switch.
  for (int n = 0; n < 2; ++n) {
    if (id == kCtsDa[n]) {
      SetJ1939Da(cts[n], static_cast<uint8_t>(hex));
      return ShowFrameId(kCtsId[n], cts[n]);
    }
    if (id == kCtsSa[n]) {
      SetJ1939Sa(cts[n], static_cast<uint8_t>(hex));
      return ShowFrameId(kCtsId[n], cts[n]);
    }
  }
  return u;
}

// Leaving a field rewrites it from the stored state, replacing partial or oddly spaced input.
UiUpdate J1939Console::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate u;
  switch (id) {
    case kId:
      return u.SetText(kId, Hex8(ctxb0.Identifier()));
    case kData:
      return u.SetText(kData, BytesToHexText(ctxb0.data.data(), std::min<size_t>(ctxb0.Dlc(), 8)));
    case kMessageBuffer:
      return u.SetText(kMessageBuffer, MessageBufferText());
    default:
      return u;
  }
}

UiUpdate J1939Console::OnOwnClicked(int id, bool checked) {
  UiUpdate u;
  switch (id) {
    case kFixedDlc:
      fixedDlc = checked;
      // Turning Fixed DLC off leaves the padded bytes and DLC as they are.
      if (!checked) return u;
      u = FillUp();
      return u.SetText(kData, BytesToHexText(ctxb0.data.data(), 8));
    case kBsm:
      ctrl[2] = static_cast<uint8_t>(checked ? (ctrl[2] | 0x10) : (ctrl[2] & ~0x10));
      return u;
    case kBam: {
      // BAM sets bit 5 of ctrl[2], switches TP.CM byte 0 between 0x20 and 0x10, and sets DA to the
      // global address 0xFF (0x00 when off), disabling the DA field while checked.
      ctrl[2] = static_cast<uint8_t>(checked ? (ctrl[2] | 0x20) : (ctrl[2] & ~0x20));
      tpCm.data[0] = checked ? 0x20 : 0x10;
      const uint8_t da = checked ? 0xFF : 0x00;
      u = SetTpCmDa(da);
      u.SetText(kTpCmDa, Hex2(da)).Enable(kTpCmDa, !checked);
      return u.Append(ShowJ1939TpCmData());
    }
    default:
      return u;
  }
}

UiUpdate J1939Console::OnOwnSelectionChanged(int id, int index) {
  UiUpdate u;
  // A negative index, meaning no selection, changes nothing.
  if (index < 0) return u;
  switch (id) {
    case kR0Fltn:
      ctrl[0] = WithNibble(ctrl[0], false, index);
      return u;
    case kR1Fltn:
      ctrl[0] = WithNibble(ctrl[0], true, index);
      return u;
    case kTxFltn:
      ctrl[2] = WithNibble(ctrl[2], false, index);
      return u;
    case kTpCmPriority:
      SetJ1939Priority(tpCm, static_cast<uint8_t>(index));
      return ShowFrameId(kTpCmId, tpCm);
    case kTpDtPriority:
      SetJ1939Priority(tpDt, static_cast<uint8_t>(index));
      return ShowFrameId(kTpDtId, tpDt);
    default:
      break;
  }
  for (int n = 0; n < 2; ++n) {
    if (id == kCtsPriority[n]) {
      SetJ1939Priority(cts[n], static_cast<uint8_t>(index));
      return ShowFrameId(kCtsId[n], cts[n]);
    }
  }
  return u;
}

// ---- Buttons -----------------------------------------------------------------------------------------

UiUpdate J1939Console::OnButton(int id) {
  switch (id) {
    case kSend:
      return OnBnClickedSend();
    case kSendMulti:
      return OnBnClickedSendMultiFrm();
    default:  // "Default Set" does nothing
      return UiUpdate();
  }
}

MessageBoxCall J1939Console::DownloadError() const {
  // Shown when the register download fails, with an OK button and an exclamation icon.
  return {j1939_texts::kDownloadError, j1939_texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
}

UiUpdate J1939Console::OnBnClickedSend() {
  UiUpdate u;
  // MayQueue fills u with the not-connected message when it refuses.
  if (!MayQueue(u, j1939_texts::kSendCaption)) return u;
  QueueCanFrame(ctxb0);  // refused while a frame still waits
  return u;
}

UiUpdate J1939Console::OnBnClickedSendMultiFrm() {
  UiUpdate u;
  if (!MayQueue(u, j1939_texts::kSendCaption)) return u;
  // The transfer is copied now: edits made while it waits do not change what goes out.
  QueueLongTransfer(J1939LongTransfer(messageLength, messageBuffer.data(), tpCm));
  return u;
}

// The console is not used; the loop runs on hooks built from this console's worker texts.
uint32_t J1939ThreadProc(J1939Console& /*console*/) { return RunExchangeLoop(CanWorkerHooks(kJ1939WorkerTexts)); }

}  // namespace vq
