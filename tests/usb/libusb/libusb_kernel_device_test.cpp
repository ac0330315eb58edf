// The real-board library against boards in an emulated kernel: libusb enumerates them through
// sysfs and udev, opens /dev/bus/usb nodes and moves the bytes with usbdevfs URBs, all answered by
// the emulated devices of usb_testbed.h. Covers the seven entry points from counting and ordering
// boards to unplug and re-plug. Runs under umockdev-wrapper (ctest does that); skipped otherwise.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tests/usb/libusb/usb_testbed.h"
#include "usb/libusb/libusb_board.h"

namespace vq::usbhw {
namespace {

using test::EmulatedUsbDevice;
using test::UsbDeviceConfig;
using test::UsbTestbed;
using Bytes = std::vector<uint8_t>;

constexpr const char* kBoard = "vid_04d8&pid_000c";
constexpr const char* kEndpoint = "\\MCHP_EP1";

// A board's answers: [0x00] gets the 64-byte identity reply (chip ID in byte 4, version in byte
// 5); [0x50, reg, 4, 0] gets a 64-byte reply with `reg` + 0x40 in byte 2; the rest no answer.
EmulatedUsbDevice::Responder BoardResponder(uint8_t chipId, uint8_t version = 0x01) {
  return [chipId, version](const Bytes& out) {
    std::vector<Bytes> replies;
    if (out.size() == 1 && out[0] == 0x00) {
      Bytes reply(64, 0);
      reply[4] = chipId;
      reply[5] = version;
      replies.push_back(reply);
    } else if (out.size() == 4 && out[0] == 0x50) {
      Bytes reply(64, 0);
      reply[2] = static_cast<uint8_t>(out[1] + 0x40);
      replies.push_back(reply);
    }
    return replies;
  };
}

struct Pipes {
  void* write = MPUSB_INVALID_HANDLE;
  void* read = MPUSB_INVALID_HANDLE;
};

class KernelDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    bed_ = UsbTestbed::Get(&why);
    if (bed_ == nullptr) GTEST_SKIP() << why;
  }

  void TearDown() override {
    for (void* handle : opened_) Close(handle);
    if (bed_ != nullptr) bed_->UnplugAll();
  }

  std::shared_ptr<EmulatedUsbDevice> PlugBoard(int bus, int port, uint8_t chipId,
                                               UsbDeviceConfig config = {}) {
    auto device = bed_->Plug(bus, port, config);
    device->SetResponder(BoardResponder(chipId));
    return device;
  }

  void* OpenPipe(uint32_t instance, uint32_t direction) {
    void* handle = Open(instance, kBoard, kEndpoint, direction, 0);
    if (handle != MPUSB_INVALID_HANDLE) opened_.push_back(handle);
    return handle;
  }

  Pipes OpenBoth(uint32_t instance) {
    return Pipes{OpenPipe(instance, MPUSB_DIRECTION_WRITE), OpenPipe(instance, MPUSB_DIRECTION_READ)};
  }

  // The identity exchange on open pipes: the chip ID the board answered, or -1. (Reads that expect
// an answer get a generous time-out: they return as soon as it is there.)
  static int ChipIdThrough(const Pipes& pipes) {
    const uint8_t request = 0x00;
    uint32_t sent = 0;
    if (Write(pipes.write, &request, 1, &sent, 500) == 0 || sent != 1) return -1;
    std::array<uint8_t, 64> reply{};
    uint32_t received = 0;
    if (Read(pipes.read, reply.data(), 64, &received, 1000) == 0 || received != 64) return -1;
    return reply[4];
  }

  UsbTestbed* bed_ = nullptr;
  std::vector<void*> opened_;
};

// ---- Count and order -------------------------------------------------------------------------

