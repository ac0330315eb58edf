// The ECU simulator's data: the request/response items, the item table, the 128-byte ECU
// parameter block with its OBD2 defaults, and the seven buses it can answer on. The layouts are
// those of the .sim file, byte for byte (little-endian, fields back to back).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace vq {

constexpr int kEcuSimBusCount = 7;
constexpr int kEcuSimMaxItems = 1000;
constexpr int kEcuSimMaxRequest = 7;      // bytes the item editor accepts
constexpr int kEcuSimMaxAck = 7;          // bytes the item editor accepts
constexpr int kEcuSimMaxAckWithMessage = 3;
constexpr int kEcuSimMaxMessage = 256;
constexpr int kEcuSimMaxFrameLength = 8;  // the item editor's frame lengths are 1 to 8
constexpr int32_t kEcuSimAllBuses = 0x7F;

enum EcuSimBus : int {
  kBusIso9141 = 0,
  kBusIso14230Slow = 1,
  kBusIso14230Fast = 2,
  kBusJ1850Vpw = 3,
  kBusJ1850Pwm = 4,
  kBusCan11 = 5,
  kBusCan29 = 6,
};

// The bus combo's texts, in index order, and the item editor's protocol check boxes.
extern const char* const kEcuSimBusTexts[kEcuSimBusCount];
extern const char* const kEcuSimProtocolTexts[kEcuSimBusCount];

#pragma pack(push, 1)
struct EcuSimItem {
  int32_t enable;          // 1 answers, 0 skipped
  int32_t protocolBits;    // bit n: answers on bus n
  uint8_t request[128];    // from the service byte on; requestLength bytes count
  int32_t requestLength;   // 1 to 7 in a stored item
  int32_t messageCount;    // 0, 1 or 2, following the message lengths
  int32_t message1Length;  // 0 to 256
  int32_t message2Length;  // 0 to 256
  int32_t frameLength;     // data bytes of one K-line or J1850 response frame, 1 to 8
  int32_t ackLength;       // 0 to 7; at most 3 with a message
  uint8_t ack[8];          // the bytes that open every response frame
  uint8_t message1[256];
  uint8_t message2[256];
  char note[128];          // NUL-terminated
};

struct EcuSimParams {
  uint32_t testerPresentMs;         // 0: K-line link time-out
  uint8_t iso9141FrameLimited;      // 4: 1 at most 7 data bytes a frame, 0 one frame a message
  uint8_t reserved5[3];
  uint32_t iso9141RequestHeader;    // 8: 24 bits, first header byte most significant
  uint8_t iso9141Address;           // 12: 5-baud address
  uint8_t iso9141ResponseHeader0;   // 13: first response header byte
  uint8_t iso9141ResponseHeader2;   // 14: third
  uint8_t iso9141ResponseHeader1;   // 15: second
  uint8_t iso9141KeyWord1;          // 16
  uint8_t iso9141KeyWord2;          // 17
  uint8_t iso14230SlowAddress;      // 18
  uint8_t iso14230KeyWord1;         // 19
  uint8_t iso14230KeyWord2;         // 20
  uint8_t fastInitLowMs;            // 21
  uint8_t iso14230FunctionalAddress;  // 22
  uint8_t iso14230PhysicalAddress;  // 23: the ECU's address
  uint8_t iso14230TesterAddress;    // 24: target of the responses
  uint8_t iso14230FrameFormat;      // 25: 0 limited to 7, 1 not limited, 2 with length byte
  uint8_t urxp1max;                 // 26: register 0x45
  uint8_t p1SendMs;                 // 27: register 0x42
  uint8_t p2SendMs;                 // 28: register 0x44
  uint8_t j1850Pwm;                 // 29: 1 PWM, 0 VPW
  uint16_t klineBrg;                // 30: 239 (10400 bit/s) or 259 (9600 bit/s)
  uint32_t vpwFunctionalRequest;    // 32
  uint32_t vpwFunctionalResponse;   // 36
  uint32_t vpwPhysicalRequest;      // 40
  uint32_t vpwPhysicalResponse;     // 44
  uint32_t pwmFunctionalRequest;    // 48
  uint32_t pwmFunctionalResponse;   // 52
  uint32_t pwmPhysicalRequest;      // 56
  uint32_t pwmPhysicalResponse;     // 60
  uint8_t vpwPhysicalNode;          // 64
  uint8_t vpwFunctionalTarget;      // 65
  uint8_t pwmPhysicalNode;          // 66
  uint8_t pwmFunctionalTarget;      // 67
  uint8_t canFillByte;              // 68
  uint8_t reserved69[3];
  uint32_t can11FunctionalRequest;  // 72
  uint32_t can11PhysicalRequest;    // 76
  uint32_t can11PhysicalResponse;   // 80
  uint32_t can29FunctionalRequest;  // 84
  uint32_t can29PhysicalRequest;    // 88
  uint32_t can29PhysicalResponse;   // 92
  int32_t canKbps;                  // 96: 500 or 250
  int32_t canFixedDlc;              // 100: 1 frames padded to 8 bytes, 0 variable length
  int32_t canStandardIds;           // 104: 1 the 11-bit bus, 0 the 29-bit bus
  int32_t flowControlLength;        // 108: 0 to 8
  uint8_t flowControlData[8];       // 112
  uint8_t reserved120[8];
};
#pragma pack(pop)

