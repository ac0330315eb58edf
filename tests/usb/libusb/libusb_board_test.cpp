// The real-board USB library without a board: identity and pipe-name parsing, the read sizing that
// keeps replies from overflowing, the board order that makes count and open agree, the handle
// table, and clean failures of every entry point on handles that are not open pipes.
#include "usb/libusb/libusb_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vq::usbhw {
namespace {

constexpr const char* kBoardVidPid = "vid_04d8&pid_000c";
constexpr const char* kEndpoint = "\\MCHP_EP1";

// ---- Identity string -------------------------------------------------------------------------

struct VidPidCase {
  const char* text;
  bool ok;
  uint16_t vid;
  uint16_t pid;
};

TEST(ParseVidPid, AcceptsExactlyTheIdentityFormat) {
  const VidPidCase cases[] = {
      {"vid_04d8&pid_000c", true, 0x04D8, 0x000C},
      {"VID_04D8&PID_000C", true, 0x04D8, 0x000C},  // upper case
      {"Vid_04D8&pId_000c", true, 0x04D8, 0x000C},  // mixed case
      // Well-formed identities of other devices parse to their own numbers, not the board's.
      {"vid_04d9&pid_000c", true, 0x04D9, 0x000C},
      {"vid_04d8&pid_000b", true, 0x04D8, 0x000B},
      {"vid_ffff&pid_0000", true, 0xFFFF, 0x0000},
      // Malformed.
      {"", false, 0, 0},
      {"vid_04d8", false, 0, 0},
      {"vid_04d8&", false, 0, 0},
      {"vid_04d8&pid_", false, 0, 0},
      {"vid_04d8&pid_00c", false, 0, 0},        // three digits
      {"vid_4d8&pid_000c", false, 0, 0},        // three digits
      {"vid_04d8&pid_000c0", false, 0, 0},      // five digits
      {"vid_004d8&pid_000c", false, 0, 0},      // five digits
      {"vid_04d8&pid_000c ", false, 0, 0},      // trailing blank
      {" vid_04d8&pid_000c", false, 0, 0},      // leading blank
      {"vid_04d8pid_000c", false, 0, 0},        // no separator
      {"vid_04d8_pid_000c", false, 0, 0},       // wrong separator
      {"pid_000c&vid_04d8", false, 0, 0},       // swapped
      {"vid_04g8&pid_000c", false, 0, 0},       // not hex
      {"vid_+4d8&pid_000c", false, 0, 0},       // sign
      {"vid_0x4d&pid_000c", false, 0, 0},       // prefix
      {"vid_04d8&pid_000c&mi_00", false, 0, 0},  // more after the identity
      {"vid 04d8&pid 000c", false, 0, 0},
  };
  for (const VidPidCase& c : cases) {
    SCOPED_TRACE(c.text);
    VidPid id{0x1111, 0x2222};
    EXPECT_EQ(ParseVidPid(c.text, &id), c.ok);
    if (c.ok) {
      EXPECT_EQ(id.vid, c.vid);
      EXPECT_EQ(id.pid, c.pid);
    } else {  // a failed parse leaves the output alone
      EXPECT_EQ(id.vid, 0x1111);
      EXPECT_EQ(id.pid, 0x2222);
    }
  }
  VidPid id;
  EXPECT_FALSE(ParseVidPid(nullptr, &id));
}

// ---- Pipe names -------------------------------------------------------------------------------

struct EndpointCase {
  const char* name;
  uint32_t direction;
  bool ok;
  uint8_t address;
};

TEST(ParseEndpointName, MapsPipeAndDirectionToEndpointAddress) {
  const EndpointCase cases[] = {
      {"\\MCHP_EP1", MPUSB_DIRECTION_WRITE, true, 0x01},
      {"\\MCHP_EP1", MPUSB_DIRECTION_READ, true, 0x81},
      {"\\mchp_ep1", MPUSB_DIRECTION_READ, true, 0x81},
      {"\\MCHP_EP2", MPUSB_DIRECTION_WRITE, true, 0x02},
      {"\\MCHP_EP15", MPUSB_DIRECTION_READ, true, 0x8F},
      {"\\MCHP_EP1", 2, false, 0},  // no such direction
      {"\\MCHP_EP1", 0xFFFFFFFFu, false, 0},
      {"\\MCHP_EP0", MPUSB_DIRECTION_WRITE, false, 0},  // the control pipe
      {"\\MCHP_EP16", MPUSB_DIRECTION_WRITE, false, 0},
      {"\\MCHP_EP01", MPUSB_DIRECTION_WRITE, false, 0},
      {"\\MCHP_EP100", MPUSB_DIRECTION_WRITE, false, 0},
      {"\\MCHP_EP", MPUSB_DIRECTION_WRITE, false, 0},
      {"\\MCHP_EP1x", MPUSB_DIRECTION_WRITE, false, 0},
      {"MCHP_EP1", MPUSB_DIRECTION_WRITE, false, 0},  // no backslash
      {"\\\\MCHP_EP1", MPUSB_DIRECTION_WRITE, false, 0},
      {"", MPUSB_DIRECTION_WRITE, false, 0},
  };
  for (const EndpointCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " direction " + std::to_string(c.direction));
    uint8_t address = 0x55;
    EXPECT_EQ(ParseEndpointName(c.name, c.direction, &address), c.ok);
    EXPECT_EQ(address, c.ok ? c.address : 0x55);
  }
  uint8_t address = 0;
  EXPECT_FALSE(ParseEndpointName(nullptr, MPUSB_DIRECTION_READ, &address));
}

