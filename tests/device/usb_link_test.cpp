// The device helpers against the emulated board: the exact bytes of every command packet, the
// read and register-read failure paths, the resets with the board gone, and opening the pipes.
#include "device/usb_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "device/frame_layouts.h"
#include "platform/message_box.h"
#include "usb/emulated/emulated_board.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;
using emu::Board;
using emu::FaultKind;

class UsbLinkTest : public ::testing::Test {
 protected:
  // Zero latency and a 1 ms fault time-out keep the failure cases fast. The emulated entry points
  // are bound directly, so no library file is loaded.
  void SetUp() override {
    emu::ResetBoards();
    emu::SetLatencyMs(0);
    emu::SetFaultTimeoutMs(1);
    BindUsbEntryPoints(emu::EntryPoints());
    g_DeviceNumber = 0;
    ASSERT_EQ(OpenUsbDevice(), 1);
    FillBuffers();
  }
  // Bytes a command does not set go out as the buffer holds them: make them recognisable.
  static void FillBuffers() {
    // After this fill, any 0xCC in a written packet is a byte the command left untouched.
    std::memset(g_CmdPacket, 0xCC, kPacketSize);
    std::memset(g_RegCmdPacket, 0xCC, kPacketSize);
    std::memset(g_TxFramePacket, 0xCC, kPacketSize);
  }
  void TearDown() override {
    // The device is closed before the boards are reset, so no handle outlives the test.
    CloseUsbDevice();
    emu::ResetBoards();
  }
};

// A command helper and the packets it must write, in order; the helper's result is 1 on success.
struct PacketCase {
  const char* name;
  std::function<int()> send;
  std::vector<Bytes> packets;
};

