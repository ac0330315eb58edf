// The board's USB library for real boards, over libusb-1.0. The drop-in libmpusbapi.so exports the
// seven entry points below as the C functions of usb/include/mpusbapi.h; tests link the static
// library and call these functions and the helpers directly.
//
// Boards: every device whose vendor and product match the identity string ("vid_04d8&pid_000c",
// case-insensitive). Boards are numbered 0..n-1 in the order (bus number, port path, address), so
// a count and a later open by index agree while nothing is plugged or unplugged in between.
//
// Pipes: "\MCHP_EP<n>" with direction 0 is OUT endpoint n, with direction 1 IN endpoint n | 0x80.
// Both pipes of one board share one opened libusb handle with interface 0 claimed; the handle is
// released and closed when its last pipe closes. A pipe handle is an opaque number from our own
// table, looked up on every call, so a stale, foreign or invalid handle fails the call and is never
// dereferenced.
//
// Transfers are bulk or interrupt as the endpoint's descriptor says. A read asks libusb for whole
// max-packet multiples (at least the caller's length), so a reply longer than the caller's buffer
// cannot overflow; at most `length` bytes are copied out. The count of bytes moved is reported
// even when the call fails on a time-out.
//
// libusb is started once, lazily, on the first call that needs it, with one context for the whole
// library. Where it cannot start (no USB access), the count is 0 and every open fails. All entry
// points are thread-safe; a transfer does not hold the library's lock while it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "usb/include/mpusbapi.h"

namespace vq::usbhw {

// Reported by _MPUSBGetDLLVersion: 1.1 (major in the high 16 bits, minor in the low 16 bits).
constexpr uint32_t kLibusbDllVersion = 0x00010001u;

// The interface that holds the board's pipes.
constexpr int kBoardInterface = 0;

struct VidPid {
  uint16_t vid = 0;
  uint16_t pid = 0;
};

// Parses "vid_XXXX&pid_YYYY" (four hex digits each, letters in either case, nothing before or
// after). Returns false, leaving `out` untouched, for a null or malformed string.
bool ParseVidPid(const char* text, VidPid* out);

// Maps a pipe name and direction to an endpoint address: "\MCHP_EP<n>" (n 1..15, name in either
// case) gives n for direction 0 (write) and 0x80 | n for direction 1 (read). False otherwise.
bool ParseEndpointName(const char* name, uint32_t direction, uint8_t* address);

// Size of the buffer a read of `length` bytes asks libusb for: `length` rounded up to whole
// packets of `maxPacket` bytes, at least one packet.
size_t ReadRequestSize(size_t length, size_t maxPacket);

// Where a device sits on the bus; orders the boards.
struct BoardLocation {
  uint8_t bus = 0;
  std::vector<uint8_t> ports;  // port numbers from the root hub down
  uint8_t address = 0;         // tells apart devices libusb reports without a port path
};
bool operator<(const BoardLocation& a, const BoardLocation& b);
bool operator==(const BoardLocation& a, const BoardLocation& b);

// Opaque handles for shared objects. A handle is a serial number that is never reused, never null
// and never MPUSB_INVALID_HANDLE, so a removed handle stays invalid. Not locked: the owner locks.
template <typename T>
class HandleTable {
 public:
  void* Add(std::shared_ptr<T> item) {
    const uintptr_t key = next_++;
    items_.emplace(key, std::move(item));
    return reinterpret_cast<void*>(key);
  }
  // The item behind `handle`, or null for any handle that is not in the table.
  std::shared_ptr<T> Find(const void* handle) const {
    const auto it = items_.find(reinterpret_cast<uintptr_t>(handle));
    return it == items_.end() ? nullptr : it->second;
  }
  // Takes the item out of the table and hands it back (null when absent), so the caller decides
  // where its last reference is dropped.
  std::shared_ptr<T> Remove(const void* handle) {
    const auto it = items_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == items_.end()) return nullptr;
    std::shared_ptr<T> item = std::move(it->second);
    items_.erase(it);
    return item;
  }
  size_t Size() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  // Starts well away from 0 and small integers; a 64-bit counter never reaches all ones.
  uintptr_t next_ = 0x4D500001u;
  std::map<uintptr_t, std::shared_ptr<T>> items_;
};

// The seven entry points (the C exports forward to these).
uint32_t GetDllVersion();
uint32_t GetDeviceCount(const char* vidPid);
void* Open(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction,
           uint32_t reserved);
uint32_t Write(void* handle, const void* data, uint32_t length, uint32_t* sent, uint32_t timeoutMs);
uint32_t Read(void* handle, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs);
uint32_t ReadInt(void* handle, void* data, uint32_t length, uint32_t* received,
                 uint32_t timeoutMs);
uint32_t Close(void* handle);

// The seven entry points together, for vq::BindUsbEntryPoints.
MpusbEntryPoints EntryPoints();

}  // namespace vq::usbhw
