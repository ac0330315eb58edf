// A USB library with six of the seven entry points: _MPUSBReadInt is missing.
#include "usb/include/mpusbapi.h"

extern "C" {

MPUSB_EXPORT uint32_t _MPUSBGetDLLVersion(void) { return 1; }
MPUSB_EXPORT uint32_t _MPUSBGetDeviceCount(const char*) { return 1; }
MPUSB_EXPORT void* _MPUSBOpen(uint32_t, const char*, const char*, uint32_t, uint32_t) { return MPUSB_INVALID_HANDLE; }
MPUSB_EXPORT uint32_t _MPUSBWrite(void*, const void*, uint32_t, uint32_t*, uint32_t) { return 0; }
MPUSB_EXPORT uint32_t _MPUSBRead(void*, void*, uint32_t, uint32_t*, uint32_t) { return 0; }
MPUSB_EXPORT uint32_t _MPUSBClose(void*) { return 0; }

}  // extern "C"
