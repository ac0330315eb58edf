/*
 * Emulates a USB board for libusb on top of a umockdev test bed. UsbTestbed builds a fake sysfs
 * tree with root hubs, plugs and unplugs devices, writes their /dev/bus/usb nodes and the
 * /sys/bus/usb/devices links, and sends add and remove uevents. EmulatedUsbDevice hooks an ioctl
 * handler onto a node and answers usbdevfs requests: submitted URBs wait in pending_, are
 * completed lazily by ProgressLocked when the caller reaps, and are handed back from done_. Tests
 * feed IN data with QueueIn or a Responder that answers each OUT transfer, and read back OUT data,
 * claims and open files. mutex_ guards all state shared between the ioctl callbacks and these test
 * accessors.
 */
#include "tests/usb/libusb/usb_testbed.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vq::test {

namespace {

// The only endpoints SUBMITURB accepts; bit 0x80 marks the IN direction.
constexpr uint8_t kOutEndpoint = 0x01;
constexpr uint8_t kInEndpoint = 0x81;

// Formats one int into at most 31 characters; longer output is cut off.
std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The descriptors as sysfs shows them: device descriptor, then the one configuration with
// interface 0 (vendor class) and its two bulk endpoints.
std::vector<uint8_t> BoardDescriptors(const UsbDeviceConfig& config) {
  // wMaxPacketSize is little-endian and is shared by both endpoints, e.g. 64 gives mpLow 0x40 and
  // mpHigh 0x00.
  const uint8_t mpLow = static_cast<uint8_t>(config.maxPacket & 0xFF);
  const uint8_t mpHigh = static_cast<uint8_t>(config.maxPacket >> 8);
  return {
      // device: USB 2.0, class in the interface, EP0 64 bytes, vid, pid, release 1.00
      0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40,
      static_cast<uint8_t>(config.vid & 0xFF), static_cast<uint8_t>(config.vid >> 8),
      static_cast<uint8_t>(config.pid & 0xFF), static_cast<uint8_t>(config.pid >> 8),
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      // configuration 1: 32 bytes in all, one interface, bus powered, 100 mA
      0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
      // interface 0, alternate 0, two endpoints, vendor class
      0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00,
      // EP1 OUT bulk, EP1 IN bulk
      0x07, 0x05, kOutEndpoint, 0x02, mpLow, mpHigh, 0x00,
      0x07, 0x05, kInEndpoint, 0x02, mpLow, mpHigh, 0x00,
  };
}

std::vector<uint8_t> RootHubDescriptors() {
  return {
      0x12, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 0x40, 0x6B, 0x1D, 0x02, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00, 0xE0, 0x00,
      0x09, 0x04, 0x00, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00,
      0x07, 0x05, 0x81, 0x03, 0x04, 0x00, 0x0C,
  };
}

// Copies the GLib string before freeing it, so the caller owns a plain std::string.
std::string SysDir(void* testbed) {
  gchar* dir = umockdev_testbed_get_sys_dir(static_cast<UMockdevTestbed*>(testbed));
  std::string path(dir);
  g_free(dir);
  return path;
}

// Creates every prefix ending before a '/', then the whole path once find returns npos, which also
// ends the loop; for "/a/b/c" it makes "/a", "/a/b", then "/a/b/c". mkdir errors are ignored, so
// directories that already exist are fine.
void MakeDirs(const std::string& path) {
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    ::mkdir(path.substr(0, pos).c_str(), 0755);
  }
}

// The device node, as the kernel's usbdevfs shows it: reading it gives the descriptors. The test
// bed maps it to a character device by its major:minor; the ioctl handler serves the rest.
void MakeNode(void* testbed, const std::string& devnode, const std::vector<uint8_t>& contents) {
  gchar* root = umockdev_testbed_get_root_dir(static_cast<UMockdevTestbed*>(testbed));
  // The node lives under the test bed's root directory, which the preload library maps onto the
  // real /dev path.
  const std::string path = std::string(root) + devnode;
  g_free(root);
  MakeDirs(path.substr(0, path.rfind('/')));
  // If the file cannot be created, no node is written and no error is reported.
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }
}

