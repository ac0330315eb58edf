// Loading the board's USB library at run time: a missing file, a file that lacks an entry point,
// and the drop-in emulated library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "device/usb_link.h"

namespace vq {
namespace {

// True only when each of the seven global entry-point pointers is non-null, which is what a
// successful load must leave behind.
bool AllEntryPointsSet() {
  return g_MPUSBGetDLLVersion && g_MPUSBGetDeviceCount && g_MPUSBOpen && g_MPUSBWrite && g_MPUSBRead &&
         g_MPUSBReadInt && g_MPUSBClose;
}

// The converse: every pointer is null. A failed load or a free must reach this state, so that no
// pointer into an unmapped library survives.
bool NoEntryPointSet() {
  return !g_MPUSBGetDLLVersion && !g_MPUSBGetDeviceCount && !g_MPUSBOpen && !g_MPUSBWrite && !g_MPUSBRead &&
         !g_MPUSBReadInt && !g_MPUSBClose;
}

// True while the file is mapped into the process.
bool Loaded(const char* path) {
  // RTLD_NOLOAD returns a handle only if the file is already mapped, and never maps it. The handle
  // it returns still counts as a reference, so it is closed at once to leave the count as it was.
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

// TearDown closes the device before freeing the library because closing calls through the
// library's entry points.
class UsbLoaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseUsbDevice();
    FreeUsbLibrary();
  }
  // The loader reports failure only by printing, so stdout is captured around the call. The tests
  // read its result as 1 for success and 0 for failure.
  int LoadCapturing(const std::string& path, std::string& out) {
    testing::internal::CaptureStdout();
    int result = LoadUsbLibraryFrom(path);
    out = testing::internal::GetCapturedStdout();
    return result;
  }
};

TEST_F(UsbLoaderTest, MissingLibraryPrintsTheLoadError) {
  std::string out;
  EXPECT_EQ(LoadCapturing("/nonexistent/libmpusbapi.so", out), 0);
  EXPECT_EQ(out, "Error loading mpusbapi.dll\r\n");
  EXPECT_EQ(g_UsbLibrary, nullptr);
}

TEST_F(UsbLoaderTest, LibraryLackingAnEntryPointIsFreed) {
  std::string out;
  // The broken library exports every entry point but _MPUSBReadInt. The loader must report the
  // failed lookup, unbind all seven pointers and unmap the file.
  EXPECT_EQ(LoadCapturing(VQ_BROKEN_USB_LIBRARY, out), 0);
  EXPECT_EQ(out, "GetProcAddress Error\r\n");
  EXPECT_EQ(g_UsbLibrary, nullptr);
  EXPECT_TRUE(NoEntryPointSet());
  EXPECT_FALSE(Loaded(VQ_BROKEN_USB_LIBRARY));
}

TEST_F(UsbLoaderTest, EmulatedLibraryResolvesAllSevenAndAnswers) {
  std::string out;
  ASSERT_EQ(LoadCapturing(VQ_EMULATED_USB_LIBRARY, out), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(g_UsbLibrary, nullptr);
  ASSERT_TRUE(AllEntryPointsSet());
  EXPECT_NE(g_MPUSBGetDLLVersion(), 0u);

  // The library's own board: one, with the default identity.
  EXPECT_EQ(UsbGetDeviceCount(), 1u);
  // Device number 0 selects the first, and here the only, board.
  g_DeviceNumber = 0;
  ASSERT_EQ(OpenUsbDevice(), 1);
  g_CmdPacket[0] = CMD_GET_ID;
  ASSERT_EQ(WritePacket(1, g_CmdPacket), 1);
  EXPECT_EQ(ReadPacket(kIdentityTimeoutMs, kShortReplySize, g_ReplyPacket), 64);
  // With the default bus on it: a 5-baud initialisation gets the K-line ECU's report.
  const uint8_t init[] = {CMD_WRITE_DATA, kDataTargetFrameFifo, 0x02, 0x00, 0x00, 0x20};
  ASSERT_EQ(WritePacket(sizeof init, init), 1);
  const uint8_t poll[] = {CMD_POLL, 0x00, 0x04, 0x00};
  ASSERT_EQ(WritePacket(sizeof poll, poll), 1);
  ASSERT_GE(ReadPacket(kReplyTimeoutMs, sizeof g_ReplyPacket, g_ReplyPacket), 4);
  // Per the fuzz test's reply check, bit 0x10 of byte 1 flags a received frame, and the header
  // word in bytes 2 and 3 keeps its byte count in its low nine bits: 0x2007 gives 7 data bytes.
  EXPECT_EQ(g_ReplyPacket[1], 0x10);
  EXPECT_EQ(g_ReplyPacket[2] | (g_ReplyPacket[3] << 8), 0x2007);
  CloseUsbDevice();

  FreeUsbLibrary();
  EXPECT_EQ(g_UsbLibrary, nullptr);
  EXPECT_TRUE(NoEntryPointSet());
}

// A load that fails after a good one must also release the library that was already bound.
// Otherwise its pointers would stay set and the file would stay mapped.
TEST_F(UsbLoaderTest, AFailedLoadAfterAGoodOneLeavesNothingBound) {
  std::string out;
  ASSERT_EQ(LoadCapturing(VQ_EMULATED_USB_LIBRARY, out), 1);
  EXPECT_EQ(LoadCapturing(VQ_BROKEN_USB_LIBRARY, out), 0);
  EXPECT_EQ(g_UsbLibrary, nullptr);
  EXPECT_TRUE(NoEntryPointSet());
  EXPECT_FALSE(Loaded(VQ_EMULATED_USB_LIBRARY));
}

}  // namespace
}  // namespace vq
