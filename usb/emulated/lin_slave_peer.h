// A LIN slave node behind the chip in LIN mode (start packet [0xB1, 0x82 or 0xA2, 0x02]), with the
// chip's own share of the bus work: it frames the host's frames and adds their checksums.
//
// - A header alone (header count 1: the console sends that for an ID whose SRP is 1) for an ID the
//   node publishes is answered: the board then reports a received frame [ID, data, checksum] with
//   the data length the ID table prescribes (LENC; the node's own length for a free-length ID) and
//   the checksum its CSM asks for (classic over the data, enhanced over the protected ID and the
//   data). The table is the chip's: what the host last wrote with 'W' 0x2F (entries never written
//   are the LIN defaults). A header alone for an ID the node does not publish goes unanswered.
// - A header followed by the master's own data (header count above 1, SRP 0) is a frame the master
//   publishes, whichever IDs the node publishes: the node consumes it (kept, with the checksum the
//   chip put on the bus, for tests to read) and does not answer, since a second data field after
//   one header would collide with the master's on a real bus.
// - A frame whose header word has bit 15 set is the host's slave response to a header from the
//   bus (InjectHeader): kept as well.
// - ScriptChecksumError makes the next answer carry a wrong checksum, reported with the header's
//   checksum-error bit (11) set.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

class LinSlavePeer : public BusPeer {
 public:
  // Publishes ID 0x10, IDs 0x30 to 0x3B and the diagnostic slave response 0x3D (the master
  // request 0x3C is always the master's).
  LinSlavePeer();

  // A frame the chip put on the bus or received from it: the ID, the data and the checksum byte.
  struct LinFrame {
    uint8_t id = 0;
    std::vector<uint8_t> data;
    uint8_t checksum = 0;
  };

  // The data bytes the node answers `id` with when `length` bytes are asked for.
  static std::vector<uint8_t> PublishedData(uint8_t id, size_t length);
  // Its own model of the bus's arithmetic (not the host's): the protected ID and the checksum.
  static uint8_t ProtectedId(uint8_t id);
  static uint8_t Checksum(bool enhanced, uint8_t id, const std::vector<uint8_t>& data);

  void Publish(uint8_t id, bool on);
  bool Publishes(uint8_t id) const;
  // The next answer has a wrong checksum and header bit 11 set.
  void ScriptChecksumError();
  // A header for `id` from a master elsewhere on the bus, which the chip (here a slave node) hands
  // the host to answer: a received frame [id] with header bit 15 set.
  void InjectHeader(EmulatedBoard& board, uint8_t id);

  // Frames the master published (header and data), as they went on the bus. Each log keeps the
  // newest kPacketLogWindow.
  std::vector<LinFrame> Consumed() const;
  // Frames the node answered, as they came back.
  std::vector<LinFrame> Answered() const;
  // The host's slave responses (header 0x8008), their data bytes.
  std::vector<std::vector<uint8_t>> SlaveResponses() const;
  // The entry of `id` in the chip's ID table, which the node follows.
  static uint8_t TableEntry(const EmulatedBoard& board, uint8_t id);

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;

 private:
  mutable std::mutex mutex_;
  bool published_[64] = {};
  bool checksumError_ = false;
  std::deque<LinFrame> consumed_;  // each log: the newest kPacketLogWindow
  std::deque<LinFrame> answered_;
  std::deque<std::vector<uint8_t>> slaveResponses_;
};

}  // namespace vq::emu