// Multi-byte lengths are little-endian: the block packet is opcode 0x54, register 0x2A, length
// 0x0002, then the two data bytes. The UART frame is sent as its length field (0x0007) plus 4
// header bytes, 11 bytes in all.
TEST_F(UsbLinkTest, CommandPacketsHaveTheirExactBytes) {
  const uint8_t brg[] = {0xEF, 0x00};
  const uint8_t table[] = {0x11, 0x22, 0x33};
  const PacketCase cases[] = {
      {"block 0x2A", [&] { return WriteRegisterBlock(0x2A, 2, brg); }, {{0x54, 0x2A, 0x02, 0x00, 0xEF, 0x00}}},
      {"register write keeps byte 3", [] { return WriteRegister(0x31, 0x80); }, {{0x52, 0x31, 0x80, 0xCC}}},
      {"data write", [&] { return WriteFrameData(0x2F, 3, table); }, {{0x57, 0x2F, 0x03, 0x00, 0x11, 0x22, 0x33}}},
      {"table byte", [] { return WriteHdFilterEntry(0x05, 0x77); }, {{0x55, 0x02, 0x05, 0x77}}},
      {"V keeps byte 3", [] { return SendVCommand(0x12); }, {{0x56, 0x12, 0x00, 0xCC}}},
      {"start", [] { return SendStartCommand(0x81, kEngineUart); }, {{0xB1, 0x81, 0x02, 0x00}}},
      {"poll clears bit 7 of byte 1",
       [] {
         g_CmdPacket[1] = 0xFF;
         return SendPollCommand();
       },
       {{0xA0, 0x7F, 0x04, 0x00}}},
      {"stop keeps bytes 1 and 3",
       [] {
         g_CmdPacket[1] = 0x81;
         g_CmdPacket[3] = 0x5A;
         return SendStopCommand();
       },
       {{0xB2, 0x81, 0x07, 0x5A}}},
      {"protocol reset",
       [] { return ResetProtocolEngine(); },
       {{0x52, 0x0D, 0x00, 0xCC}, {0x52, 0x0E, 0x20, 0xCC}, {0x52, 0x0E, 0x00, 0xCC}}},
      {"J1850 reset", [] { return ResetJ1850Engine(); }, {{0x52, 0x0D, 0x00, 0xCC}, {0x52, 0x0E, 0x10, 0xCC}}},
      {"UART-engine frame as a worker sends it",
       [] {
         const uint8_t packet[] = {0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0xC1, 0x33, 0xF1, 0x81, 0x66};
         std::memcpy(g_TxFramePacket, packet, sizeof packet);
         return WritePacket(ReadLe16(g_TxFramePacket + 2) + 4u, g_TxFramePacket);
       },
       {{0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0xC1, 0x33, 0xF1, 0x81, 0x66}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board().ClearLog();
    FillBuffers();
    EXPECT_EQ(c.send(), 1);
    EXPECT_EQ(Board().WrittenPackets(), c.packets);
  }
  // After the loop the board holds the block last written to 0x2A, and its newest FIFO frame
  // carries header 0x0005, taken from bytes 4 and 5 of the UART frame.
  EXPECT_EQ(Board().Block(0x2A), (Bytes{0xEF, 0x00}));
  EXPECT_EQ(Board().FifoFrames().back().header, 0x0005);
}

// Each operation builds its packet in its own buffer and leaves the other two alone: the worker
// owns g_CmdPacket while it runs, the user interface g_TxFramePacket, downloads g_RegCmdPacket.
TEST_F(UsbLinkTest, EachOperationUsesItsOwnBuffer) {
  const uint8_t block[] = {0x01, 0x02};
  uint8_t value = 0;
  struct Case {
    const char* name;
    std::function<int()> send;
    const uint8_t* buffer;
  } cases[] = {
      {"WriteRegister", [] { return WriteRegister(0x17, 0x01); }, g_RegCmdPacket},
      {"WriteRegisterBlock", [&] { return WriteRegisterBlock(0x2A, 2, block); }, g_RegCmdPacket},
      {"WriteFrameData", [&] { return WriteFrameData(0x2F, 2, block); }, g_RegCmdPacket},
      {"WriteHdFilterEntry", [] { return WriteHdFilterEntry(0x01, 0x02); }, g_RegCmdPacket},
      {"SendVCommand", [] { return SendVCommand(0x03); }, g_RegCmdPacket},
      {"ResetProtocolEngine", [] { return ResetProtocolEngine(); }, g_RegCmdPacket},
      {"ResetJ1850Engine", [] { return ResetJ1850Engine(); }, g_RegCmdPacket},
      {"ReadRegister", [&] { return ReadRegister(0x31, value); }, g_CmdPacket},
      {"SendStartCommand", [] { return SendStartCommand(0x81, kEngineUart); }, g_CmdPacket},
      {"SendPollCommand", [] { return SendPollCommand(); }, g_CmdPacket},
      {"SendStopCommand", [] { return SendStopCommand(); }, g_CmdPacket},
  };
  // Each helper is checked against all three shared buffers, with a different fill in each, so
  // that a write into the wrong buffer shows up.
  const uint8_t* const buffers[] = {g_CmdPacket, g_RegCmdPacket, g_TxFramePacket};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board().ClearLog();
    std::memset(g_CmdPacket, 0xC1, kPacketSize);
    std::memset(g_RegCmdPacket, 0xC2, kPacketSize);
    std::memset(g_TxFramePacket, 0xC3, kPacketSize);
    ASSERT_EQ(c.send(), 1);
    const Bytes last = Board().WrittenPackets().back();
    // Only the written length is compared, since a packet may be shorter than its buffer.
    EXPECT_EQ(last, Bytes(c.buffer, c.buffer + last.size())) << "written from its own buffer";
    for (const uint8_t* other : buffers) {
      if (other == c.buffer) continue;
      const uint8_t fill = other == g_CmdPacket ? 0xC1 : other == g_RegCmdPacket ? 0xC2 : 0xC3;
      EXPECT_EQ(Bytes(other, other + kPacketSize), Bytes(kPacketSize, fill)) << "another buffer changed";
    }
  }
}

// The filter entry leaves 0x77 in byte 3 of g_RegCmdPacket, and the register write that follows
// sends it unchanged. Likewise the stop packet keeps the 0x81 and 0x09 that the start command put
// in bytes 1 and 3.
TEST_F(UsbLinkTest, UnsetBytesKeepWhatThePreviousCommandLeft) {
  ASSERT_EQ(WriteHdFilterEntry(0x05, 0x77), 1);
  ASSERT_EQ(WriteRegister(0x31, 0x80), 1);
  ASSERT_EQ(SendStartCommand(0x81, kEngineUart, 0x09), 1);
  ASSERT_EQ(SendStopCommand(), 1);
  EXPECT_EQ(Board().WrittenPackets().at(1), (Bytes{0x52, 0x31, 0x80, 0x77}));
  EXPECT_EQ(Board().WrittenPackets().at(3), (Bytes{0xB2, 0x81, 0x07, 0x09}));
}

// 300 bytes are asked for, but the packet is capped at kPacketSize and its length field reads
// kPacketDataSize.
TEST_F(UsbLinkTest, DataWriteIsBoundedByTheBuffer) {
  std::vector<uint8_t> data(300, 0xAB);
  ASSERT_EQ(WriteFrameData(kDataTargetCanLongBuffer, 300, data.data()), 1);
  const Bytes packet = Board().WrittenPackets().at(0);
  ASSERT_EQ(packet.size(), kPacketSize);
  EXPECT_EQ(ReadLe16(packet.data() + 2), kPacketDataSize);
}

TEST_F(UsbLinkTest, PollWithBit7ClearWhateverTheBufferHeld) {
  // 0x80 must go out as 0x00 and 0x82 as 0x02: only bit 7 is cleared.
  for (uint8_t held : {0x00, 0x80, 0x82, 0x7F}) {
    Board().ClearLog();
    g_CmdPacket[1] = held;
    ASSERT_EQ(SendPollCommand(), 1);
    const Bytes packet = Board().WrittenPackets().at(0);
    EXPECT_EQ(packet, (Bytes{0xA0, static_cast<uint8_t>(held & 0x7F), 0x04, 0x00}));
  }
  // A poll reaches the board as a command but puts no image on the bus.
  EXPECT_TRUE(Board().TransmittedImages().empty());
}

// Reads return the received byte count, or -1 on a time-out, a failure or a closed device. A write
// on a closed device returns 0 instead.
TEST_F(UsbLinkTest, ReadPacketReturnsTheCountOrMinusOne) {
  ASSERT_EQ(SendPollCommand(), 1);
  EXPECT_EQ(ReadPacket(kReplyTimeoutMs, kPacketSize, g_ReplyPacket), 4);
  // A time-out is -1, not 0.
  EXPECT_EQ(ReadPacket(5, kPacketSize, g_ReplyPacket), -1);
  ASSERT_EQ(SendPollCommand(), 1);
  Board().FailRead(1, FaultKind::kTimeOut);
  EXPECT_EQ(ReadPacket(kReplyTimeoutMs, kPacketSize, g_ReplyPacket), -1);
  Board().FailRead(1, FaultKind::kFailAtOnce);
  EXPECT_EQ(ReadPacket(kReplyTimeoutMs, kPacketSize, g_ReplyPacket), -1);
  CloseUsbDevice();
  EXPECT_EQ(ReadPacket(5, kPacketSize, g_ReplyPacket), -1);
  EXPECT_EQ(WritePacket(4, g_CmdPacket), 0);
}

// The request is 0x50, the register, 0x04, 0x00, and the value comes from byte 2 of the reply. No
// message box appears on success.
TEST_F(UsbLinkTest, ReadRegisterReadsByteTwoOfTheReply) {
  ScopedMessageBoxRecorder boxes;
  Board().SetRegister(0x31, 0x80);
  uint8_t value = 0;
  ASSERT_EQ(ReadRegister(0x31, value), 1);
  EXPECT_EQ(value, 0x80);
  EXPECT_EQ(Board().WrittenPackets(), (std::vector<Bytes>{{0x50, 0x31, 0x04, 0x00}}));
  EXPECT_TRUE(boxes->Calls().empty());
}

// Every fault gives 0, leaves the caller's value as it was, and raises exactly one exclamation box
// naming the side that failed. An unplugged board already fails at the write.
TEST_F(UsbLinkTest, ReadRegisterFailureKeepsTheValueAndSaysWhichSideFailed) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* text;
  } cases[] = {
      {"write fails", [] { Board().FailWrite(1, FaultKind::kFailAtOnce); }, "Device Write Error!"},
      {"write times out", [] { Board().FailWrite(1, FaultKind::kTimeOut); }, "Device Write Error!"},
      {"read fails", [] { Board().FailRead(1, FaultKind::kFailAtOnce); }, "Device Read Error!"},
      {"read times out", [] { Board().FailRead(1, FaultKind::kTimeOut); }, "Device Read Error!"},
      {"board gone", [] { Board().Unplug(); }, "Device Write Error!"},
  };
  Board().SetRegister(0x31, 0x80);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMessageBoxRecorder boxes;
    c.fault();
    uint8_t value = 0x5A;
    EXPECT_EQ(ReadRegister(0x31, value), 0);
    EXPECT_EQ(value, 0x5A);
    const auto calls = boxes->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.text);
    EXPECT_EQ(calls[0].flags & kMbIconMask, kMbIconExclamation);
  }
}