void RemoveNode(void* testbed, const std::string& devnode) {
  gchar* root = umockdev_testbed_get_root_dir(static_cast<UMockdevTestbed*>(testbed));
  ::unlink((std::string(root) + devnode).c_str());
  g_free(root);
}

}  // namespace

// ---- The device's usbdevfs side --------------------------------------------------------------

struct EmulatedUsbDevice::Urb {
  // The references come from resolve in HandleIoctl; the destructor drops them.
  UMockdevIoctlData* urb = nullptr;     // the caller's struct usbdevfs_urb
  UMockdevIoctlData* buffer = nullptr;  // its data buffer (null for an empty one)
  // Taken from bit 0x80 of the endpoint address.
  bool in = false;
  int length = 0;
  // status and actual are written back into the caller's urb when it is reaped.
  int status = 0;
  int actual = 0;
  ~Urb() {
    if (buffer != nullptr) g_object_unref(buffer);
    if (urb != nullptr) g_object_unref(urb);
  }
};

EmulatedUsbDevice::EmulatedUsbDevice(const UsbDeviceConfig& config)
    : config_(config), driver_(config.kernelDriver) {}

EmulatedUsbDevice::~EmulatedUsbDevice() {
  // Drops the references taken in OnConnected and Attach.
  for (void* client : clients_) g_object_unref(client);
  if (handler_ != nullptr) g_object_unref(handler_);
}

void EmulatedUsbDevice::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void EmulatedUsbDevice::QueueIn(const Bytes& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  inMessages_.push_back(message);
}

void EmulatedUsbDevice::HoldOut(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdOut_ = hold;
}

std::vector<EmulatedUsbDevice::Bytes> EmulatedUsbDevice::OutTransfers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outTransfers_;
}

std::vector<int> EmulatedUsbDevice::InRequestLengths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inRequestLengths_;
}

size_t EmulatedUsbDevice::PendingUrbs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

// Polls once a millisecond and checks at least once even with a zero timeout; true as soon as any
// IN URB is pending.
bool EmulatedUsbDevice::WaitForPendingIn(int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& urb : pending_) {
        if (urb->in) return true;
      }
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string EmulatedUsbDevice::KernelDriver() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return driver_;
}

bool EmulatedUsbDevice::Claimed() const {
  // claimed_ may still be set when a close went unreported, so no open file counts as unclaimed.
  if (OpenFiles() == 0) return false;  // a close releases the claim
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_;
}

int EmulatedUsbDevice::OpenFiles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The test bed does not always report a close; a client knows whether its file is still open.
  int open = 0;
  for (void* client : clients_) {
    if (umockdev_ioctl_client_get_connected(static_cast<UMockdevIoctlClient*>(client))) ++open;
  }
  return open;
}

bool EmulatedUsbDevice::WaitForOpenFiles(int count, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Waits for exactly count open files, so it can wait for files to close as well as to open.
  while (OpenFiles() != count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int EmulatedUsbDevice::Claims() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claims_;
}

// Fails every pending URB with -ESHUTDOWN so the caller can still reap them. From then on gone_
// makes every other request fail with ENODEV, and reaping does the same once done_ is empty.
void EmulatedUsbDevice::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  gone_ = true;
  claimed_ = false;
  while (!pending_.empty()) {
    pending_.front()->status = -ESHUTDOWN;
    pending_.front()->actual = 0;
    done_.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
}

void EmulatedUsbDevice::Attach(void* testbed, const std::string& devnode) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  // Each signal carries this object's raw pointer as user data.
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::OnIoctl), this);
  g_signal_connect(handler, "client-connected", G_CALLBACK(&EmulatedUsbDevice::OnConnected), this);
  g_signal_connect(handler, "client-vanished", G_CALLBACK(&EmulatedUsbDevice::OnVanished), this);
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(static_cast<UMockdevTestbed*>(testbed), devnode.c_str(),
                                     handler, &error)) {
    std::fprintf(stderr, "cannot attach the ioctl handler to %s: %s\n", devnode.c_str(),
                 error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
  }
  handler_ = handler;
}

