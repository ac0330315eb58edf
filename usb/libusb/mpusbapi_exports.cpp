// The seven C entry points of libmpusbapi.so for real boards, forwarding to vq::usbhw.
#include "usb/include/mpusbapi.h"
#include "usb/libusb/libusb_board.h"

extern "C" {

// Reports 0x00010001: major 1 in the high 16 bits, minor 1 in the low.
MPUSB_EXPORT uint32_t _MPUSBGetDLLVersion(void) { return vq::usbhw::GetDllVersion(); }

MPUSB_EXPORT uint32_t _MPUSBGetDeviceCount(const char* vidPid) {
  return vq::usbhw::GetDeviceCount(vidPid);
}

// `reserved` is passed on but ignored; a malformed name, out-of-range instance or failed claim
// returns MPUSB_INVALID_HANDLE.
MPUSB_EXPORT void* _MPUSBOpen(uint32_t instance, const char* vidPid, const char* endpoint,
                              uint32_t direction, uint32_t reserved) {
  return vq::usbhw::Open(instance, vidPid, endpoint, direction, reserved);
}

// Returns 0 on a read pipe or an unplugged board; `sent` still counts bytes moved before a
// time-out.
MPUSB_EXPORT uint32_t _MPUSBWrite(void* handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs) {
  return vq::usbhw::Write(handle, data, length, sent, timeoutMs);
}

MPUSB_EXPORT uint32_t _MPUSBRead(void* handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs) {
  return vq::usbhw::Read(handle, data, length, received, timeoutMs);
}

// Takes the same path as _MPUSBRead; the endpoint's descriptor picks interrupt or bulk.
MPUSB_EXPORT uint32_t _MPUSBReadInt(void* handle, void* data, uint32_t length, uint32_t* received,
                                    uint32_t timeoutMs) {
  return vq::usbhw::ReadInt(handle, data, length, received, timeoutMs);
}

// Returns 1 only for a handle still in the table, so a second close returns 0.
MPUSB_EXPORT uint32_t _MPUSBClose(void* handle) { return vq::usbhw::Close(handle); }

}  // extern "C"