TEST_F(KernelDeviceTest, CountsBoardsOnlyAndNumbersThemInBusAndPortOrder) {
  EXPECT_EQ(GetDeviceCount(kBoard), 0u);

  // Plugged so that neither plug order, nor its reverse, nor address order (device numbers go
  // by plug time: 1-4 gets a lower one than 1-2) is bus/port order.
  PlugBoard(1, 4, 0xB1);
  UsbDeviceConfig mouse;
  mouse.vid = 0x046D;
  mouse.pid = 0xC52B;
  bed_->Plug(1, 1, mouse);
  PlugBoard(1, 2, 0xC1);
  PlugBoard(2, 1, 0xA1);

  EXPECT_EQ(GetDeviceCount(kBoard), 3u);
  EXPECT_EQ(GetDeviceCount("VID_04D8&PID_000C"), 3u);
  EXPECT_EQ(GetDeviceCount("vid_046d&pid_c52b"), 1u);
  EXPECT_EQ(GetDeviceCount("vid_04d8&pid_000d"), 0u);

  const int expected[] = {0xC1, 0xB1, 0xA1};  // 1-2, 1-4, 2-1
  for (uint32_t instance = 0; instance < 3; ++instance) {
    const Pipes pipes = OpenBoth(instance);
    ASSERT_NE(pipes.write, MPUSB_INVALID_HANDLE) << instance;
    ASSERT_NE(pipes.read, MPUSB_INVALID_HANDLE) << instance;
    EXPECT_EQ(ChipIdThrough(pipes), expected[instance]) << "instance " << instance;
  }
  EXPECT_EQ(OpenPipe(3, MPUSB_DIRECTION_WRITE), MPUSB_INVALID_HANDLE);
}

// ---- Open, claim, kernel driver --------------------------------------------------------------

TEST_F(KernelDeviceTest, BothPipesShareOneOpenAndClaimUntilTheLastCloses) {
  auto device = PlugBoard(1, 2, 0x26);
  const Pipes pipes = OpenBoth(0);
  ASSERT_NE(pipes.write, MPUSB_INVALID_HANDLE);
  ASSERT_NE(pipes.read, MPUSB_INVALID_HANDLE);
  EXPECT_NE(pipes.write, pipes.read);
  EXPECT_TRUE(device->Claimed());
  EXPECT_EQ(device->OpenFiles(), 1);
  EXPECT_EQ(device->Claims(), 1);

  // A second open of the same board's write pipe: its own handle on the same claim.
  void* second = OpenPipe(0, MPUSB_DIRECTION_WRITE);
  ASSERT_NE(second, MPUSB_INVALID_HANDLE);
  EXPECT_NE(second, pipes.write);
  EXPECT_EQ(device->OpenFiles(), 1);
  EXPECT_EQ(device->Claims(), 1);
  EXPECT_EQ(ChipIdThrough(Pipes{second, pipes.read}), 0x26);
  EXPECT_EQ(ChipIdThrough(pipes), 0x26);

  // Each pipe only goes its own way.
  uint8_t byte = 0;
  uint32_t count = 7;
  EXPECT_EQ(Read(pipes.write, &byte, 1, &count, 10), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Write(pipes.read, &byte, 1, &count, 10), 0u);

  // The board stays claimed while any pipe is open, and is let go with the last.
  EXPECT_EQ(Close(pipes.write), 1u);
  EXPECT_EQ(Close(second), 1u);
  EXPECT_TRUE(device->Claimed());
  device->QueueIn(Bytes{1, 2, 3});
  uint8_t in[64];
  EXPECT_EQ(Read(pipes.read, in, 64, &count, 1000), 1u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Close(pipes.read), 1u);
  EXPECT_FALSE(device->Claimed());
  EXPECT_TRUE(device->WaitForOpenFiles(0, 2000)) << device->OpenFiles() << " files still open";

  // Closed handles are refused; the board opens again.
  EXPECT_EQ(Close(pipes.read), 0u);
  EXPECT_EQ(Write(pipes.write, &byte, 1, &count, 10), 0u);
  EXPECT_EQ(ChipIdThrough(OpenBoth(0)), 0x26);
  EXPECT_EQ(device->Claims(), 2);
}

TEST_F(KernelDeviceTest, AKernelDriverOnTheInterfaceStepsAsideAndComesBack) {
  // Current kernels detach and claim in one call; older ones by GETDRIVER and DISCONNECT.
  for (const bool disconnectClaim : {true, false}) {
    SCOPED_TRACE(disconnectClaim ? "disconnect-and-claim" : "detach, then claim");
    UsbDeviceConfig config;
    config.kernelDriver = "usbhid";
    config.disconnectClaim = disconnectClaim;
    auto device = PlugBoard(1, 3, 0x26, config);
    ASSERT_EQ(device->KernelDriver(), "usbhid");

    const Pipes pipes = OpenBoth(0);
    ASSERT_NE(pipes.write, MPUSB_INVALID_HANDLE);
    ASSERT_NE(pipes.read, MPUSB_INVALID_HANDLE);
    EXPECT_EQ(device->KernelDriver(), "");
    EXPECT_TRUE(device->Claimed());
    EXPECT_EQ(ChipIdThrough(pipes), 0x26);

    EXPECT_EQ(Close(pipes.write), 1u);
    EXPECT_EQ(Close(pipes.read), 1u);
    opened_.clear();
    EXPECT_EQ(device->KernelDriver(), "usbhid");
    bed_->UnplugAll();
  }
}

