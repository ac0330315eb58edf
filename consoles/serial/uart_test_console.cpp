/*
 * Drives the UART engine as a plain serial port. The test console keeps a register image, a baud
 * index, up to 60 transmit bytes and a sleep byte. Send wraps txData with UartRawPacket and queues
 * it for the worker, UartTestThreadProc, which runs RunExchangeLoop configured only through hooks.
 * Sleep, wake and RD_INTF skip the queue and call board operations directly from the handler. The
 * download resets the engine itself, so ResetKind reports none.
 */
#include "consoles/serial/uart_test_console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/console_table.h"
#include "app/hex_text.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_frame.h"
#include "consoles/serial/uart_test_profile.h"
#include "device/board_ops.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

namespace uart_test_texts {
const char* const kCaption = "TEST UART";
const char* const kNotConnectedCaption = "Device Not Connect";
const char* const kStartNotConnectedCaption = "Device not Connect";
const char* const kDataTooLong = "Data Length limited to 60 bytes!";
const char* const kNote =
    "Note:This mode can be compared to one common UART serial communication port, each has 4-byte FIFO "
    "transmit and receive buffers, user must process all data and time of transmit byte in the application.";
const char* const kProcessWay = "Process Way：use PIC18F4550 UART Interrupt";
}  // namespace uart_test_texts

const ExitTexts kUartTestExitTexts{
    "Device Error! write 2",
    "Device Error! write 2",
    "Device Error! write 1",
    "Device Error! Read 1",
    "VQ2640  K Protection!",
};

using namespace uart_test_ids;
namespace texts = uart_test_texts;

// Header bytes 1 and 3 stay 0. For example, eight bytes give a 12-byte packet with byte 2 = 8 and
// the bytes at positions 4 to 11. Bytes past the sixtieth are dropped without notice.
std::vector<uint8_t> UartRawPacket(const std::vector<uint8_t>& bytes) {
  const size_t count = std::min(bytes.size(), kUartTestMaxBytes);
  std::vector<uint8_t> packet(4 + count, 0x00);
  packet[0] = CMD_UART_RAW;
  packet[2] = static_cast<uint8_t>(count);  // the length word; at most 60 needs no high byte
  std::copy_n(bytes.begin(), count, packet.begin() + 4);
  return packet;
}

namespace {

// Every packet of this console is raw bytes, logged the moment it is written.
bool AlwaysLoggedOnWrite(const uint8_t*) { return true; }

void FillRawSentRecord(const uint8_t* packet, MessageRecord& record) {
  const uint16_t length = ReadLe16(packet + 2);
  // The record's info keeps the full length word, but the copy is bounded both by the record's
  // frame size and by the packet's room after its 4-byte header.
  const size_t bytes = std::min<size_t>({length, kMaxByteFrame, kPacketSize - 4});
  record.direction = 0;
  record.busType = kBusUart;
  record.info = length;
  std::memcpy(record.data, packet + 4, bytes);
}

}  // namespace

// The console argument is not used: the loop's behaviour comes only from these hooks.
uint32_t UartTestThreadProc(UartTestConsole& /*console*/) {
  WorkerHooks hooks;
  hooks.texts = kUartTestExitTexts;
  hooks.isLoggedOnWrite = AlwaysLoggedOnWrite;
  hooks.busyBit = BusyBit{};
  hooks.fillSentRecord = FillRawSentRecord;
  hooks.txDoneReleases = false;
  return RunExchangeLoop(hooks);
}

UartTestConsole::UartTestConsole(ConsoleTimers& timers)
    : ConsoleLogic(timers), panel_(UartTestProfile().panel, image, baudIndex) {
  SetPanel(&panel_);
  LoadDefaultSettings();
}

StartCommandBytes UartTestConsole::StartCommand() const { return {StartMode(), kEngineUart, kUartTestStartExtra}; }

WorkerBody UartTestConsole::Worker() { return BindWorker(&UartTestThreadProc, *this); }

UiUpdate UartTestConsole::OnButton(int id) {
  switch (id) {
    case kSend:
      return OnBnClickedSend();
    case kSleep:
      return OnBnClickedSleep();
    case kWakeUp:
      return OnBnClickedWakeUp();
    case kRdIntf:
      return OnBnClickedRdIntf();
    default:
      return UiUpdate();
  }
}

