// USB devices in an emulated kernel, for testing the real-board library through libusb without
// hardware. The process must run under umockdev-wrapper (LD_PRELOAD of umockdev's preload
// library): the test bed then presents sysfs entries and /dev/bus/usb nodes to libudev and libusb,
// delivers hot-plug uevents, and routes every usbdevfs ioctl on an emulated node to the device's
// handler below.
//
// The handler plays the kernel's usbdevfs side of one device: capabilities, interface claim and
// release, a kernel driver bound to interface 0 (detached by disconnect-and-claim or by the older
// GETDRIVER + DISCONNECT pair, bound again by CONNECT), and bulk URBs: submitted, completed by the
// device's side, reaped, discarded on a time-out, and ended by an unplug.
//
// The device's side of the bulk pipes: each OUT transfer the host completes is logged and handed to
// the responder, which may queue IN messages. One IN message is sent as max-packet packets ending
// with a short one; an IN URB takes packets until a short one ends the message or the URB is full.
// A packet that does not fit in what is left of the URB is babble, as on a real bus: the URB ends
// with -EOVERFLOW and the message is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vq::test {

struct UsbDeviceConfig {
  uint16_t vid = 0x04D8;
  uint16_t pid = 0x000C;
  uint16_t maxPacket = 64;      // both bulk endpoints, 0x01 OUT and 0x81 IN
  std::string kernelDriver;     // a driver bound to interface 0 at plug time; empty: none
  bool disconnectClaim = true;  // false: the kernel lacks DISCONNECT_CLAIM (older route)
};

class EmulatedUsbDevice {
 public:
  using Bytes = std::vector<uint8_t>;
  // Called (on the test bed's thread, with the device's lock held) with every OUT transfer the
  // device took; returns the IN messages to queue in answer.
  using Responder = std::function<std::vector<Bytes>(const Bytes& out)>;

  explicit EmulatedUsbDevice(const UsbDeviceConfig& config);
  ~EmulatedUsbDevice();
  EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
  EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

  const UsbDeviceConfig& Config() const { return config_; }

  void SetResponder(Responder responder);
  void QueueIn(const Bytes& message);
  // While held, OUT URBs stay pending (the device NAKs), so a write runs into its time-out.
  void HoldOut(bool hold);

  // Every OUT transfer the device took, in order.
  std::vector<Bytes> OutTransfers() const;
  // The buffer length of every IN URB submitted, in order.
  std::vector<int> InRequestLengths() const;
  // URBs submitted and not yet completed.
  size_t PendingUrbs() const;
  // Waits until an IN URB is pending (a read is waiting on the bus).
  bool WaitForPendingIn(int timeoutMs) const;

  std::string KernelDriver() const;  // the driver bound to interface 0 now; empty: none
  bool Claimed() const;
  int OpenFiles() const;  // device node files open now
  // Waits until `count` files are open (the test bed learns of a close a moment after it).
  bool WaitForOpenFiles(int count, int timeoutMs) const;
  int Claims() const;     // successful claims so far

  // The kernel's side of an unplug: pending URBs end with -ESHUTDOWN, every later call fails with
  // ENODEV. (The test bed's Unplug also removes the device and sends the uevent.)
  void Disconnect();

  // Used by the test bed.
  void Attach(void* testbed, const std::string& devnode);
  struct Urb;

 private:
  static int OnIoctl(void* handler, void* client, void* self);
  static void OnConnected(void* handler, void* client, void* self);
  static void OnVanished(void* handler, void* client, void* self);
  int HandleIoctl(void* client);
  void ProgressLocked();
  void ClientGoneLocked(void* client);

  const UsbDeviceConfig config_;
  mutable std::mutex mutex_;
  void* handler_ = nullptr;
  Responder responder_;
  bool gone_ = false;
  bool holdOut_ = false;
  std::string driver_;
  std::string detachedDriver_;
  bool claimed_ = false;
  int claims_ = 0;
  std::vector<void*> clients_;  // UMockdevIoctlClient, one per open of the node
  std::deque<Bytes> inMessages_;
  std::vector<Bytes> outTransfers_;
  std::vector<int> inRequestLengths_;
  std::deque<std::unique_ptr<Urb>> pending_;
  std::deque<std::unique_ptr<Urb>> done_;
};

// One test bed per process: created on first use, kept until the process ends (libusb keeps its
// hot-plug monitor socket in it).
class UsbTestbed {
 public:
  // The test bed, or null when the process does not run under umockdev-wrapper; `why` then says
  // what is missing.
  static UsbTestbed* Get(std::string* why);

  // Plugs a device at `bus`-`port` (a root-hub port), with the next free device number on that
  // bus, and sends the "add" uevent.
  std::shared_ptr<EmulatedUsbDevice> Plug(int bus, int port, const UsbDeviceConfig& config = {});
  // Unplugs a device: the kernel side ends its URBs, the "remove" uevent goes out and the device
  // leaves sysfs and /dev.
  void Unplug(const std::shared_ptr<EmulatedUsbDevice>& device);
  // Unplugs every device still plugged.
  void UnplugAll();

 private:
  UsbTestbed();
  struct Plugged {
    std::shared_ptr<EmulatedUsbDevice> device;
    std::string syspath;
    std::string devnode;
  };
  void AddRootHub(int bus);

  void* testbed_ = nullptr;
  std::vector<int> rootHubs_;
  int nextDevnum_[128] = {};
  std::vector<Plugged> plugged_;
  // Devices stay alive after an unplug: the library may still hold the open file and call ioctls.
  std::vector<std::shared_ptr<EmulatedUsbDevice>> everPlugged_;
};

}  // namespace vq::test
