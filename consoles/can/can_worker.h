// The CAN consoles' worker: the exchange loop (device/exchange_loop.h) with three differences.
// Each pass may first start one long transfer (the long buffer and a First Frame that the chip
// segments into consecutive frames), no busy bit holds a queued frame back, and every reply word
// counts event records (received CAN frames, and error reports as bus type 3; all received).
//
// The long transfer's step, before the poll of a pass:
//   - nothing unless g_MultiFrameSendPending is set;
//   - register 0x2A read: with bit 0 set the chip still sends the last one, so the transfer stays
//     pending for the next pass (a failed read ends the run: ReadRegister showed its box);
//   - 'W' 0x3E with the long-buffer bytes, R 0x2B with the count the chip sends after the First
//     Frame, T <first-frame buffer> with the First Frame (which starts the transfer);
//   - the flag cleared and the First Frame logged as sent (direction 0, bus type 0, info word 16).
//
// The transfer is a copy made when the console queues it (QueueLongTransfer), so nothing the user
// does afterwards changes what the worker sends. The J1939 and TP2.0 workers are the same hooks
// with their own texts and transfer contents, plus their own record hooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/exchange_loop.h"
#include "device/frame_layouts.h"

namespace vq {

// One long transfer as the worker sends it.
struct CanLongTransfer {
  std::array<uint8_t, 256> buffer{};  // the 'W' 0x3E bytes
  uint16_t bufferBytes = 0;           // how many of them are sent (at most 256)
  uint8_t remainingCount = 0;         // register 0x2B
  uint8_t firstFrameBlock = 0x23;     // the transmit buffer the First Frame goes to (CTXB5)
  std::array<uint8_t, 16> firstFrame{};
  // false: only the frame's block is written, no 'W' 0x3E and no register 0x2B (a frame the chip
  // sends with a protocol exchange of its own, such as a TP2.0 channel set-up).
  bool withLongBuffer = true;
};

// The slot of the pending transfer: written by the user-interface thread only while
// g_MultiFrameSendPending is 0, read by the worker only while it is 1.
extern CanLongTransfer g_CanLongTransfer;

// Copies the transfer into the slot and sets g_MultiFrameSendPending, only while the flag is 0.
// Returns false (nothing changed) while a transfer still waits.
bool QueueLongTransfer(const CanLongTransfer& transfer);

// The ISO 15765 transfer: the first min(message length + 8, 256) long-buffer bytes, register 0x2B
// = the bytes after the First Frame's own, (message length - (6 - PTYPE)) & 0xFF, the First Frame
// into CTXB5.
CanLongTransfer Iso15765LongTransfer(int messageLength, uint8_t ptype, const uint8_t* longBuffer,
                                     const CanFrameImage& firstFrame);

// The 0xA0 transmit packet of a CAN frame: [0xA0, (byte 1 & 0xF0) | 0x80, 0x10, 0x00, 16 bytes],
// byte 1 taken from what g_TxFramePacket holds.
void BuildCanTransmitPacket(const CanFrameImage& frame, uint8_t* packet);
// Queues a CAN frame for the worker (QueueTxPacket): false while a packet still waits.
bool QueueCanFrame(const CanFrameImage& frame);

struct CanWorkerTexts {
  ExitTexts exits;
  const char* longBufferWrite;  // 'W' 0x3E failed
  const char* firstFrameWrite;  // the First Frame's block write failed
};
extern const CanWorkerTexts kIso15765WorkerTexts;

// The long transfer's step for a beforePass hook: false when the run is to end.
bool RunLongTransferStep(ExchangeLoop& loop, const CanWorkerTexts& texts);
// Direction 1; bus type 3 for an error report, 0 for anything else.
void ClassifyCanEvent(const uint8_t* event, uint8_t& direction, uint8_t& busType);

// The hooks of a CAN worker with these texts.
WorkerHooks CanWorkerHooks(const CanWorkerTexts& texts);

class Iso15765Console;
// CDialog15765's worker. The console is its context; what the worker sends it takes from the
// mailboxes, so it reads none of the console's fields.
uint32_t ISO15765ThreadProc(Iso15765Console& console);

}  // namespace vq
