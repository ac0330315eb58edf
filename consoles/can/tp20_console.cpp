/*
 * Holds the TP2.0 console's logic: default register and frame settings for the tester or ECU role,
 * translation between that state and the dialog's controls, and the worker that runs the exchange
 * loop. LoadDefaultSettings fills the image, CTP20CTRL, timers, buffer and the six frame
 * templates, and UpdateControls pushes all of them to the window. The edit handlers write single
 * fields back. Downloads read the state when a run starts, and the worker gets a copy of the
 * automatic answers taken at that moment. The send buttons queue either one frame or a long
 * transfer, and the tester-present timer queues the channel-test frame.
 */
#include "consoles/can/tp20_console.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "device/board_ops.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

using namespace tp20_ids;

namespace tp20_texts {
const char* const kCaption = "VW TP2.0 (Diagnostic)";
const char* const kNotConnectedCaption = "Device not Connect";
const char* const kDownloadError = "Device Error !";
const char* const kDownloadErrorCaption = "ERROR";
const char* const kDlcMax = "DLC: 1 to 8 bytes !";
const char* const kBsizRange = "BSIZ Range: 0-15";
const char* const kTimerMax = "MAX: 255";
const char* const kBufferMax = "MAX Buffer length is 256 bytes!";
const char* const kCcfDlMax = "MAX Buffer Valid Data:  252 Bytes";
const char* const kTesterPeriod = "Timer must be From 100ms to 1000ms";
// The eight PTYPE captions shown by the panel's combo, which Tp20PanelConfig disables.
const char* const kPtypeItems[4] = {"000 ISO15765 STD ADDR", "001 ISO15765 EXT ADDR", "010 J1939", "011 TP2.0"};
const char* const kTypeItems[2] = {"Standard", "Extended"};
const char* const kFormatItems[2] = {"Data Frm", "Remote Frm"};
}  // namespace tp20_texts