// ---- Read sizing ------------------------------------------------------------------------------

TEST(ReadRequestSize, RoundsUpToWholePacketsSoALongReplyCannotOverflow) {
  struct Case {
    size_t length, maxPacket, expected;
  };
  const Case cases[] = {
      {268, 64, 320},  // exchange reply
      {64, 64, 64},    // identity and register replies
      {65, 64, 128}, {1, 64, 64}, {0, 64, 64}, {268, 512, 512}, {1024, 512, 1024}, {7, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " / " + std::to_string(c.maxPacket));
    const size_t size = ReadRequestSize(c.length, c.maxPacket);
    EXPECT_EQ(size, c.expected);
    EXPECT_GE(size, c.length);
    EXPECT_EQ(size % c.maxPacket, 0u);
  }
}

// ---- Board order ------------------------------------------------------------------------------

TEST(BoardLocation, OrdersByBusThenPortPath) {
  const std::vector<BoardLocation> expected = {
      {1, {}, 9},      // no port path known: first on its bus
      {1, {1}, 5},
      {1, {1, 3}, 7},  // behind a hub on port 1
      {1, {1, 4}, 2},
      {1, {2}, 4},
      {2, {1}, 3},
      {3, {1}, 1},
  };
  std::vector<BoardLocation> shuffled = {expected[4], expected[6], expected[0], expected[2],
                                         expected[5], expected[1], expected[3]};
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_TRUE(shuffled == expected);
  EXPECT_TRUE((BoardLocation{1, {1, 3}, 7} == BoardLocation{1, {1, 3}, 7}));
  EXPECT_FALSE((BoardLocation{1, {1, 3}, 7} == BoardLocation{1, {1, 3}, 8}));  // replugged
}

// ---- Handle table -----------------------------------------------------------------------------

TEST(HandleTable, ClosedAndForeignHandlesNeverFindAnItem) {
  HandleTable<int> table;
  EXPECT_EQ(table.Find(nullptr), nullptr);
  EXPECT_EQ(table.Find(MPUSB_INVALID_HANDLE), nullptr);

  void* a = table.Add(std::make_shared<int>(1));
  void* b = table.Add(std::make_shared<int>(2));
  for (void* h : {a, b}) {
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, MPUSB_INVALID_HANDLE);
  }
  EXPECT_NE(a, b);
  ASSERT_NE(table.Find(a), nullptr);
  EXPECT_EQ(*table.Find(a), 1);
  int local = 0;
  EXPECT_EQ(table.Find(&local), nullptr);

  std::shared_ptr<int> removed = table.Remove(a);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(*removed, 1);
  EXPECT_EQ(table.Find(a), nullptr);    // closed
  EXPECT_EQ(table.Remove(a), nullptr);  // closed twice
  ASSERT_NE(table.Find(b), nullptr);    // the other one stays open
  EXPECT_EQ(*table.Find(b), 2);

  // A handle is never handed out again, so a stale copy cannot reach a later item.
  for (int i = 0; i < 100; ++i) {
    void* h = table.Add(std::make_shared<int>(100 + i));
    EXPECT_NE(h, a);
    table.Remove(h);
  }
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_EQ(table.Size(), 1u);
}

// ---- Entry points without a board ------------------------------------------------------------

