// The LIN console's worker: the exchange loop with three differences. At the top of every pass it
// writes a register packet a SET button left in g_RegCmdPacket (g_RegWriteRequest); a master frame
// is logged right after its write and the same pass polls and reads; and a received frame whose
// header asks for a slave response (KLineFrameHeader bit 15) is answered from the host's eight
// response rows, the answered record then showing the ID with the row's bytes, as sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "device/exchange_loop.h"

namespace vq {

constexpr size_t kLinSlaveRowCount = 8;
constexpr size_t kLinSlaveRowSize = 8;
// The header word of a slave response: count 8, bit 15 set.
constexpr uint16_t kLinSlaveResponseHeader = KLineSlaveResponseWord(kLinSlaveRowSize);

extern const ExitTexts kLinExitTexts;

// One response row: the ID it answers and its 8 data bytes.
struct LinResponseRow {
  uint8_t id = 0;
  std::array<uint8_t, kLinSlaveRowSize> data{};
};

// The host's response rows, edited on the user-interface thread and read by the worker while it
// runs. Every access takes the lock, so the worker answers with a row as it stood before or after
// an edit, never a mix of both.
class LinSlaveRows {
 public:
  LinSlaveRows();  // row k: ID 10 + k, data 16k .. 16k + 7

  LinResponseRow Row(size_t index) const;
  void SetId(size_t index, uint8_t id);
  void SetData(size_t index, const std::array<uint8_t, kLinSlaveRowSize>& data);

  struct Match {
    size_t index;
    LinResponseRow row;
  };
  // The first row whose ID is `id`.
  std::optional<Match> Find(uint8_t id) const;

 private:
  mutable std::mutex mutex_;
  std::array<LinResponseRow, kLinSlaveRowCount> rows_;
};

// ['W' 0x57, 0x3F, 10, 0, 0x08, 0x80, the row's 8 bytes]: 14 bytes.
std::array<uint8_t, 14> LinSlaveResponsePacket(const LinResponseRow& row);

// Looks up the first row with `id` and writes its response packet (from a buffer of its own; the
// write's result is not looked at). Returns the row's index, or nothing when no row has the ID.
std::optional<size_t> SendSlaveResponse(uint8_t id, const LinSlaveRows& rows, LinResponseRow* answered = nullptr);

// The second mailbox: copies a register packet into g_RegCmdPacket and sets g_RegWriteRequest,
// only while the flag is clear. False (nothing changed) while a packet still waits.
bool QueueRegisterWrite(const std::vector<uint8_t>& packet);

// The worker's hooks, answering slave-response requests from `rows`.
WorkerHooks LinWorkerHooks(const LinSlaveRows& rows);
// The LIN console's worker: the exchange loop with LinWorkerHooks(rows); the console starts it
// with StartWorker(BindWorker(&LinThreadProc, its rows)).
uint32_t LinThreadProc(LinSlaveRows& rows);

}  // namespace vq