namespace {

constexpr uint16_t kChannelSetupCanId = 0x200;
constexpr uint16_t kTesterChannelId = 0x32E;  // the tester sends, the ECU listens
constexpr uint16_t kEcuChannelId = 0x300;     // the ECU sends, the tester listens
constexpr uint16_t kSetupResponseId = 0x21F;
constexpr uint8_t kEcuAddress = 0x1F;
// CTXB1 sits one register block after CTXB0, and the worker writes its automatic answers there.
constexpr uint8_t kAnswerBlock = can_regs::kTxBufferBlock0 + 1;  // CTXB1
constexpr int kMaxCcfDl = 252;
constexpr int kMaxBsiz = 15;
constexpr int kDefaultTesterPeriod = 800;
constexpr int kMaxTesterPeriod = 1000;

CanFrameImage Frame(uint16_t id, std::vector<uint8_t> data) {
  // The DLC is the vector's length. Every template built here has 1 to 8 bytes, for example 7 for
  // the channel setup.
  return CanFrameImage::Standard(id, static_cast<uint8_t>(data.size()), data.data());
}

std::string DataText(const CanFrameImage& frame) {
  // Capping at 8 keeps the hex text inside the 8-byte data array even if the DLC field holds more.
  return BytesToHexText(frame.data.data(), std::min<size_t>(frame.Dlc(), 8));
}

// Sets or clears only the given bit, for example WithBit(0x0F, 0x20, true) gives 0x2F and
// WithBit(0x2F, 0x20, false) gives 0x0F again.
uint8_t WithBit(uint8_t byte, uint8_t bit, bool on) {
  return static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

}  // namespace

const CanPanelConfig& Tp20PanelConfig() {
  // The config is built on the first call and shared by the console and the dialog afterwards.
  static const CanPanelConfig config = [] {
    CanPanelConfig c;
    c.controllerEnabled = false;
    c.hasOpEnables = false;
    c.ptypeItems.assign(std::begin(tp20_texts::kPtypeItems), std::end(tp20_texts::kPtypeItems));
    c.ptypeEnabled = false;
    // Identifiers are entered in their 11-bit form; the 29-bit view follows it.
    c.disabledControls.assign(can_ids::kFilter29.begin(), can_ids::kFilter29.end());
    c.disabledControls.insert(c.disabledControls.end(), can_ids::kMask29.begin(), can_ids::kMask29.end());
    return c;
  }();
  return config;
}

std::optional<CanFrameImage> Tp20AnswerTo(const uint8_t* event, const Tp20Answers& answers) {
  // Error records are never answered, and this check comes before decoding the record as a frame.
  if (EventRecordKind(event) == kEventError) return std::nullopt;
  const CanFrameImage frame = CanFrameImage::Decode(event);
  // Requiring a DLC of at least 1 makes data[0] a received byte in both checks below.
  if (frame.IsExtended() || frame.IsRemote() || frame.Dlc() == 0) return std::nullopt;
  // The setup request also needs data[1], hence DLC ≥ 2. For example 0x200 [1F C0 00 10 ...]
  // returns setupResponse, while 0x200 [1F] returns nothing.
  if (frame.Sid() == kChannelSetupCanId && frame.Dlc() >= 2 && frame.data[0] == kEcuAddress && frame.data[1] == 0xC0) {
    return answers.setupResponse;
  }
  // Here only the first byte is tested, so a 0x32E frame [A3] with DLC 1 already gets
  // parametersResponse.
  if (frame.Sid() == kTesterChannelId && (frame.data[0] == 0xA0 || frame.data[0] == 0xA3)) {
    return answers.parametersResponse;
  }
  return std::nullopt;
}

WorkerHooks Tp20WorkerHooks(const Tp20Answers& answers) {
  WorkerHooks hooks = CanWorkerHooks(kIso15765WorkerTexts);
  // The lambda holds its own copy of the answers. Records that need no answer are appended
  // unchanged.
  hooks.onEventRecord = [answers](ExchangeLoop& loop, MessageRecord&, const uint8_t* event) {
    const std::optional<CanFrameImage> answer = Tp20AnswerTo(event, answers);
    if (!answer) return RecordAction::kAppend;
    const std::array<uint8_t, 16> bytes = answer->Bytes();
    // The answer is written as a 16-byte frame image into CTXB1 before the record is appended. If
    // the write fails, the run ends with the first-frame write message and this record is not
    // appended.
    if (!board::WriteRegisterBlock(kAnswerBlock, 16, bytes.data())) {
      loop.Fail(kIso15765WorkerTexts.firstFrameWrite);
      return RecordAction::kEndRun;
    }
    return RecordAction::kAppend;
  };
  return hooks;
}

CanLongTransfer Tp20LongTransfer(int messageLength, const uint8_t* buffer, uint8_t ccfDl, const CanFrameImage& firstFrame) {
  CanLongTransfer transfer;
  // The clamp keeps the copy inside both arrays: a negative length copies nothing, and a longer
  // one stops at the long buffer's size.
  const int n = std::clamp(messageLength, 0, static_cast<int>(can_regs::kLongBufferSize));
  std::memcpy(transfer.buffer.data(), buffer, static_cast<size_t>(n));
  transfer.bufferBytes = static_cast<uint16_t>(n);
  transfer.remainingCount = ccfDl;
  transfer.firstFrameBlock = can_regs::kTxBufferBlock0 + 4;  // CTXB4
  transfer.firstFrame = firstFrame.Bytes();
  return transfer;
}

CanLongTransfer Tp20ChannelSetupTransfer(const CanFrameImage& channelSetup) {
  CanLongTransfer transfer;
  // No long buffer is sent here, only the Channel Setup frame written to CTXB5.
  transfer.withLongBuffer = false;
  transfer.firstFrameBlock = can_regs::kTxBufferBlock0 + 5;  // CTXB5
  transfer.firstFrame = channelSetup.Bytes();
  return transfer;
}

// ---- The console --------------------------------------------------------------------------------

const Tp20Console::FrameControls Tp20Console::kFrameControls[5] = {
    {kId, kDlc, kData, &Tp20Console::single},
    {kChannelSetupId, kChannelSetupDlc, kChannelSetupData, &Tp20Console::channelSetup},
    {kConnectionSetupId, kConnectionSetupDlc, kConnectionSetupData, &Tp20Console::connectionSetup},
    {kAckId, kAckDlc, kAckData, &Tp20Console::ack},
    {kFirstFrameId, kFirstFrameDlc, kFirstFrameData, &Tp20Console::firstFrame},
};

Tp20Console::Tp20Console(ConsoleTimers& consoleTimers)
    : ConsoleLogic(consoleTimers),
      panel_(Tp20PanelConfig(), image, bitRateIndex),
      testerPresent_(AddPeriodicFrame(kTp20TesterPresentTimerId, kMinTesterPresentPeriodMs,
                                      [this] { QueueCanFrame(channelTest); })) {
  // The panel is bound to image and bitRateIndex, which are declared before panel_, so it sees the
  // values that LoadDefaultSettings writes next.
  SetPanel(&panel_);
  // The console starts in the tester role. The periodic frame lambda reads channelTest when it
  // fires, so later role changes reach it too.
  LoadDefaultSettings(false);
}

void Tp20Console::LoadDefaultSettings(bool ecu) {
  asEcu = ecu;
  image = CanRegisterImage{};
  image.mode = 0;
  image.transceiver = 0x03;
  image.busSelect = 0;
  image.reg40 = 0x3F;
  image.filterEnables0 = 0x03;
  image.filterEnables1 = 0x00;
  image.mskSel = {0xF0, 0xFF, 0xFF, 0xFF};
  image.masks = {0x0000FFE8u, 0x0000FFE8u, 0x0000FFE8u};
  // The tester listens on 0x300 and 0x21F, and the ECU on 0x32E and 0x200, so each role receives
  // what the other sends.
  image.filters[0] = CanWordFor(ecu ? kTesterChannelId : kEcuChannelId, false);
  image.filters[1] = CanWordFor(ecu ? kChannelSetupCanId : kSetupResponseId, false);
  image.fxbp = {0xFFFFFFFFu, 0xFFFFFFFFu};
  image.cprocon = 0x83;
  // bitRateIndex is not reset here, so the chosen bit-rate row survives both "Set ..." buttons.
  ApplyBitTimingRow(image, bitRateIndex);

  // Fills the buffer with a counting pattern that starts at 0x06, for example byte 249 becomes
  // 0xFF and byte 250 wraps to 0x00.
  for (size_t i = 0; i < messageBuffer.size(); ++i) messageBuffer[i] = static_cast<uint8_t>(i + 6);
  messageLength = 256;
  ccfDl = 234;
  timers = {20, 50, 20};
  ctrl = {0x01, 0x0F, 0x3A, 0x00};

  // single, ack, firstFrame and channelTest go out on the role's own identifier. The channel setup
  // and connection setup always use 0x200 and 0x32E.
  const uint16_t own = ecu ? kEcuChannelId : kTesterChannelId;
  single = Frame(own, {0x10, 0x00, 0x02, 0x1A, 0x9B});
  channelSetup = Frame(kChannelSetupCanId, {0x1F, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01});
  connectionSetup = Frame(kTesterChannelId, {0xA0, 0x0F, 0x8A, 0xFF, 0x32, 0xFF});
  ack = Frame(own, {0xB0});
  firstFrame = Frame(own, {0x21, 0x00, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05});
  channelTest = Frame(own, {0xA3});
  answers.setupResponse = Frame(kSetupResponseId, {0x00, 0xD0, 0x00, 0x03, 0x2E, 0x03, 0x01});
  answers.parametersResponse = Frame(kEcuChannelId, {0xA1, 0x08, 0x8A, 0xFF, 0x00, 0xFF});
}

UiUpdate Tp20Console::UpdateControls() {
  UiUpdate u = panel_.ShowAll();
  u.Select(kFrameType, single.IsExtended() ? 1 : 0).Enable(kFrameType, false);
  // The format combo shows bit 9 of word2. Both combos are disabled, so this is display only.
  u.Select(kFrameFormat, (single.word2 >> 9) & 1).Enable(kFrameFormat, false);
  for (const FrameControls& c : kFrameControls) {
    const CanFrameImage& frame = this->*c.frame;
    u.SetText(c.id, Hex3(frame.Sid()));
    u.SetText(c.dlc, std::to_string(frame.Dlc()));
    u.SetText(c.data, DataText(frame));
  }
  // These bit masks must stay the same as the ones OnOwnClicked writes.
  u.Check(kIdm, ctrl[1] & 0x20);
  u.Check(kBsm, ctrl[1] & 0x10);
  u.Check(kStm, ctrl[1] & 0x40);
  u.Check(kAck, ctrl[1] & 0x80);
  // Each combo has 8 entries, so a nibble above 7 is shown as 7. The default ctrl[0] of 0x01
  // selects CHSFLTN 1 and CTSFLTN 0.
  u.Select(kChsFltn, std::min(ctrl[0] & 0x0F, 7));
  u.Select(kCtsFltn, std::min(ctrl[0] >> 4, 7));
  u.SetText(kBsiz, std::to_string(ctrl[1] & 0x0F));
  u.SetText(kT1, std::to_string(timers[0]));
  u.SetText(kT3, std::to_string(timers[1]));
  u.SetText(kTe, std::to_string(timers[2]));
  u.SetText(kMessageBuffer, BytesToHexText(messageBuffer.data(), static_cast<size_t>(messageLength)));
  u.SetText(kBufferLength, std::to_string(messageLength));
  u.SetText(kCcfDl, std::to_string(ccfDl));
  u.Check(kTesterEnable, testerPresentEnabled);
  u.SetText(kTesterTimer, std::to_string(testerPresentPeriod));
  return u;
}

DownloadPlan Tp20Console::Tp20DownloadPlan() const {
  CanDownloadExtras extras;
  // The plan reads timers, ctrl and the two templates when it is built, so it must be rebuilt
  // after edits.
  extras.timerRegisters = {DownloadStep::Register(0x64, timers[0]), DownloadStep::Register(0x65, timers[1]),
                           DownloadStep::Register(0x66, timers[2])};
  extras.blocks = {DownloadStep::Block(0x29, {ctrl.begin(), ctrl.end()}),
                   DownloadStep::Block(0x24, CanFrameBytes(connectionSetup)), DownloadStep::Block(0x25, CanFrameBytes(ack))};
  return CanDownloadPlan(image, extras);
}

StartCommandBytes Tp20Console::StartCommand() const { return {CanStartMode(image), kEngineCan, 0x00}; }

WorkerBody Tp20Console::Worker() {
  // The worker receives a copy, so editing the console's answers during a run does not change what
  // the worker sends.
  const Tp20Answers runAnswers = answers;
  return [runAnswers] { return TP20ThreadProc(runAnswers); };
}

UiUpdate Tp20Console::OnRunStarting() {
  if (testerPresentEnabled) testerPresent_.Arm(testerPresentPeriod);
  return UiUpdate();
}

MessageBoxCall Tp20Console::DownloadError() const {
  return {tp20_texts::kDownloadError, tp20_texts::kDownloadErrorCaption, kMbOk | kMbIconExclamation};
}

void Tp20Console::RestartTesterPresent() {
  // The timer is armed only while enabled and while a protocol run is active. Otherwise it is
  // stopped, so toggling Enable or retyping the period takes effect at once.
  if (testerPresentEnabled && g_ProtocolRunning.load() != 0) {
    testerPresent_.Arm(testerPresentPeriod);
  } else {
    testerPresent_.Stop();
  }
}

// ---- Entry ----------------------------------------------------------------------------------------

UiUpdate Tp20Console::OnMessageBufferText(const std::string& text) {
  UiUpdate u;
  bool truncated = false;
  // At most messageBuffer.size() bytes are kept. Bytes past the new length keep their old values
  // but are no longer shown or sent.
  const std::vector<uint8_t> bytes = ParseHexBytes(text, messageBuffer.size(), truncated);
  std::copy(bytes.begin(), bytes.end(), messageBuffer.begin());
  messageLength = static_cast<int>(bytes.size());
  if (truncated) {
    // When input was cut off, the field is rewritten with the full buffer and a message box
    // explains the limit.
    u.SetText(kMessageBuffer, BytesToHexText(messageBuffer.data(), messageBuffer.size())).Box(tp20_texts::kBufferMax);
  }
  return u.SetText(kBufferLength, std::to_string(messageLength));
}

UiUpdate Tp20Console::OnTesterTimerText(const std::string& text, bool leaving) {
  UiUpdate u;
  // An emptied field is being retyped: it is judged when the user leaves it.
  if (text.empty() && !leaving) return u;
  const int value = CanDecimalFieldValue(text);
  // Values outside 1 to 1000, including unparsable text, fall back to 800. The field is then
  // rewritten and a message box is shown.
  if (value >= 1 && value <= kMaxTesterPeriod) {
    testerPresentPeriod = value;
  } else {
    testerPresentPeriod = kDefaultTesterPeriod;
    u.SetText(kTesterTimer, std::to_string(kDefaultTesterPeriod)).Box(tp20_texts::kTesterPeriod);
  }
  RestartTesterPresent();
  return u;
}

UiUpdate Tp20Console::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate u;
  for (const FrameControls& c : kFrameControls) {
    CanFrameImage& frame = this->*c.frame;
    if (id == c.id) {
      // Only the low 11 bits are kept, for example "FFF" stores 0x7FF. The field is not rewritten
      // until focus leaves it.
      SetFrameSid(frame, static_cast<uint16_t>(CanHexFieldValue(text) & 0x7FF));
      return u;
    }
    if (id == c.data) return EnterCanFrameData(frame, text, c.data, c.dlc, tp20_texts::kDlcMax);
  }
  switch (id) {
    case kBsiz: {
      uint8_t bsiz = 0;
      u = EnterCanByteField(id, text, bsiz, kMaxBsiz, tp20_texts::kBsizRange);
      // The upper nibble keeps IDM/BSM/STM/ACK, for example ctrl[1] 0xAF with BSIZ 3 becomes 0xA3.
      ctrl[1] = static_cast<uint8_t>((ctrl[1] & 0xF0) | bsiz);
      return u;
    }
    case kT1:
      return EnterCanByteField(id, text, timers[0], 255, tp20_texts::kTimerMax);
    case kT3:
      return EnterCanByteField(id, text, timers[1], 255, tp20_texts::kTimerMax);
    case kTe:
      return EnterCanByteField(id, text, timers[2], 255, tp20_texts::kTimerMax);
    case kCcfDl:
      return EnterCanByteField(id, text, ccfDl, kMaxCcfDl, tp20_texts::kCcfDlMax);
    case kMessageBuffer:
      return OnMessageBufferText(text);
    case kTesterTimer:
      return OnTesterTimerText(text, false);
    default:
      return u;
  }
}