TEST(LibusbEntryPoints, OpenFailsForEveryBoardThatIsNotThere) {
  // Whatever is plugged into this machine, there is no board past the last one counted.
  const uint32_t boards = GetDeviceCount(kBoardVidPid);
  EXPECT_EQ(Open(boards, kBoardVidPid, kEndpoint, MPUSB_DIRECTION_WRITE, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(Open(boards, kBoardVidPid, kEndpoint, MPUSB_DIRECTION_READ, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(Open(boards + 1000, kBoardVidPid, kEndpoint, MPUSB_DIRECTION_READ, 0),
            MPUSB_INVALID_HANDLE);
  EXPECT_EQ(Open(0xFFFFFFFFu, kBoardVidPid, kEndpoint, MPUSB_DIRECTION_READ, 0),
            MPUSB_INVALID_HANDLE);

  // Vendor 0 is reserved: no device has it.
  EXPECT_EQ(GetDeviceCount("vid_0000&pid_0000"), 0u);
  EXPECT_EQ(Open(0, "vid_0000&pid_0000", kEndpoint, MPUSB_DIRECTION_READ, 0), MPUSB_INVALID_HANDLE);

  // Bad arguments fail before any board is looked at.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "vid_04d8", "VID_04D8&PID_000C "}) {
    SCOPED_TRACE(bad == nullptr ? "null" : bad);
    EXPECT_EQ(GetDeviceCount(bad), 0u);
    EXPECT_EQ(Open(0, bad, kEndpoint, MPUSB_DIRECTION_READ, 0), MPUSB_INVALID_HANDLE);
  }
  EXPECT_EQ(Open(0, kBoardVidPid, nullptr, MPUSB_DIRECTION_READ, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(Open(0, kBoardVidPid, "\\MCHP_EP0", MPUSB_DIRECTION_READ, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(Open(0, kBoardVidPid, kEndpoint, 2, 0), MPUSB_INVALID_HANDLE);
}

uint8_t g_foreignObject[64];

struct NotOpenHandle {
  const char* name;
  void* handle;
};
void PrintTo(const NotOpenHandle& h, std::ostream* os) { *os << h.name; }

class InvalidHandleTest : public ::testing::TestWithParam<NotOpenHandle> {};

// Every call on a handle that is no open pipe of ours fails, reports 0 bytes and leaves the
// caller's buffer alone.
TEST_P(InvalidHandleTest, EveryCallFailsCleanly) {
  void* handle = GetParam().handle;
  std::array<uint8_t, 268> buffer;
  buffer.fill(0xA5);
  uint32_t count = 0xDEADBEEF;

  EXPECT_EQ(Write(handle, buffer.data(), 4, &count, 500), 0u);
  EXPECT_EQ(count, 0u);
  count = 0xDEADBEEF;
  EXPECT_EQ(Write(handle, buffer.data(), 0, &count, 500), 0u);
  EXPECT_EQ(count, 0u);
  count = 0xDEADBEEF;
  EXPECT_EQ(Read(handle, buffer.data(), 268, &count, 1500), 0u);
  EXPECT_EQ(count, 0u);
  count = 0xDEADBEEF;
  EXPECT_EQ(ReadInt(handle, buffer.data(), 64, &count, 100), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Read(handle, nullptr, 64, nullptr, 100), 0u);
  EXPECT_EQ(Write(handle, nullptr, 64, nullptr, 100), 0u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }));

  EXPECT_EQ(Close(handle), 0u);
  EXPECT_EQ(Close(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    NotOpenPipes, InvalidHandleTest,
    ::testing::Values(NotOpenHandle{"Null", nullptr},
                      NotOpenHandle{"FailedOpen", MPUSB_INVALID_HANDLE},
                      NotOpenHandle{"ForeignPointer", g_foreignObject},
                      // The number our first open would get.
                      NotOpenHandle{"NeverOpened", reinterpret_cast<void*>(uintptr_t{0x4D500001u})},
                      NotOpenHandle{"SmallInteger", reinterpret_cast<void*>(uintptr_t{1})}),
    [](const ::testing::TestParamInfo<NotOpenHandle>& info) { return std::string(info.param.name); });

TEST(LibusbEntryPoints, EntryPointTableCarriesOurVersion) {
  const MpusbEntryPoints entry = EntryPoints();
  ASSERT_NE(entry.getDllVersion, nullptr);
  EXPECT_EQ(entry.getDllVersion(), kLibusbDllVersion);
  EXPECT_EQ(entry.open(0, "vid_0000&pid_0000", kEndpoint, MPUSB_DIRECTION_WRITE, 0),
            MPUSB_INVALID_HANDLE);
  EXPECT_EQ(entry.close(nullptr), 0u);
}

// Many threads starting the library and calling every entry point at once (the sanitizer builds
// check the lazy start and the table's locking).
TEST(LibusbEntryPoints, ConcurrentCallsAreSafe) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      uint8_t buffer[64] = {};
      for (int i = 0; i < 20; ++i) {
        const uint32_t boards = GetDeviceCount(kBoardVidPid);
        void* h = Open(boards, kBoardVidPid, kEndpoint, static_cast<uint32_t>((t + i) % 2), 0);
        EXPECT_EQ(h, MPUSB_INVALID_HANDLE);
        uint32_t n = 1;
        EXPECT_EQ(Write(h, buffer, sizeof buffer, &n, 10), 0u);
        EXPECT_EQ(Read(h, buffer, sizeof buffer, &n, 10), 0u);
        EXPECT_EQ(Close(h), 0u);
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

}  // namespace
}  // namespace vq::usbhw
