// The shipped libmpusbapi.so: the program's loader accepts it, it answers with no board attached,
// and it unloads and loads again cleanly (unloading shuts libusb down).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "device/usb_link.h"
#include "usb/libusb/libusb_board.h"

namespace vq {
namespace {

// Each of the two rounds opens the library afresh, so round 1 checks that dlclose followed by
// dlopen gives a working library again; RTLD_NOW makes an unresolved symbol fail at dlopen itself.
TEST(LibusbSharedLibrary, ResolvesTheSevenEntryPointsAndReloads) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* library = ::dlopen(VQ_LIBUSB_MPUSBAPI_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    for (const char* name : {"_MPUSBGetDLLVersion", "_MPUSBGetDeviceCount", "_MPUSBOpen",
                             "_MPUSBWrite", "_MPUSBRead", "_MPUSBReadInt", "_MPUSBClose"}) {
      EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    auto version = reinterpret_cast<MPUSBGetDLLVersionFn>(::dlsym(library, "_MPUSBGetDLLVersion"));
    auto count = reinterpret_cast<MPUSBGetDeviceCountFn>(::dlsym(library, "_MPUSBGetDeviceCount"));
    auto open = reinterpret_cast<MPUSBOpenFn>(::dlsym(library, "_MPUSBOpen"));
    auto close = reinterpret_cast<MPUSBCloseFn>(::dlsym(library, "_MPUSBClose"));
    ASSERT_TRUE(version && count && open && close);
    EXPECT_EQ(version(), usbhw::kLibusbDllVersion);
    // The count is then used as a board index; indices run from 0, so passing the count itself
    // asks for the board one past the last and must yield MPUSB_INVALID_HANDLE.
    const uint32_t boards = count(kBoardVidPid);  // starts libusb inside the library
    EXPECT_EQ(open(boards, kBoardVidPid, kBoardEndpoint, MPUSB_DIRECTION_READ, 0),
              MPUSB_INVALID_HANDLE);
    // Closing the invalid handle is expected to report 0.
    EXPECT_EQ(close(MPUSB_INVALID_HANDLE), 0u);
    EXPECT_EQ(::dlclose(library), 0);
  }
}

TEST(LibusbSharedLibrary, ProgramLoaderTakesItAndFailsOpenCleanlyPastTheLastBoard) {
  // The loader returns 1 once it has taken the library.
  ASSERT_EQ(LoadUsbLibraryFrom(VQ_LIBUSB_MPUSBAPI_PATH), 1);
  EXPECT_EQ(g_MPUSBGetDLLVersion(), usbhw::kLibusbDllVersion);
  const uint32_t boards = UsbGetDeviceCount();
  // g_DeviceNumber holds a uint16_t, so the count must fit before it is stored.
  ASSERT_LE(boards, 0xFFFFu);
  g_DeviceNumber.store(static_cast<uint16_t>(boards));
  // With the index one past the last board, OpenUsbDevice returns 0 and leaves both pipes invalid.
  EXPECT_EQ(OpenUsbDevice(), 0);
  EXPECT_EQ(g_UsbWritePipe, MPUSB_INVALID_HANDLE);
  EXPECT_EQ(g_UsbReadPipe, MPUSB_INVALID_HANDLE);
  uint8_t buffer[4] = {CMD_POLL, 0, 4, 0};
  // With no pipe open, a write reports 0 bytes and a read reports -1.
  EXPECT_EQ(WritePacket(4, buffer), 0);
  EXPECT_EQ(ReadPacket(100, 4, buffer), -1);
  FreeUsbLibrary();
  // Resets the shared board index so later tests start from board 0.
  g_DeviceNumber.store(0);
}

}  // namespace
}  // namespace vq