int EmulatedUsbDevice::OnIoctl(void* /*handler*/, void* client, void* self) {
  return static_cast<EmulatedUsbDevice*>(self)->HandleIoctl(client);
}

void EmulatedUsbDevice::OnConnected(void* /*handler*/, void* client, void* self) {
  auto* device = static_cast<EmulatedUsbDevice*>(self);
  // Clears clients that have closed without a vanish signal before the new client is added.
  std::lock_guard<std::mutex> lock(device->mutex_);
  // Files closed since, which the test bed may not have reported.
  std::vector<void*> closed;
  for (void* old : device->clients_) {
    if (!umockdev_ioctl_client_get_connected(static_cast<UMockdevIoctlClient*>(old))) {
      closed.push_back(old);
    }
  }
  for (void* old : closed) device->ClientGoneLocked(old);
  // The reference is released in ClientGoneLocked or in the destructor.
  device->clients_.push_back(g_object_ref(client));
}

void EmulatedUsbDevice::OnVanished(void* /*handler*/, void* client, void* self) {
  auto* device = static_cast<EmulatedUsbDevice*>(self);
  std::lock_guard<std::mutex> lock(device->mutex_);
  device->ClientGoneLocked(client);
}

// Closing the file releases its claim and its URBs, as the kernel does; a detached kernel driver
// stays detached (only CONNECT binds it again).
void EmulatedUsbDevice::ClientGoneLocked(void* client) {
  // An unknown client is ignored, so a second report of the same close does nothing.
  const auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  g_object_unref(*it);
  clients_.erase(it);
  // The claim and the URBs belong to the device and not to a file, so they are dropped only when
  // the last file closes.
  if (clients_.empty()) {
    claimed_ = false;
    pending_.clear();
    done_.clear();
  }
}