// Unlike the SCI console, this reset also restores the baud index and transmit bytes; sleepByte
// keeps its value.
void UartTestConsole::LoadDefaultSettings() {
  image = UartTestProfile().defaultImage();
  baudIndex = 7;
  txData = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
}

int UartTestConsole::WriteUartTestRegisters() const {
  board::WriteRegister(0x17, 0x00);  // its result is not looked at
  // A failed engine reset returns 0 before any download step, so DownloadRegisters reports
  // failure.
  if (!board::ResetProtocolEngine()) return 0;
  return RunDownload(UartTestProfile().downloadPlan(image, 0));
}

UiUpdate UartTestConsole::UpdateControls() {
  UiUpdate update = panel_.ShowAll();
  update.SetText(kDlc, std::to_string(txData.size()));
  update.SetText(kData, HexBytesText(txData));
  // Bits 0 to 2 of sleepByte drive the three boxes, so the default 0x87 checks all three.
  update.Check(kWce, sleepByte & 0x01).Check(kWue, sleepByte & 0x02).Check(kWje, sleepByte & 0x04);
  return update;
}

UiUpdate UartTestConsole::OnOwnTextChanged(int id, const std::string& text) {
  if (id != kData) return UiUpdate();
  UiUpdate update = ReadHexEdit(kData, text, kUartTestMaxBytes, texts::kDataTooLong, txData);
  update.SetText(kDlc, std::to_string(txData.size()));
  return update;
}

UiUpdate UartTestConsole::OnOwnFocusLost(int id, const std::string& /*text*/) {
  UiUpdate update;
  if (id == kData) update.SetText(kData, HexBytesText(txData));
  return update;
}

UiUpdate UartTestConsole::OnOwnClicked(int id, bool checked) {
  uint8_t bit = 0;
  if (id == kWce) bit = 0x01;
  if (id == kWue) bit = 0x02;
  if (id == kWje) bit = 0x04;
  // Bit 7 is never touched here. For example, 0x87 with WUE cleared becomes 0x85.
  if (bit != 0) sleepByte = static_cast<uint8_t>(checked ? sleepByte | bit : sleepByte & ~bit);
  return UiUpdate();
}

UiUpdate UartTestConsole::OnBnClickedSend() {
  UiUpdate update;
  if (!MayQueue(update, texts::kNotConnectedCaption, SendWait::kQueuedFrame)) return update;
  const std::vector<uint8_t> packet = UartRawPacket(txData);
  QueueTxPacket(packet.data(), packet.size());
  return update;
}

UiUpdate UartTestConsole::OnBnClickedSleep() {
  // sleepByte starts with bit 7 set and no handler clears it, so the bits 0 to 2 chosen since then
  // go out with it. WriteRegister's result is not checked.
  sleepByte |= kSleepBit;
  board::WriteRegister(kRegSleep, sleepByte);
  return UiUpdate();
}

UiUpdate UartTestConsole::OnBnClickedWakeUp() {
  // g_RegCmdPacket is shared with other register commands, and only its first three bytes are set
  // here.
  g_RegCmdPacket[0] = CMD_WAKE;
  g_RegCmdPacket[1] = 0x00;
  g_RegCmdPacket[2] = 0x00;  // byte 3 keeps what the last register command left
  board::WritePacket(4, g_RegCmdPacket);
  return UiUpdate();
}

UiUpdate UartTestConsole::OnBnClickedRdIntf() {
  UiUpdate update;
  uint8_t flags = 0;
  uint8_t value = 0;
  board::ReadRegister(0x00, flags);  // read as the chip expects; its value is not shown
  if (!board::ReadRegister(kRegSleep, value)) return update;  // the read showed its own box
  char text[8];
  // For example, 0x05 gives "0x05 ", six bytes with the terminator, which fits the 8-byte buffer.
  std::snprintf(text, sizeof text, "0x%.2X ", value);
  return update.SetText(kIntfValue, text);
}

}  // namespace vq