// ---- Transfers -------------------------------------------------------------------------------

TEST_F(KernelDeviceTest, IdentityAndRegisterExchangesMoveTheExactBytes) {
  auto device = bed_->Plug(1, 2);
  Bytes identity(64);
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(0xC0 ^ i);
  device->SetResponder([&identity](const Bytes& out) {
    if (out == Bytes{0x00}) return std::vector<Bytes>{identity};
    if (out == Bytes{0x50, 0x31, 0x04, 0x00}) {
      Bytes reply(64, 0);
      reply[2] = 0x80;
      return std::vector<Bytes>{reply};
    }
    return std::vector<Bytes>{};
  });
  const Pipes pipes = OpenBoth(0);

  const uint8_t request[] = {0x00};
  uint32_t sent = 0;
  ASSERT_EQ(Write(pipes.write, request, 1, &sent, 500), 1u);
  EXPECT_EQ(sent, 1u);
  std::array<uint8_t, 64> reply{};
  uint32_t received = 0;
  ASSERT_EQ(Read(pipes.read, reply.data(), 64, &received, 1000), 1u);
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(Bytes(reply.begin(), reply.end()), identity);

  const uint8_t readRegister[] = {0x50, 0x31, 0x04, 0x00};
  ASSERT_EQ(Write(pipes.write, readRegister, 4, &sent, 500), 1u);
  EXPECT_EQ(sent, 4u);
  reply.fill(0);
  ASSERT_EQ(ReadInt(pipes.read, reply.data(), 64, &received, 1500), 1u);
  EXPECT_EQ(received, 64u);
  EXPECT_EQ(reply[2], 0x80);

  EXPECT_EQ(device->OutTransfers(), (std::vector<Bytes>{{0x00}, {0x50, 0x31, 0x04, 0x00}}));
}

struct ReadCase {
  uint32_t length;      // the caller's buffer
  size_t message;       // what the board sends
  int request;          // the URB the library must submit: whole 64-byte packets
  uint32_t received;    // what the caller gets
};

TEST_F(KernelDeviceTest, ReadsAskForWholePacketsAndCopyOnlyWhatFits) {
  auto device = bed_->Plug(1, 2);
  const Pipes pipes = OpenBoth(0);
  const ReadCase cases[] = {
      {64, 64, 64, 64},     // an identity reply
      {268, 268, 320, 268}, // an exchange reply: four full packets and a short one
      {64, 10, 64, 10},     // a short reply
      {268, 4, 320, 4},     // a short exchange reply
      {10, 64, 64, 10},     // a reply longer than the buffer: no babble, cut to the buffer
      {65, 128, 128, 65},
      {1, 1, 64, 1},
      {128, 0, 128, 0},     // a zero-length packet
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", message " + std::to_string(c.message));
    Bytes message(c.message);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
    device->QueueIn(message);
    std::vector<uint8_t> buffer(c.length + 16, 0xEE);
    uint32_t received = 12345;
    const size_t requestsBefore = device->InRequestLengths().size();
    const uint32_t ok = Read(pipes.read, buffer.data(), c.length, &received, 1000);
    EXPECT_EQ(ok, 1u);
    EXPECT_EQ(received, c.received);
    const std::vector<int> requests = device->InRequestLengths();
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_EQ(requests.back(), c.request);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.received, message.begin()));
    // Nothing written past what was received.
    for (size_t i = c.received; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  }
}

TEST_F(KernelDeviceTest, ReadAndWriteTimeOutsFailCleanlyAndLeaveTheBusInStep) {
  auto device = PlugBoard(1, 2, 0x26);
  const Pipes pipes = OpenBoth(0);

  // Nothing to read: the read fails with nothing received and its URB is taken back.
  std::array<uint8_t, 64> reply{};
  uint32_t received = 99;
  EXPECT_EQ(Read(pipes.read, reply.data(), 64, &received, 30), 0u);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(device->PendingUrbs(), 0u);

  // The device NAKs the write: it fails, nothing reaches the device, the URB is taken back.
  device->HoldOut(true);
  const uint8_t request = 0x00;
  uint32_t sent = 99;
  EXPECT_EQ(Write(pipes.write, &request, 1, &sent, 30), 0u);
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(device->PendingUrbs(), 0u);
  EXPECT_TRUE(device->OutTransfers().empty());
  EXPECT_EQ(Read(pipes.read, reply.data(), 64, &received, 30), 0u);

  // Afterwards the next exchange gets its own answer, not a stale one.
  device->HoldOut(false);
  EXPECT_EQ(ChipIdThrough(pipes), 0x26);
  EXPECT_EQ(Read(pipes.read, reply.data(), 64, &received, 30), 0u);
}