// Completes pending URBs that the device's side can serve now, in submission order per direction.
void EmulatedUsbDevice::ProgressLocked() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    Urb& urb = **it;
    auto* data = urb.buffer != nullptr ? urb.buffer->data : nullptr;
    bool finished = false;
    if (!urb.in) {
      // OUT URBs complete at once with their full length unless HoldOut is set, in which case they
      // stay pending.
      if (!holdOut_) {
        Bytes out(data, data + urb.length);
        outTransfers_.push_back(out);
        urb.actual = urb.length;
        urb.status = 0;
        finished = true;
        // The responder runs with mutex_ held, so it must not call the locked methods of this
        // device. Its replies go to the back of the IN queue; an IN URB earlier in pending_ has
        // already been passed over and gets them at the next reap.
        if (responder_) {
          for (Bytes& message : responder_(out)) inMessages_.push_back(std::move(message));
        }
      }
    } else if (!inMessages_.empty()) {
      Bytes& message = inMessages_.front();
      // An IN URB takes the front message in packets of maxPacket. With maxPacket 64, a 100-byte
      // message and a 64-byte URB, one full packet fills the URB, actual is 64 and the other 36
      // bytes stay queued; the next URB gets a 36-byte short packet, which ends the message. A
      // 50-byte URB cannot hold a 64-byte packet, so it gets -EOVERFLOW with actual 0 and the
      // message is dropped.
      const size_t maxPacket = config_.maxPacket;
      size_t pos = 0;
      size_t copied = 0;
      const size_t room = static_cast<size_t>(urb.length);
      bool overflow = false;
      bool ended = false;
      for (;;) {
        const size_t packet = std::min(maxPacket, message.size() - pos);
        if (packet > room - copied) {
          overflow = true;
          break;
        }
        // Since packet never exceeds the room left, a zero-length URB with its null data is never
        // written to.
        if (packet > 0) std::memcpy(data + copied, message.data() + pos, packet);
        copied += packet;
        pos += packet;
        // A short packet, or the last packet of a message, ends the transfer; a message of exactly
        // 64 bytes ends without a zero-length packet, and an empty message gives a single
        // zero-length transfer.
        if (packet < maxPacket || pos == message.size()) {
          ended = true;
          break;
        }
        if (copied == room) break;
      }
      urb.actual = static_cast<int>(copied);
      urb.status = overflow ? -EOVERFLOW : 0;
      if (overflow || ended) {
        inMessages_.pop_front();
      } else {
        // Only the bytes sent are removed, so a partly read message stays at the front for the
        // next IN URB.
        message.erase(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(pos));
      }
      finished = true;
    }
    if (finished) {
      done_.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

int EmulatedUsbDevice::HandleIoctl(void* clientPointer) {
  auto* client = static_cast<UMockdevIoctlClient*>(clientPointer);
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // The lock is held for the whole request, and every path completes the client once through fail
  // or succeed and returns TRUE.
  std::lock_guard<std::mutex> lock(mutex_);

  auto fail = [&](int error) {
    umockdev_ioctl_client_complete(client, -1, error);
    return TRUE;
  };
  auto succeed = [&](long result = 0) {
    umockdev_ioctl_client_complete(client, result, 0);
    return TRUE;
  };
  // Resolves the structure `arg` points to; the caller unrefs it after completing.
  auto resolve = [&](UMockdevIoctlData* parent, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (error != nullptr) g_error_free(error);
    return data;
  };

  if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
    // URBs are completed only here, at reap time; both reap requests act the same and never block,
    // returning EAGAIN when nothing is done yet.
    if (!gone_) ProgressLocked();
    if (done_.empty()) return fail(gone_ ? ENODEV : EAGAIN);
    std::unique_ptr<Urb> urb = std::move(done_.front());
    done_.pop_front();
    auto* fields = reinterpret_cast<usbdevfs_urb*>(urb->urb->data);
    // The results go into the caller's own urb before that urb's address is handed back through
    // the pointer slot in arg.
    fields->status = urb->status;
    fields->actual_length = urb->actual;
    UMockdevIoctlData* slot = resolve(arg, 0, sizeof(void*));
    if (slot == nullptr) return fail(EFAULT);
    umockdev_ioctl_data_set_ptr(slot, 0, urb->urb);
    succeed();
    g_object_unref(slot);
    return TRUE;
  }
  // After Disconnect, every request except reaping fails.
  if (gone_) return fail(ENODEV);

  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = resolve(arg, 0, sizeof(uint32_t));
      if (caps == nullptr) return fail(EFAULT);
      // The capabilities advertised to the caller: zero-length packets, bulk continuation and no
      // packet size limit.
      const uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                             USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
      std::memcpy(caps->data, &value, sizeof value);
      succeed();
      g_object_unref(caps);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
      UMockdevIoctlData* number = resolve(arg, 0, sizeof(unsigned));
      if (number == nullptr) return fail(EFAULT);
      unsigned interface = 0;
      std::memcpy(&interface, number->data, sizeof interface);
      g_object_unref(number);
      // Interface 0 is the only interface the board has.
      if (interface != 0) return fail(EINVAL);
      if (request == USBDEVFS_RELEASEINTERFACE) {
        // Releasing leaves any detached kernel driver detached; only CONNECT binds it again.
        if (!claimed_) return fail(EINVAL);
        claimed_ = false;
        return succeed();
      }
      // claims_ counts explicit claims only; the implicit claim in SUBMITURB does not add to it.
      if (!driver_.empty()) return fail(EBUSY);  // a kernel driver holds the interface
      claimed_ = true;
      ++claims_;
      return succeed();
    }
    case USBDEVFS_DISCONNECT_CLAIM: {
      // With disconnectClaim turned off, the request is treated as unknown.
      if (!config_.disconnectClaim) return fail(ENOTTY);
      UMockdevIoctlData* data = resolve(arg, 0, sizeof(usbdevfs_disconnect_claim));
      if (data == nullptr) return fail(EFAULT);
      usbdevfs_disconnect_claim dc;
      std::memcpy(&dc, data->data, sizeof dc);
      g_object_unref(data);
      // Terminates the driver name so the comparison below stays inside the array.
      dc.driver[sizeof dc.driver - 1] = '\0';
      if (dc.interface != 0) return fail(EINVAL);
      // IF_DRIVER detaches only the named driver and EXCEPT_DRIVER only a different one; the
      // detached name is kept for a later CONNECT.
      if (!driver_.empty()) {
        const bool same = driver_ == dc.driver;
        if ((dc.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) && !same) return fail(EBUSY);
        if ((dc.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) && same) return fail(EBUSY);
        detachedDriver_ = driver_;
        driver_.clear();
      }
      claimed_ = true;
      ++claims_;
      return succeed();
    }
    case USBDEVFS_GETDRIVER: {
      UMockdevIoctlData* data = resolve(arg, 0, sizeof(usbdevfs_getdriver));
      if (data == nullptr) return fail(EFAULT);
      auto* getdriver = reinterpret_cast<usbdevfs_getdriver*>(data->data);
      // Reports usbfs while the interface is claimed, otherwise the bound kernel driver, and
      // ENODATA when there is neither.
      const std::string name = claimed_ ? std::string("usbfs") : driver_;
      if (getdriver->interface != 0 || name.empty()) {
        g_object_unref(data);
        return fail(ENODATA);
      }
      std::snprintf(getdriver->driver, sizeof getdriver->driver, "%s", name.c_str());
      succeed();
      g_object_unref(data);
      return TRUE;
    }
    case USBDEVFS_IOCTL: {
      UMockdevIoctlData* data = resolve(arg, 0, sizeof(usbdevfs_ioctl));
      if (data == nullptr) return fail(EFAULT);
      usbdevfs_ioctl command;
      std::memcpy(&command, data->data, sizeof command);
      g_object_unref(data);
      if (command.ifno != 0) return fail(EINVAL);
      // DISCONNECT detaches the kernel driver and remembers it; CONNECT binds it again but is
      // refused while the interface is claimed.
      if (command.ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (driver_.empty()) return fail(ENODATA);
        detachedDriver_ = driver_;
        driver_.clear();
        return succeed();
      }
      if (command.ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        if (claimed_) return fail(EBUSY);
        if (!detachedDriver_.empty()) {
          driver_ = detachedDriver_;
          detachedDriver_.clear();
        }
        return succeed();
      }
      return fail(ENOTTY);
    }
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
      return succeed();
    case USBDEVFS_SUBMITURB: {
      UMockdevIoctlData* urbData = resolve(arg, 0, sizeof(usbdevfs_urb));
      if (urbData == nullptr) return fail(EFAULT);
      auto* fields = reinterpret_cast<usbdevfs_urb*>(urbData->data);
      // Only bulk URBs to the two board endpoints with a non-negative length are accepted.
      const bool known = fields->type == USBDEVFS_URB_TYPE_BULK &&
                         (fields->endpoint == kOutEndpoint || fields->endpoint == kInEndpoint) &&
                         fields->buffer_length >= 0;
      if (!known) {
        g_object_unref(urbData);
        return fail(EINVAL);
      }
      if (!claimed_) {
        // The kernel claims an unclaimed interface on first use, unless a driver holds it.
        if (!driver_.empty()) {
          g_object_unref(urbData);
          return fail(EBUSY);
        }
        claimed_ = true;
      }
      auto urb = std::make_unique<Urb>();
      urb->in = (fields->endpoint & 0x80) != 0;
      urb->length = fields->buffer_length;
      if (urb->length > 0) {
        // Resolves the memory that the urb's buffer field points to, for buffer_length bytes.
        urb->buffer = resolve(urbData, offsetof(usbdevfs_urb, buffer),
                              static_cast<size_t>(urb->length));
        if (urb->buffer == nullptr) {
          g_object_unref(urbData);
          return fail(EFAULT);
        }
      }
      urb->urb = urbData;
      // Records the length of every IN request, so tests can see how much each read asked for.
      if (urb->in) inRequestLengths_.push_back(urb->length);
      pending_.push_back(std::move(urb));
      return succeed();
    }
    case USBDEVFS_DISCARDURB: {
      uintptr_t address = 0;
      // arg holds the urb's address in the caller's memory, which is matched against each pending
      // URB's client address.
      std::memcpy(&address, arg->data, sizeof address);
      for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if ((*it)->urb->client_addr == address) {
          (*it)->status = -ENOENT;
          (*it)->actual = 0;
          // The discarded URB still has to be reaped, with -ENOENT; a URB that has already
          // completed cannot be discarded and gives EINVAL.
          done_.push_back(std::move(*it));
          pending_.erase(it);
          return succeed();
        }
      }
      return fail(EINVAL);
    }
    default:
      return fail(ENOTTY);
  }
}

