// The board's USB library, as every implementation exports it: the real one over libusb, the
// emulated board, and any other drop-in named libmpusbapi.so. The program loads it at run time
// and resolves these seven names. Every result that is not a count or a handle is non-zero for
// success. A failed open returns MPUSB_INVALID_HANDLE.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MPUSB_INVALID_HANDLE ((void*)-1)
#define MPUSB_DIRECTION_WRITE 0u
#define MPUSB_DIRECTION_READ 1u

#if defined(__GNUC__)
#define MPUSB_EXPORT __attribute__((visibility("default")))
#else
#define MPUSB_EXPORT
#endif

MPUSB_EXPORT uint32_t _MPUSBGetDLLVersion(void);
// Number of boards matching an identity string such as "vid_04d8&pid_000c".
MPUSB_EXPORT uint32_t _MPUSBGetDeviceCount(const char* vidPid);
// Opens one pipe of board `instance`: endpoint "\\MCHP_EP1", direction 0 write or 1 read.
MPUSB_EXPORT void* _MPUSBOpen(uint32_t instance, const char* vidPid, const char* endpoint,
                              uint32_t direction, uint32_t reserved);
MPUSB_EXPORT uint32_t _MPUSBWrite(void* handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs);
MPUSB_EXPORT uint32_t _MPUSBRead(void* handle, void* data, uint32_t length, uint32_t* received,
                                 uint32_t timeoutMs);
MPUSB_EXPORT uint32_t _MPUSBReadInt(void* handle, void* data, uint32_t length, uint32_t* received,
                                    uint32_t timeoutMs);
MPUSB_EXPORT uint32_t _MPUSBClose(void* handle);

typedef uint32_t (*MPUSBGetDLLVersionFn)(void);
typedef uint32_t (*MPUSBGetDeviceCountFn)(const char*);
typedef void* (*MPUSBOpenFn)(uint32_t, const char*, const char*, uint32_t, uint32_t);
typedef uint32_t (*MPUSBWriteFn)(void*, const void*, uint32_t, uint32_t*, uint32_t);
typedef uint32_t (*MPUSBReadFn)(void*, void*, uint32_t, uint32_t*, uint32_t);
typedef uint32_t (*MPUSBReadIntFn)(void*, void*, uint32_t, uint32_t*, uint32_t);
typedef uint32_t (*MPUSBCloseFn)(void*);

// The seven entry points of one implementation, for code that holds them together.
typedef struct MpusbEntryPoints {
  MPUSBGetDLLVersionFn getDllVersion;
  MPUSBGetDeviceCountFn getDeviceCount;
  MPUSBOpenFn open;
  MPUSBWriteFn write;
  MPUSBReadFn read;
  MPUSBReadIntFn readInt;
  MPUSBCloseFn close;
} MpusbEntryPoints;

#ifdef __cplusplus
}
#endif