// ---- Unplug and re-plug ----------------------------------------------------------------------

TEST_F(KernelDeviceTest, UnplugBetweenCallsFailsEveryCallAndKeepsTheHandleTableSound) {
  auto device = PlugBoard(1, 2, 0x26);
  const Pipes pipes = OpenBoth(0);
  ASSERT_EQ(ChipIdThrough(pipes), 0x26);

  bed_->Unplug(device);
  EXPECT_EQ(GetDeviceCount(kBoard), 0u);
  const uint8_t request = 0x00;
  uint32_t count = 99;
  EXPECT_EQ(Write(pipes.write, &request, 1, &count, 500), 0u);
  EXPECT_EQ(count, 0u);
  std::array<uint8_t, 64> reply{};
  count = 99;
  EXPECT_EQ(Read(pipes.read, reply.data(), 64, &count, 100), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OpenPipe(0, MPUSB_DIRECTION_WRITE), MPUSB_INVALID_HANDLE);

  // The stale handles close once; after that they are unknown.
  EXPECT_EQ(Close(pipes.write), 1u);
  EXPECT_EQ(Close(pipes.read), 1u);
  EXPECT_EQ(Close(pipes.write), 0u);
  EXPECT_EQ(Read(pipes.read, reply.data(), 64, &count, 100), 0u);
  opened_.clear();
}

TEST_F(KernelDeviceTest, UnplugDuringAReadEndsTheReadAtOnce) {
  auto device = PlugBoard(1, 2, 0x26);
  const Pipes pipes = OpenBoth(0);

  // A read with a long time-out is waiting on the bus when the board goes.
  auto read = std::async(std::launch::async, [&] {
    std::array<uint8_t, 268> reply{};
    uint32_t received = 99;
    const uint32_t ok = Read(pipes.read, reply.data(), 268, &received, 10000);
    return std::make_pair(ok, received);
  });
  ASSERT_TRUE(device->WaitForPendingIn(2000));
  bed_->Unplug(device);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the read still waits after the unplug";
  const auto [ok, received] = read.get();
  EXPECT_EQ(ok, 0u);
  EXPECT_EQ(received, 0u);

  const uint8_t request = 0x00;
  uint32_t sent = 99;
  EXPECT_EQ(Write(pipes.write, &request, 1, &sent, 500), 0u);
  EXPECT_EQ(Close(pipes.write), 1u);
  EXPECT_EQ(Close(pipes.read), 1u);
  opened_.clear();
}

TEST_F(KernelDeviceTest, ReplugIsCountedAgainAndOpensAnew) {
  auto device = PlugBoard(1, 2, 0x26);
  const Pipes old = OpenBoth(0);
  ASSERT_EQ(ChipIdThrough(old), 0x26);
  bed_->Unplug(device);
  ASSERT_EQ(GetDeviceCount(kBoard), 0u);

  // Back in the same port (with a new device number, as the kernel gives it) while the old
  // handles are still open: the new board opens on its own claim, the old handles stay dead.
  auto again = PlugBoard(1, 2, 0x27);
  EXPECT_EQ(GetDeviceCount(kBoard), 1u);
  const Pipes pipes = OpenBoth(0);
  ASSERT_NE(pipes.write, MPUSB_INVALID_HANDLE);
  ASSERT_NE(pipes.read, MPUSB_INVALID_HANDLE);
  EXPECT_TRUE(again->Claimed());
  EXPECT_EQ(ChipIdThrough(pipes), 0x27);
  EXPECT_EQ(ChipIdThrough(old), -1);
  EXPECT_EQ(Close(old.write), 1u);
  EXPECT_EQ(Close(old.read), 1u);
  EXPECT_EQ(ChipIdThrough(pipes), 0x27);
}

}  // namespace
}  // namespace vq::usbhw