// ---- The test bed ----------------------------------------------------------------------------

UsbTestbed* UsbTestbed::Get(std::string* why) {
  // The preload library must be in place before the first sysfs or /dev access of the process.
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
    if (why != nullptr) {
      *why = "not running under umockdev-wrapper (LD_PRELOAD of libumockdev-preload); run the "
             "test through ctest, which starts it that way";
    }
    return nullptr;
  }
  // Never deleted, so a single test bed serves the whole process.
  static UsbTestbed* testbed = new UsbTestbed();  // kept to the end: libusb's monitor lives in it
  return testbed;
}

UsbTestbed::UsbTestbed() {
  testbed_ = umockdev_testbed_new();
  // Buses 1 and 2 exist from the start; Plug adds others on demand.
  AddRootHub(1);
  AddRootHub(2);
}

void UsbTestbed::AddRootHub(int bus) {
  auto* testbed = static_cast<UMockdevTestbed*>(testbed_);
  const std::string name = Format("usb%d", bus);
  const std::string devnode = Format("/dev/bus/usb/%03d/001", bus);
  const std::string busText = Format("%d\n", bus);
  // Root hubs take devnum 1, so bus 2 gets node /dev/bus/usb/002/001 and dev 189:128.
  const std::string minor = Format("%d", (bus - 1) * 128);
  const std::string busnum = Format("%03d", bus);
  const std::string dev = "189:" + minor;
  const gchar* attributes[] = {"busnum", busText.c_str(), "devnum", "1\n", "speed", "480\n",
                               "bConfigurationValue", "1\n", "idVendor", "1d6b\n",
                               "idProduct", "0002\n", "dev", dev.c_str(), nullptr};
  const gchar* properties[] = {"DEVNAME", devnode.c_str(), "DEVTYPE", "usb_device",
                               "BUSNUM", busnum.c_str(), "DEVNUM", "001", "MAJOR", "189",
                               "MINOR", minor.c_str(), nullptr};
  gchar* syspath = umockdev_testbed_add_devicev(testbed, "usb", name.c_str(), nullptr,
                                                const_cast<gchar**>(attributes),
                                                const_cast<gchar**>(properties));
  std::vector<uint8_t> descriptors = RootHubDescriptors();
  umockdev_testbed_set_attribute_binary(testbed, syspath, "descriptors", descriptors.data(),
                                        static_cast<gint>(descriptors.size()));
  MakeNode(testbed, devnode, descriptors);
  // libusb reads attributes through /sys/bus/usb/devices/<name>.
  const std::string sys = SysDir(testbed);
  MakeDirs(sys + "/bus/usb/devices");
  const std::string link = sys + "/bus/usb/devices/" + name;
  // An existing link is kept.
  if (::access(link.c_str(), F_OK) != 0) {
    // syspath begins with /sys; dropping those four characters makes the target relative to
    // bus/usb/devices, e.g. /sys/devices/usb1 becomes ../../../devices/usb1.
    const int ignored = ::symlink(("../../.." + std::string(syspath).substr(4)).c_str(), link.c_str());
    (void)ignored;
  }
  g_free(syspath);
  rootHubs_.push_back(bus);
  // The first device plugged on this bus then gets devnum 2.
  nextDevnum_[bus] = 1;
}

