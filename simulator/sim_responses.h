// How the simulated ECU answers: the one item-matching rule, the one splitting of an item's
// response into frame payloads, and the table of response frames the responder threads send one
// per pass. Each frame family (ISO 9141-2, ISO 14230) wraps the payloads in its own frames here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulator/sim_data.h"

namespace vq {

constexpr int kEcuSimMaxResponseFrames = 64;
constexpr size_t kEcuSimResponseSlot = 272;
// K-line frame limits: a 'W' packet of 268 bytes holds 262 frame bytes after its head and the
// frame header word; an ISO 14230 length byte says at most 255.
constexpr size_t kIso9141MaxFrameBytes = 262;
constexpr size_t kIso14230MaxDataBytes = 255;

// The response table, built by a matcher and emptied by the thread that called it. K-line slot:
// the KLineFrameHeader word (count with the checksum) then the frame; length = count + 2.
extern uint8_t g_EcuSimRspFrames[kEcuSimMaxResponseFrames][kEcuSimResponseSlot];
extern int32_t g_EcuSimRspFrameLengths[kEcuSimMaxResponseFrames];
extern int32_t g_EcuSimRspCount;
extern int32_t g_EcuSimRspIndex;

// "Enable Negative Respond" of the simulator dialog.
extern std::atomic<int> g_EcuSimNegativeRespond;

// The first enabled item for the current bus (g_EcuSimBusMask) whose request is exactly these n
// bytes; nullptr when none. The caller holds EcuSimTableMutex() while it uses the item.
const EcuSimItem* FindEcuSimItem(const uint8_t* data, int n);

// The data of each response frame of an item, at most 64: with `split`, the ACK bytes and the next
// frame length - ACK length message bytes per frame; otherwise the ACK bytes and a whole message
// per frame. A message count 0 item gives the ACK bytes alone (nothing without them); an item with
// a message and more than 3 ACK bytes, or (split) a frame length not above its ACK length, gives
// nothing.
std::vector<std::vector<uint8_t>> EcuSimResponsePayloads(const EcuSimItem& item, bool split);

// ---- K-line frames ------------------------------------------------------------------------------
// Empties the response table.
void ClearEcuSimResponses();
// Adds one whole K-line frame (checksum included, at most 262 bytes kept) to the table. False
// when the table is full.
bool AddKLineResponseFrame(const std::vector<uint8_t>& frame);
// An ISO 9141-2 response frame: the response header, the data (cut so the frame keeps to 262
// bytes) and the byte-sum checksum.
std::vector<uint8_t> Iso9141ResponseFrame(const std::vector<uint8_t>& data);
// An ISO 14230 response frame, physically addressed to the tester: the data (at most 255 bytes
// kept) after the format byte, target, source and, when `lengthByte` or the data need it, the
// length byte; checksum last.
std::vector<uint8_t> Iso14230ResponseFrame(std::vector<uint8_t> data, bool lengthByte);

// The matchers of the two K-line threads: given a received frame (header word and bytes, `count`
// bytes with the checksum), recognise a request addressed to the ECU, choose the item, fill the
// table and set or clear g_SendFrameRequest. They return whether the frame was a request; `sid`
// gets its first data byte.
bool Match9141Request(const uint8_t* frame, int count, uint8_t* sid = nullptr);
bool Match14230Request(const uint8_t* frame, int count, uint8_t* sid = nullptr);

// ---- J1850 and CAN frames -----------------------------------------------------------------------
constexpr size_t kCanMaxResponse = 258;

// CAN: the 16-byte frame image of each pending frame, and whether it is a First Frame whose
// remaining bytes (slot i of g_EcuSimRspFrames, g_EcuSimRspFrameLengths[i] of them) go through
// the long buffer.
extern uint8_t g_EcuSimCanTxFrames[kEcuSimMaxResponseFrames][16];
extern uint8_t g_EcuSimCanLongFrame[kEcuSimMaxResponseFrames];

// The 3 response header bytes into a J1850 frame record (bytes 4 to 6): the physical or the
// functional header of the VPW or PWM set (parameter byte 29).
void BuildJ1850RespondHeader(uint8_t* record, bool physical);
// Clears the first 8 bytes of a CAN frame image and writes the response identifier: 11-bit
// (parameter 80) when parameter 104 is set, else 29-bit (parameter 92) with the extended bit.
void BuildCanRespondId(uint8_t* image);

// The matchers of the J1850 and CAN threads: given a 16-byte event record, recognise a request
// (J1850: received, length 5 or more, a request header of the current mode; CAN: a CAN frame
// holding a Single Frame whose length is under its DLC), fill the table and set or clear
// g_SendFrameRequest. They return whether the record was a request. Nothing is recognised while
// a response is pending.
bool MatchJ1850Request(const uint8_t* record);
bool MatchCanRequest(const uint8_t* record);

}  // namespace vq