UiUpdate Tp20Console::OnOwnFocusLost(int id, const std::string& text) {
  UiUpdate u;
  for (const FrameControls& c : kFrameControls) {
    const CanFrameImage& frame = this->*c.frame;
    // On leaving a field it is rewritten from the stored value, so half-typed or masked text shows
    // what will actually be used.
    if (id == c.id) return u.SetText(id, Hex3(frame.Sid()));
    if (id == c.data) return u.SetText(id, DataText(frame));
  }
  if (id == kMessageBuffer) {
    return u.SetText(id, BytesToHexText(messageBuffer.data(), static_cast<size_t>(messageLength)));
  }
  // The tester period is judged here with leaving set, so an emptied field finally falls back to
  // 800.
  if (id == kTesterTimer) return OnTesterTimerText(text, true);
  return u;
}

UiUpdate Tp20Console::OnOwnClicked(int id, bool checked) {
  switch (id) {
    case kIdm:
      ctrl[1] = WithBit(ctrl[1], 0x20, checked);
      break;
    case kBsm:
      ctrl[1] = WithBit(ctrl[1], 0x10, checked);
      break;
    case kStm:
      ctrl[1] = WithBit(ctrl[1], 0x40, checked);
      break;
    case kAck:
      ctrl[1] = WithBit(ctrl[1], 0x80, checked);
      break;
    case kTesterEnable:
      // Re-arms or stops the running timer immediately instead of waiting for the next run.
      testerPresentEnabled = checked;
      RestartTesterPresent();
      break;
    default:
      break;
  }
  return UiUpdate();
}

