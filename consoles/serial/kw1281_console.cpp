/*
 * Turns the KW1281 dialog's events into state changes and UiUpdates, and queues K-line blocks for
 * the worker. Send builds its block from the data and the worker's block counter
 * `g_KW1281BlockCounter`. Initialization queues an empty frame of the init kind and, when the
 * keep-alive is enabled, arms its timer. Each keep-alive tick queues a block only while
 * `g_KW1281LinkUp` is set, and records `g_TraceSequence` in `keepAliveWait`, so that a following
 * Send holds back until two more trace records exist. Stopping the timers clears that mark and the
 * link flag, and enables the keep-alive checkbox again.
 */
#include "consoles/serial/kw1281_console.h"

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/data_entry.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/kline_worker.h"
#include "consoles/serial/kw1281_profile.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"

namespace vq {

namespace kw1281_texts {
const char* const kCaption = " KW1281";
const char* const kNotConnectedCaption = "Device Not Connect";
const char* const kDataTooLong = "Frame Data Length <256";
const char* const kKeepAliveTooLong = "Data Length <16";
const char* const kLoopMinimum = "Minimum: 1ms!";
const char* const kKeepAliveMinimum = "Minimum: 200ms";
}  // namespace kw1281_texts

using namespace kw1281_ids;
namespace texts = kw1281_texts;

// The loop timer builds its block anew on each tick through `CurrentBlock`, so every repeat
// carries the block counter as it stands at that tick, not as it stood at Send.
Kw1281Console::Kw1281Console(ConsoleTimers& timers)
    : ConsoleLogic(timers),
      panel_(Kw1281Profile().panel, image, baudIndex),
      // A period below the focus-lost minimum can still be in the field while its edit has the focus.
      keepAlive_(AddPeriodicFrame(kKw1281KeepAliveTimerId, kKw1281KeepAliveMinPeriodMs, [this] { QueueKeepAlive(); })),
      loop_(AddPeriodicFrame(kKw1281LoopTimerId, 1, [this] { QueueUartFrame(CurrentBlock(), kInitNone); })) {
  SetPanel(&panel_);
  LoadDefaultSettings();
  g_KW1281BlockCounter.store(0);  // no worker runs while a console window is being made
}

void Kw1281Console::LoadDefaultSettings() { image = Kw1281Profile().defaultImage(); }

int Kw1281Console::WriteKW1281Registers() const { return RunDownload(Kw1281Profile().downloadPlan(image, reg3C)); }

StartCommandBytes Kw1281Console::StartCommand() const { return {StartMode(), kEngineUart, 0x00}; }

WorkerBody Kw1281Console::Worker() { return BindWorker(&KLineThreadProc, *this); }

// Any other id, Default Set included, yields an empty update.
UiUpdate Kw1281Console::OnButton(int id) {
  if (id == kSend) return OnBnClickedSend();
  if (id == kInitialization) return OnBnClickedInitialization();
  return UiUpdate();  // Default Set: the button is there; it does nothing
}

UiUpdate Kw1281Console::OnRunStarting() {
  g_KW1281BlockCounter.store(0);
  g_KW1281LinkUp.store(0);  // another console's run may have left it set
  return UiUpdate();
}

// The counter is read at call time. For example, data {0x09} with counter 0 gives [03 00 09 03],
// since LEN = 1 + 2. Data past 253 bytes is dropped by `Kw1281Block`.
std::vector<uint8_t> Kw1281Console::CurrentBlock() const {
  return Kw1281Block(g_KW1281BlockCounter.load(), data);
}

std::vector<uint8_t> Kw1281Console::KeepAliveBlock() const {
  return Kw1281Block(g_KW1281BlockCounter.load(), keepAliveData);
}

UiUpdate Kw1281Console::ShowData() const {
  UiUpdate update;
  // LEN and DLC both come from the stored data, so they follow each accepted edit: one data byte
  // shows LEN 03 and DLC 1.
  update.SetText(kLenByte, HexByteText(Kw1281LenByte(data.size())));
  update.SetText(kDlc, std::to_string(data.size()));
  return update;
}

UiUpdate Kw1281Console::UpdateControls() {
  UiUpdate update = panel_.ShowAll();
  update.Select(kInitType, initType).Enable(kInitType, false);
  update.SetText(kData, HexBytesText(data));
  update.Append(ShowData());
  update.Check(kLoop, loop);
  update.SetText(kLoopPeriod, std::to_string(loopPeriodMs));
  update.Check(kKeepAliveEnable, keepAliveEnabled);
  update.SetText(kKeepAlivePeriod, std::to_string(keepAlivePeriodMs));
  update.SetText(kKeepAliveData, HexBytesText(keepAliveData));
  return update;
}

UiUpdate Kw1281Console::OnOwnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  switch (id) {
    case kData:
      update = ReadHexEdit(kData, text, kKw1281MaxData, texts::kDataTooLong, data);
      update.Append(ShowData());
      return update;
    case kKeepAliveData:
      return ReadHexEdit(kKeepAliveData, text, kKw1281MaxKeepAliveData, texts::kKeepAliveTooLong, keepAliveData);
    case kLoopPeriod:
      return ReadLoopPeriod(text, loopPeriodMs, texts::kLoopMinimum);
    case kKeepAlivePeriod:
      // The keep-alive period is stored as typed, with no check here. Its 200 ms minimum is
      // applied only when the edit loses the focus.
      keepAlivePeriodMs = PeriodFieldValue(text);
      return update;
    default:
      return update;
  }
}

