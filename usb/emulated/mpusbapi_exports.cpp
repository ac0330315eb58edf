// The seven C entry points of the drop-in libmpusbapi.so, forwarding to the emulated board with the
// default bus (every emulated node) as its peer.
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"
#include "usb/include/mpusbapi.h"

namespace {
// A function-local static, so the boards are reset with the default peer factory exactly once, at
// the first call of any entry point. C++ makes that first initialisation thread-safe. Every later
// call reuses the same table.
const MpusbEntryPoints& Emulated() {
  static const MpusbEntryPoints entryPoints = [] {
    vq::emu::ResetBoards(vq::emu::MakeDefaultPeer);
    return vq::emu::EntryPoints();
  }();
  return entryPoints;
}
}  // namespace

extern "C" {

// Each export passes its arguments unchanged to the emulated table's function of the same role and
// returns that function's result.
MPUSB_EXPORT uint32_t _MPUSBGetDLLVersion(void) { return Emulated().getDllVersion(); }

MPUSB_EXPORT uint32_t _MPUSBGetDeviceCount(const char* vidPid) { return Emulated().getDeviceCount(vidPid); }

MPUSB_EXPORT void* _MPUSBOpen(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction,
                              uint32_t reserved) {
  return Emulated().open(instance, vidPid, endpoint, direction, reserved);
}

MPUSB_EXPORT uint32_t _MPUSBWrite(void* handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs) {
  return Emulated().write(handle, data, length, sent, timeoutMs);
}

MPUSB_EXPORT uint32_t _MPUSBRead(void* handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs) {
  return Emulated().read(handle, data, length, received, timeoutMs);
}

MPUSB_EXPORT uint32_t _MPUSBReadInt(void* handle, void* data, uint32_t length, uint32_t* received,
                                    uint32_t timeoutMs) {
  return Emulated().readInt(handle, data, length, received, timeoutMs);
}

MPUSB_EXPORT uint32_t _MPUSBClose(void* handle) { return Emulated().close(handle); }

}  // extern "C"
