// What the K-line family's logic tests share: a mailbox watched directly (a run flag set as if a
// worker ran, nothing taking the packet), the emulated board bound as the USB library for the
// downloads, and the packets every download of the family starts with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "device/usb_link.h"
#include "tests/support/board_packets.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Range(size_t n, uint8_t first = 1) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

inline uint8_t Sum(const Bytes& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// A hex text of the bytes, as a user types it.
inline std::string HexOf(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

class MailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ProtocolRunning = 1;  // as if a worker ran; nothing takes the packet
    g_SendFrameRequest = 0;
  }
  void TearDown() override {
    g_ProtocolRunning = 0;
    g_SendFrameRequest = 0;
  }
  // The packet waiting in the mailbox; empty when none waits.
  static Bytes Queued() {
    if (!g_SendFrameRequest.load()) return {};
    const size_t length = g_TxFramePacket[2] | (g_TxFramePacket[3] << 8);
    return Bytes(g_TxFramePacket, g_TxFramePacket + 4 + length);
  }
  // What the worker does with it.
  static void WorkerTakes() { g_SendFrameRequest = 0; }
};

// The emulated board with the default bus as the connected device, its log cleared.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindUsbEntryPoints(emu::EntryPoints());
    emu::ResetBoards(emu::MakeDefaultPeer);
    emu::SetLatencyMs(0);
    g_DeviceNumber = 0;
    ASSERT_EQ(OpenUsbDevice(), 1);
    // Byte 3 of a register write is what the previous command left there.
    std::memset(g_RegCmdPacket, 0, sizeof g_RegCmdPacket);
    emu::Board().ClearLog();
  }
  void TearDown() override {
    CloseUsbDevice();
    emu::ResetBoards();
  }
};

// The UART engine's reset, written before a console's download.
inline std::vector<Bytes> EngineReset() {
  return {RegisterWritePacket(0x0D, 0x00), RegisterWritePacket(0x0E, 0x20), RegisterWritePacket(0x0E, 0x00)};
}
// The fixed registers every download of the family begins with.
inline std::vector<Bytes> FixedPrefix() {
  return {RegisterWritePacket(0x17, 0x00), RegisterWritePacket(0x3B, 0xFF), RegisterWritePacket(0x05, 0x00),
          RegisterWritePacket(0x01, 0x95)};
}

inline std::vector<Bytes> Concat(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The ISO 14230 console's download with its defaults, in order.
inline std::vector<Bytes> Iso14230DefaultDownloadPackets() {
  constexpr auto R = RegisterWritePacket;
  constexpr auto T = BlockWritePacket;
  return Concat({
      FixedPrefix(),
      {R(0x42, 5), R(0x44, 55), R(0x45, 10), R(0x46, 20), R(0x48, 2)},
      {R(0x39, 0x00)},
      {R(0x3C, 0x00)},
      {R(0x2D, 0x00), R(0x2E, 0x08), R(0x2F, 0x00), R(0x30, 0xFF)},
      {R(0x32, 25), R(0x33, 25), R(0x34, 0x33)},
      {R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00)},
      {T(0x2A, {0xEF, 0x00})},
      {T(0x2B, {0xFB, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00})},
      {T(0x2C, {0x02, 0x19, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {T(0x2D, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
  });
}

// The KW1281 console's download with its defaults but the baud divisor, whose block is given:
// register 3C before the frame times, no ISO 14230 blocks.
inline std::vector<Bytes> Kw1281DownloadPackets(const std::vector<uint8_t>& baudDivisorBlock) {
  constexpr auto R = RegisterWritePacket;
  constexpr auto T = BlockWritePacket;
  return Concat({
      FixedPrefix(),
      {R(0x3C, 0x00)},
      {R(0x42, 5), R(0x44, 55), R(0x45, 20), R(0x46, 20), R(0x48, 2)},
      {R(0x39, 0x00)},
      {R(0x2D, 0x00), R(0x2E, 0xE1), R(0x2F, 0x80), R(0x30, 0xFF)},
      {R(0x32, 25), R(0x33, 25), R(0x34, 0x15)},
      {R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00)},
      {T(0x2A, baudDivisorBlock)},
      {T(0x2B, {0xB3, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00})},
  });
}

}  // namespace vq::test