UiUpdate Tp20Console::OnOwnSelectionChanged(int id, int index) {
  // A negative index means no item is selected, and it leaves ctrl unchanged.
  if (index < 0) return UiUpdate();
  if (id == kChsFltn) ctrl[0] = static_cast<uint8_t>((ctrl[0] & 0xF0) | (index & 0x0F));
  // Only the upper nibble changes, for example ctrl[0] 0x01 with CTSFLTN 3 becomes 0x31.
  if (id == kCtsFltn) ctrl[0] = static_cast<uint8_t>((ctrl[0] & 0x0F) | (index & 0x0F) << 4);
  return UiUpdate();
}

// ---- Buttons ----------------------------------------------------------------------------------------

UiUpdate Tp20Console::OnButton(int id) {
  switch (id) {
    case kSetForDiagnostic:
    case kSetAsEcu:
      // Both buttons reload every default for the chosen role, so the whole window is refreshed
      // and not just the changed fields.
      LoadDefaultSettings(id == kSetAsEcu);
      return UpdateControls();
    case kSend:
      return OnBnClickedSend();
    case kSendMulti:
      return OnBnClickedSendMultiFrm();
    case kSetupChannel:
      return OnBnClickedSetupChannel();
    default:
      return UiUpdate();
  }
}

UiUpdate Tp20Console::OnBnClickedSend() {
  UiUpdate u;
  // When MayQueue refuses, the update it filled in is returned and nothing is queued.
  if (!MayQueue(u, tp20_texts::kNotConnectedCaption)) return u;
  QueueCanFrame(single);  // refused while a frame still waits
  return u;
}

UiUpdate Tp20Console::OnBnClickedSendMultiFrm() {
  UiUpdate u;
  if (!MayQueue(u, tp20_texts::kNotConnectedCaption)) return u;
  // Copied now: edits made while it waits do not change what goes out.
  if (QueueLongTransfer(Tp20LongTransfer(messageLength, messageBuffer.data(), ccfDl, firstFrame))) setupChannel = false;
  return u;
}

UiUpdate Tp20Console::OnBnClickedSetupChannel() {
  UiUpdate u;
  if (!MayQueue(u, tp20_texts::kNotConnectedCaption)) return u;
  // setupChannel changes only when the transfer was actually queued, so a refused click leaves the
  // record of the last transfer unchanged.
  if (QueueLongTransfer(Tp20ChannelSetupTransfer(channelSetup))) setupChannel = true;
  return u;
}

// Runs the shared exchange loop with the TP2.0 hooks until the run ends and returns the loop's
// result.
uint32_t TP20ThreadProc(const Tp20Answers& answers) { return RunExchangeLoop(Tp20WorkerHooks(answers)); }

}  // namespace vq