// With the board gone, a plain register write returns 0, yet both reset helpers still return 1,
// and nothing is logged as written.
TEST_F(UsbLinkTest, ResetsReportSuccessWithTheBoardGone) {
  Board().Unplug();
  EXPECT_EQ(ResetProtocolEngine(), 1);
  EXPECT_EQ(ResetJ1850Engine(), 1);
  EXPECT_EQ(WriteRegister(0x0D, 0x00), 0);
  EXPECT_TRUE(Board().WrittenPackets().empty());
}

TEST_F(UsbLinkTest, OpenUsbDeviceOpensTheChosenBoardOrNeither) {
  CloseUsbDevice();
  EXPECT_EQ(g_UsbWritePipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(g_UsbReadPipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(emu::OpenHandleCount(), 0u);

  // The second board gets its own identity, which comes back in bytes 4 and 5 of the identity
  // reply. That shows device number 1 opened the second board and not the first.
  const size_t second = emu::AttachBoard();
  Board(second).SetIdentity(0x4A, 0x03);
  EXPECT_EQ(UsbGetDeviceCount(), 2u);
  g_DeviceNumber = 1;
  ASSERT_EQ(OpenUsbDevice(), 1);
  g_CmdPacket[0] = CMD_GET_ID;
  ASSERT_EQ(WritePacket(1, g_CmdPacket), 1);
  ASSERT_EQ(ReadPacket(kIdentityTimeoutMs, kShortReplySize, g_ReplyPacket), 64);
  EXPECT_EQ(g_ReplyPacket[4], 0x4A);
  EXPECT_EQ(g_ReplyPacket[5], 0x03);
  CloseUsbDevice();

  // An out-of-range board must fail with both pipes invalid and no emulated handle left open.
  g_DeviceNumber = 2;  // no such board
  EXPECT_EQ(OpenUsbDevice(), 0);
  EXPECT_EQ(g_UsbWritePipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(g_UsbReadPipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(emu::OpenHandleCount(), 0u);
}

// The emulated library with a read pipe that never opens.
void* OpenWithoutReadPipe(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction,
                          uint32_t reserved) {
  // Only the read direction fails; the write pipe still opens through the emulated library.
  if (direction == MPUSB_DIRECTION_READ) return MPUSB_INVALID_HANDLE;
  return emu::EntryPoints().open(instance, vidPid, endpoint, direction, reserved);
}

// The write pipe opens and the read pipe then fails, so the write pipe must be closed again rather
// than left as a leaked handle.
TEST_F(UsbLinkTest, OpenUsbDeviceClosesTheWritePipeWhenTheReadPipeFails) {
  CloseUsbDevice();
  UsbEntryPoints entry = emu::EntryPoints();
  entry.open = OpenWithoutReadPipe;
  BindUsbEntryPoints(entry);
  EXPECT_EQ(OpenUsbDevice(), 0);
  EXPECT_EQ(g_UsbWritePipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(g_UsbReadPipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(emu::OpenHandleCount(), 0u) << "the write pipe that did open is closed again";
  // The unmodified emulated entry points are bound again, so later calls through the open entry
  // point reach the emulated library.
  BindUsbEntryPoints(emu::EntryPoints());
}

}  // namespace
}  // namespace vq