std::shared_ptr<EmulatedUsbDevice> UsbTestbed::Plug(int bus, int port,
                                                    const UsbDeviceConfig& config) {
  auto* testbed = static_cast<UMockdevTestbed*>(testbed_);
  if (std::find(rootHubs_.begin(), rootHubs_.end(), bus) == rootHubs_.end()) AddRootHub(bus);
  // Device numbers go up with every plug, as the kernel hands them out, and wrap past 127.
  if (++nextDevnum_[bus] > 127) nextDevnum_[bus] = 2;
  const int devnum = nextDevnum_[bus];
  // The name is bus-port, e.g. 1-3, so plugging the same port twice reuses the name and the link
  // is replaced below.
  const std::string name = std::to_string(bus) + "-" + std::to_string(port);
  const std::string parent = Format("/sys/devices/usb%d", bus);
  const std::string devnode =
      Format("/dev/bus/usb/%03d/", bus) + Format("%03d", devnum);
  const std::string busText = Format("%d\n", bus);
  const std::string devText = Format("%d\n", devnum);
  const std::string vid = Format("%04x\n", config.vid);
  const std::string pid = Format("%04x\n", config.pid);
  const std::string busnum = Format("%03d", bus);
  const std::string devnumText = Format("%03d", devnum);
  // Minor numbers give each bus 128 slots, e.g. devnum 2 on bus 1 gives 189:1 and devnum 5 on bus
  // 2 gives 189:132.
  const std::string minor = Format("%d", (bus - 1) * 128 + devnum - 1);
  const std::string dev = "189:" + minor;
  const gchar* attributes[] = {"busnum", busText.c_str(), "devnum", devText.c_str(), "speed",
                               "12\n", "bConfigurationValue", "1\n", "idVendor", vid.c_str(),
                               "idProduct", pid.c_str(), "dev", dev.c_str(), nullptr};
  const gchar* properties[] = {"DEVNAME", devnode.c_str(), "DEVTYPE", "usb_device",
                               "BUSNUM", busnum.c_str(), "DEVNUM", devnumText.c_str(),
                               "MAJOR", "189", "MINOR", minor.c_str(), nullptr};
  gchar* syspath = umockdev_testbed_add_devicev(testbed, "usb", name.c_str(), parent.c_str(),
                                                const_cast<gchar**>(attributes),
                                                const_cast<gchar**>(properties));
  std::vector<uint8_t> descriptors = BoardDescriptors(config);
  umockdev_testbed_set_attribute_binary(testbed, syspath, "descriptors", descriptors.data(),
                                        static_cast<gint>(descriptors.size()));
  MakeNode(testbed, devnode, descriptors);
  // libusb reads the attributes through /sys/bus/usb/devices/<name>.
  const std::string sys = SysDir(testbed);
  const std::string link = sys + "/bus/usb/devices/" + name;
  ::unlink(link.c_str());
  const int ignored = ::symlink(("../../.." + std::string(syspath).substr(4)).c_str(), link.c_str());
  (void)ignored;

  auto device = std::make_shared<EmulatedUsbDevice>(config);
  // The ioctl handler is attached before the add event goes out.
  device->Attach(testbed, devnode);
  plugged_.push_back(Plugged{device, syspath, devnode});
  // everPlugged_ keeps a reference to every device for the test bed's life, even after Unplug
  // removes it from plugged_.
  everPlugged_.push_back(device);
  umockdev_testbed_uevent(testbed, syspath, "add");
  g_free(syspath);
  return device;
}

void UsbTestbed::Unplug(const std::shared_ptr<EmulatedUsbDevice>& device) {
  auto* testbed = static_cast<UMockdevTestbed*>(testbed_);
  const auto it = std::find_if(plugged_.begin(), plugged_.end(),
                               [&](const Plugged& p) { return p.device == device; });
  // A device that is not plugged is ignored.
  if (it == plugged_.end()) return;
  // Disconnect comes first, so pending URBs fail with -ESHUTDOWN and later requests with ENODEV
  // before the device leaves sysfs and /dev.
  device->Disconnect();
  umockdev_testbed_uevent(testbed, it->syspath.c_str(), "remove");
  const std::string sys = SysDir(testbed);
  const std::string name = it->syspath.substr(it->syspath.rfind('/') + 1);
  ::unlink((sys + "/bus/usb/devices/" + name).c_str());
  umockdev_testbed_remove_device(testbed, it->syspath.c_str());
  RemoveNode(testbed, it->devnode);
  plugged_.erase(it);
}

void UsbTestbed::UnplugAll() {
  while (!plugged_.empty()) Unplug(plugged_.back().device);
}

}  // namespace vq::test