static_assert(sizeof(EcuSimItem) == 808, "an item is a file record of 808 bytes");
static_assert(offsetof(EcuSimItem, requestLength) == 136, "item layout");
static_assert(offsetof(EcuSimItem, ack) == 160, "item layout");
static_assert(offsetof(EcuSimItem, message1) == 168, "item layout");
static_assert(offsetof(EcuSimItem, message2) == 424, "item layout");
static_assert(offsetof(EcuSimItem, note) == 680, "item layout");
static_assert(sizeof(EcuSimParams) == 128, "the parameter block has 128 bytes");
static_assert(offsetof(EcuSimParams, iso9141RequestHeader) == 8, "parameter layout");
static_assert(offsetof(EcuSimParams, klineBrg) == 30, "parameter layout");
static_assert(offsetof(EcuSimParams, vpwPhysicalNode) == 64, "parameter layout");
static_assert(offsetof(EcuSimParams, can11FunctionalRequest) == 72, "parameter layout");
static_assert(offsetof(EcuSimParams, canKbps) == 96, "parameter layout");
static_assert(offsetof(EcuSimParams, flowControlData) == 112, "parameter layout");

// The table the dialog and its editors write and the responders read.
extern EcuSimItem g_EcuSimItems[kEcuSimMaxItems];
extern std::atomic<int32_t> g_EcuSimItemCount;
extern EcuSimParams g_EcuSimParams;
extern std::atomic<uint32_t> g_EcuSimBusMask;  // 1 << bus index

// Guards the table while a responder matches a request against it and while the window changes
// it (an item can be edited by double-click during a run). Held only for the match or the change.
std::mutex& EcuSimTableMutex();

// The OBD2 defaults into every field that has one, and offset 29 (0); offset 104 and the
// reserved bytes keep their values.
void LoadObd2DefaultParams(EcuSimParams& params);
inline void LoadObd2DefaultParams() { LoadObd2DefaultParams(g_EcuSimParams); }
// The same without offset 29 (the parameter editor's "OBD2 Default").
void LoadObd2DefaultParamsKeepingJ1850Mode(EcuSimParams& params);

// A new item (also the editor's Clear All): enabled, all seven buses, no request, ACK or
// messages, frame length 7, note "Note". The byte arrays keep what they held.
void SetNewItemValues(EcuSimItem& item);

// The message count the lengths give: 0 without Message 1, 2 with Message 2, else 1.
int32_t MessageCountFor(int32_t message1Length, int32_t message2Length);

// Sorts items 0..count-1 by their first eight request bytes (bytes beyond the request length
// read as 0, and set to 0) as a big-endian number plus the request length; equal keys keep their
// order.
void SortEcuSimItems(EcuSimItem* items, int32_t count);
void SortEcuSimItems();

// Appends an item to the table. At 1000 items nothing is added and the box kTableFullText is
// shown; returns whether the item was added.
bool AppendEcuSimItem(const EcuSimItem& item);
extern const char* const kTableFullText;

// The note as a string (up to its NUL or its 128th byte).
std::string ItemNote(const EcuSimItem& item);
// Copies a text into the note: at most 127 bytes, cut at a character boundary, NUL-terminated.
void SetItemNote(EcuSimItem& item, const std::string& text);

// The 24-bit header as its three bytes "%.2X %.2X %.2X", first byte first.
std::string HeaderText(uint32_t header);

}  // namespace vq
