/*
 * Holds the simulator's shared state: the item table, its count, the parameter block and the bus
 * mask, with one mutex keeping table changes apart from responders. Helpers around it load the
 * OBD2 default parameters, reset an item to new-item values and derive the message count. Others
 * sort items by request, append an item under the lock and turn notes and 24-bit headers into
 * text. The sort overload that takes a pointer works on any array and takes no lock; the other
 * overload and the append lock EcuSimTableMutex themselves.
 */
#include "simulator/sim_data.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/message_box.h"

namespace vq {

const char* const kEcuSimBusTexts[kEcuSimBusCount] = {
    "ISO9141-2",
    "ISO14230 - 5Baud (KWP2000)",
    "ISO14230 - Fast Init (KWP2000)",
    "J1850VPW - 10.4kbps",
    "J1850PWM - 41.6kbps",
    "ISO15765 -11bit (250/500KBPS)",
    "ISO15765 -29bit (250/500KBPS)",
};

const char* const kEcuSimProtocolTexts[kEcuSimBusCount] = {
    "ISO9141-2", "ISO14230-SLOW", "ISO14230-FAST", "J1850 VPW",
    "J1850 PWM", "ISO15765_11Bits", "ISO15765_29Bits",
};

const char* const kTableFullText =
    "The item table is full (1000 items).\nDelete an item before adding another.";

EcuSimItem g_EcuSimItems[kEcuSimMaxItems];
// The count changes made in this file happen while EcuSimTableMutex is held.
std::atomic<int32_t> g_EcuSimItemCount{0};
EcuSimParams g_EcuSimParams{};
// Starts with bit 0 set, the ISO9141 bus in EcuSimBus order.
std::atomic<uint32_t> g_EcuSimBusMask{1};

std::mutex& EcuSimTableMutex() {
  // A function-local static is built on the first call, so the mutex exists before any caller
  // locks it, whatever the order of static initialisation.
  static std::mutex mutex;
  return mutex;
}

void LoadObd2DefaultParamsKeepingJ1850Mode(EcuSimParams& p) {
  p.testerPresentMs = 5000;
  p.iso9141FrameLimited = 1;
  p.iso9141RequestHeader = 0x686AF1;
  p.iso9141Address = 0x33;
  p.iso9141ResponseHeader0 = 0x48;
  p.iso9141ResponseHeader2 = 0x10;
  p.iso9141ResponseHeader1 = 0x6B;
  p.iso9141KeyWord1 = 0x08;
  p.iso9141KeyWord2 = 0x08;
  p.iso14230SlowAddress = 0x33;
  p.iso14230KeyWord1 = 0xEF;
  p.iso14230KeyWord2 = 0x8F;
  p.fastInitLowMs = 25;
  p.iso14230FunctionalAddress = 0x33;
  p.iso14230PhysicalAddress = 0x10;
  p.iso14230TesterAddress = 0xF1;
  p.iso14230FrameFormat = 0;
  p.urxp1max = 10;
  p.p1SendMs = 0;
  p.p2SendMs = 30;
  p.klineBrg = 239;
  p.vpwFunctionalRequest = 0x686AF1;
  p.vpwFunctionalResponse = 0x486B10;
  p.vpwPhysicalRequest = 0x6C10F1;
  p.vpwPhysicalResponse = 0x6CF110;
  p.pwmFunctionalRequest = 0x616AF1;
  p.pwmFunctionalResponse = 0x416B10;
  p.pwmPhysicalRequest = 0x6410F1;
  p.pwmPhysicalResponse = 0x64F110;
  p.vpwPhysicalNode = 0x10;
  p.vpwFunctionalTarget = 0x6A;
  p.pwmPhysicalNode = 0x10;
  p.pwmFunctionalTarget = 0x6A;
  p.canFillByte = 0x00;
  p.can11FunctionalRequest = 0x7DF;
  p.can11PhysicalRequest = 0x7E0;
  p.can11PhysicalResponse = 0x7E8;
  p.can29FunctionalRequest = 0x18DB33F1;
  p.can29PhysicalRequest = 0x18DA10F1;
  p.can29PhysicalResponse = 0x18DAF110;
  p.canKbps = 500;
  p.canFixedDlc = 1;
  p.flowControlLength = 8;
  const uint8_t fc[8] = {0x30, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(p.flowControlData, fc, sizeof fc);
}

void LoadObd2DefaultParams(EcuSimParams& params) {
  LoadObd2DefaultParamsKeepingJ1850Mode(params);
  // Zero selects VPW according to the j1850Pwm field.
  params.j1850Pwm = 0;
}

void SetNewItemValues(EcuSimItem& item) {
  item.enable = 1;
  item.protocolBits = kEcuSimAllBuses;
  item.requestLength = 0;
  item.messageCount = 0;
  item.message1Length = 0;
  item.message2Length = 0;
  item.ackLength = 0;
  item.frameLength = 7;
  SetItemNote(item, "Note");
}

int32_t MessageCountFor(int32_t message1Length, int32_t message2Length) {
  // Example: lengths (0, 5) give 0, (3, 0) give 1 and (3, 5) give 2.
  if (message1Length == 0) return 0;
  return message2Length != 0 ? 2 : 1;
}

namespace {

// The sort key: the first eight request bytes (those beyond the length cleared first) as a
// big-endian number, plus the length.
uint64_t SortKey(EcuSimItem& item) {
  // Example: requestLength 2 with bytes 01 0C gives 0x010C000000000000 + 2. Stale bytes past the
  // length are zeroed in the item itself, so sorting changes those bytes too.
  int32_t length = item.requestLength;
  if (length < 0) length = 0;
  for (int32_t i = length; i < 8; ++i) item.request[i] = 0;
  uint64_t key = 0;
  for (int i = 0; i < 8; ++i) key = key << 8 | item.request[i];
  return key + static_cast<uint64_t>(static_cast<uint32_t>(item.requestLength));
}

}  // namespace

void SortEcuSimItems(EcuSimItem* items, int32_t count) {
  // A bubble sort that swaps only on a strictly greater key, which keeps equal keys in their
  // order. Each comparison recomputes both keys.
  for (int32_t last = count - 1; last >= 1; --last) {
    for (int32_t j = 0; j < last; ++j) {
      if (SortKey(items[j]) > SortKey(items[j + 1])) {
        EcuSimItem swap = items[j];
        items[j] = items[j + 1];
        items[j + 1] = swap;
      }
    }
  }
}

void SortEcuSimItems() {
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  // The count is read under the lock, so it matches the table being sorted.
  SortEcuSimItems(g_EcuSimItems, g_EcuSimItemCount.load());
}

bool AppendEcuSimItem(const EcuSimItem& item) {
  {
    std::lock_guard<std::mutex> lock(EcuSimTableMutex());
    const int32_t count = g_EcuSimItemCount.load();
    if (count < kEcuSimMaxItems) {
      g_EcuSimItems[count] = item;
      g_EcuSimItemCount.store(count + 1);
      return true;
    }
  }
  AppMessageBox(kTableFullText);
  return false;
}

std::string ItemNote(const EcuSimItem& item) {
  // strnlen stops at 128 bytes, so a note without a NUL comes back as all 128 bytes.
  return std::string(item.note, strnlen(item.note, sizeof item.note));
}

void SetItemNote(EcuSimItem& item, const std::string& text) {
  // Continuation bytes have the top bits 10. Example: in a 130-byte text whose byte 127 continues
  // a two-byte character that starts at byte 126, the cut moves back to 126 bytes.
  size_t length = text.size() < sizeof item.note - 1 ? text.size() : sizeof item.note - 1;
  // Never end inside a UTF-8 sequence.
  while (length > 0 && length < text.size() &&
         (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) {
    --length;
  }
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), item.note);
  item.note[length] = '\0';
}

std::string HeaderText(uint32_t header) {
  char text[16];
  // Only the low 24 bits are printed: 0x686AF1 gives "68 6A F1" and any top byte is dropped.
  std::snprintf(text, sizeof text, "%.2X %.2X %.2X", (header >> 16) & 0xFF, (header >> 8) & 0xFF,
                header & 0xFF);
  return text;
}

}  // namespace vq