// Both hex edits are rewritten from the stored bytes, so the field ends up showing exactly the
// data that will be sent.
UiUpdate Kw1281Console::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  switch (id) {
    case kData:
      return update.SetText(kData, HexBytesText(data));
    case kKeepAliveData:
      return update.SetText(kKeepAliveData, HexBytesText(keepAliveData));
    case kKeepAlivePeriod:
      return RaiseToMinimumPeriod(kKeepAlivePeriod, keepAlivePeriodMs, kKw1281KeepAliveMinPeriodMs,
                                  texts::kKeepAliveMinimum);
    default:
      return update;
  }
}

UiUpdate Kw1281Console::OnOwnClicked(int id, bool checked) {
  if (id == kLoop) loop = checked;
  if (id == kKeepAliveEnable) keepAliveEnabled = checked;
  return UiUpdate();
}

// The order of the checks matters. A refused `MayQueue` queues nothing. With the keep-alive on,
// Send returns without queuing while `Blocks` reports fewer than two records after the
// keep-alive's mark. For example, a mark at 10 with the sequence now at 11 waits, and at 12 it
// goes ahead and clears the mark.
UiUpdate Kw1281Console::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  if (keepAliveEnabled) {
    // The keep-alive block and its answer come first.
    if (keepAliveWait.Blocks(g_TraceSequence.load())) return update;
    keepAlive_.Stop();  // a Send stops the keep-alive
  }
  QueueUartFrame(CurrentBlock(), kInitNone);
  // The loop takes precedence: while it is on, the keep-alive stays stopped. Without the loop, the
  // keep-alive is re-armed after each Send.
  if (loop) {
    loop_.Arm(loopPeriodMs);
  } else if (keepAliveEnabled) {
    keepAlive_.Arm(keepAlivePeriodMs);
  }
  return update;
}

UiUpdate Kw1281Console::OnBnClickedInitialization() {
  UiUpdate update;
  // The link flag drops before the `MayQueue` check, so even a refused Initialization leaves the
  // link marked down.
  g_KW1281LinkUp.store(0);
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  // An empty frame of the init kind: the chip sends the address at 5 baud and exchanges the key
  // bytes; the ECU's first block follows.
  QueueUartFrame({}, initType);
  if (keepAliveEnabled) keepAlive_.Arm(keepAlivePeriodMs);
  // `OnTimersStopped` enables the checkbox again.
  update.Enable(kKeepAliveEnable, false);  // back with Stop
  return update;
}

void Kw1281Console::QueueKeepAlive() {
  if (!g_KW1281LinkUp.load()) return;
  // The mark is taken before the block is queued, so the block's own record and its answer are
  // counted after the mark.
  keepAliveWait.Sent(g_TraceSequence.load());
  QueueUartFrame(KeepAliveBlock(), kInitNone);
}

UiUpdate Kw1281Console::OnTimersStopped() {
  keepAliveWait.Clear();
  g_KW1281LinkUp.store(0);
  UiUpdate update;
  update.Enable(kKeepAliveEnable, true);
  return update;
}

UiUpdate Kw1281Console::OnStopWithoutWorker() {
  g_KW1281LinkUp.store(0);
  return UiUpdate();
}

}  // namespace vq
