#include "usb/libusb/libusb_board.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <tuple>

namespace vq::usbhw {

// ---- Parsing --------------------------------------------------------------------------------

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches `word` (lower case) at `*text` ignoring case and moves past it.
bool Expect(const char** text, const char* word) {
  const char* p = *text;
  for (; *word != '\0'; ++word, ++p) {
    if (*p == '\0' || Lower(*p) != *word) return false;
  }
  *text = p;
  return true;
}

// Exactly four hex digits at `*text`.
bool ExpectHex16(const char** text, uint16_t* value) {
  uint16_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigit((*text)[i]);
    if (d < 0) return false;
    v = static_cast<uint16_t>((v << 4) | d);
  }
  *text += 4;
  *value = v;
  return true;
}

}  // namespace

bool ParseVidPid(const char* text, VidPid* out) {
  if (text == nullptr || out == nullptr) return false;
  VidPid id;
  const char* p = text;
  if (!Expect(&p, "vid_") || !ExpectHex16(&p, &id.vid) || !Expect(&p, "&pid_") ||
      !ExpectHex16(&p, &id.pid) || *p != '\0') {
    return false;
  }
  *out = id;
  return true;
}

bool ParseEndpointName(const char* name, uint32_t direction, uint8_t* address) {
  if (name == nullptr || address == nullptr) return false;
  if (direction != MPUSB_DIRECTION_WRITE && direction != MPUSB_DIRECTION_READ) return false;
  const char* p = name;
  if (!Expect(&p, "\\mchp_ep")) return false;
  // One or two decimal digits without a leading zero, 1..15 (endpoint 0 is the control pipe).
  if (*p < '1' || *p > '9') return false;
  unsigned number = static_cast<unsigned>(*p++ - '0');
  if (*p >= '0' && *p <= '9') number = number * 10 + static_cast<unsigned>(*p++ - '0');
  if (*p != '\0' || number > 15) return false;
  *address = static_cast<uint8_t>(direction == MPUSB_DIRECTION_READ ? (0x80u | number) : number);
  return true;
}

size_t ReadRequestSize(size_t length, size_t maxPacket) {
  if (maxPacket == 0) return length;
  const size_t packets = std::max<size_t>(1, (length + maxPacket - 1) / maxPacket);
  return packets * maxPacket;
}

bool operator<(const BoardLocation& a, const BoardLocation& b) {
  return std::tie(a.bus, a.ports, a.address) < std::tie(b.bus, b.ports, b.address);
}

bool operator==(const BoardLocation& a, const BoardLocation& b) {
  return a.bus == b.bus && a.ports == b.ports && a.address == b.address;
}

// ---- The library's state --------------------------------------------------------------------

namespace {

// One opened board: the libusb handle with interface 0 claimed, shared by the board's pipes.
// Destroyed (interface released, handle closed) with its last reference, always under the
// library's lock, so a new open of the same board never races the release.
struct Board {
  Board(libusb_device_handle* h, BoardLocation where) : handle(h), location(std::move(where)) {}
  ~Board() {
    libusb_release_interface(handle, kBoardInterface);
    libusb_close(handle);
  }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  libusb_device_handle* const handle;
  const BoardLocation location;
  std::atomic<bool> gone{false};  // the board was unplugged: every transfer fails at once
};

struct Pipe {
  std::shared_ptr<Board> board;
  uint8_t endpoint = 0;       // address with the direction bit
  uint8_t transferType = 0;   // LIBUSB_TRANSFER_TYPE_BULK or _INTERRUPT
  uint16_t maxPacket = 0;
};

// A matching device of one enumeration, in board order.
struct Candidate {
  libusb_device* device;
  BoardLocation location;
};

// libusb's device list, freed (and its devices unreferenced) when it goes out of scope.
class DeviceList {
 public:
  explicit DeviceList(libusb_context* ctx) {
    const ssize_t n = libusb_get_device_list(ctx, &list_);
    count_ = n > 0 ? static_cast<size_t>(n) : 0;
  }
  ~DeviceList() {
    if (list_ != nullptr) libusb_free_device_list(list_, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // The devices with this vendor and product, in board order.
  std::vector<Candidate> Matching(VidPid id) const {
    std::vector<Candidate> found;
    for (size_t i = 0; i < count_; ++i) {
      libusb_device* dev = list_[i];
      libusb_device_descriptor desc;
      if (libusb_get_device_descriptor(dev, &desc) != 0) continue;
      if (desc.idVendor != id.vid || desc.idProduct != id.pid) continue;
      Candidate c{dev, {}};
      c.location.bus = libusb_get_bus_number(dev);
      c.location.address = libusb_get_device_address(dev);
      uint8_t ports[8];
      const int depth = libusb_get_port_numbers(dev, ports, static_cast<int>(sizeof ports));
      if (depth > 0) c.location.ports.assign(ports, ports + depth);
      found.push_back(std::move(c));
    }
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.location < b.location; });
    return found;
  }

 private:
  libusb_device** list_ = nullptr;
  size_t count_ = 0;
};

struct EndpointInfo {
  uint8_t transferType = 0;
  uint16_t maxPacket = 0;
};

// Looks `address` up among the endpoints of interface 0 (alternate setting 0) of the active
// configuration; only bulk and interrupt endpoints with a packet size will do.
bool FindEndpoint(libusb_device* dev, uint8_t address, EndpointInfo* info) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(dev, &config) != 0 || config == nullptr) return false;
  bool found = false;
  for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
    const libusb_interface& itf = config->interface[i];
    for (int a = 0; a < itf.num_altsetting && !found; ++a) {
      const libusb_interface_descriptor& alt = itf.altsetting[a];
      if (alt.bInterfaceNumber != kBoardInterface || alt.bAlternateSetting != 0) continue;
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        if (ep.bEndpointAddress != address) continue;
        const uint8_t type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        const uint16_t maxPacket = ep.wMaxPacketSize & 0x07FF;
        if ((type == LIBUSB_TRANSFER_TYPE_BULK || type == LIBUSB_TRANSFER_TYPE_INTERRUPT) &&
            maxPacket > 0) {
          info->transferType = type;
          info->maxPacket = maxPacket;
          found = true;
        }
        break;
      }
    }
  }
  libusb_free_config_descriptor(config);
  return found;
}

// libusb waits forever on a time-out of 0; a caller's 0 means "do not wait", the shortest wait.
unsigned LibusbTimeout(uint32_t timeoutMs) { return timeoutMs == 0 ? 1u : timeoutMs; }

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Runs when the process ends or the shared library is unloaded: the boards still open are
  // released and libusb is shut down, so none of its threads outlives the code it runs.
  ~Library() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutDown_ = true;
    pipes_.Clear();
    boards_.clear();
    if (context_ != nullptr) {
      libusb_exit(context_);
      context_ = nullptr;
    }
  }

  uint32_t Count(const char* vidPid) {
    VidPid id;
    if (!ParseVidPid(vidPid, &id)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    libusb_context* ctx = ContextLocked();
    if (ctx == nullptr) return 0;
    DeviceList list(ctx);
    return static_cast<uint32_t>(list.Matching(id).size());
  }

  void* Open(uint32_t instance, const char* vidPid, const char* endpointName, uint32_t direction) {
    VidPid id;
    uint8_t endpoint = 0;
    if (!ParseVidPid(vidPid, &id) || !ParseEndpointName(endpointName, direction, &endpoint)) {
      return MPUSB_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    libusb_context* ctx = ContextLocked();
    if (ctx == nullptr) return MPUSB_INVALID_HANDLE;
    DeviceList list(ctx);
    const std::vector<Candidate> boards = list.Matching(id);
    if (instance >= boards.size()) return MPUSB_INVALID_HANDLE;
    const Candidate& chosen = boards[instance];

    EndpointInfo info;
    if (!FindEndpoint(chosen.device, endpoint, &info)) return MPUSB_INVALID_HANDLE;
    std::shared_ptr<Board> board = OpenBoardLocked(chosen);
    if (board == nullptr) return MPUSB_INVALID_HANDLE;

    auto pipe = std::make_shared<Pipe>();
    pipe->board = std::move(board);
    pipe->endpoint = endpoint;
    pipe->transferType = info.transferType;
    pipe->maxPacket = info.maxPacket;
    return pipes_.Add(std::move(pipe));
  }

  uint32_t Close(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The board goes with its last pipe, here under the lock (unless a transfer still holds it;
    // then it goes when that transfer hands its reference back, also under the lock).
    return pipes_.Remove(handle) != nullptr ? 1 : 0;
  }

  std::shared_ptr<Pipe> Find(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pipes_.Find(handle);
  }

  // Drops a transfer's reference under the lock (see Board).
  void Release(std::shared_ptr<Pipe>& pipe) {
    std::lock_guard<std::mutex> lock(mutex_);
    pipe.reset();
  }

 private:
  libusb_context* ContextLocked() {
    if (shutDown_) return nullptr;
    if (!initTried_) {
      initTried_ = true;
      libusb_context* ctx = nullptr;
      if (libusb_init(&ctx) == LIBUSB_SUCCESS) context_ = ctx;
    }
    return context_;
  }

  // The open board at this location, or the board newly opened with interface 0 claimed.
  std::shared_ptr<Board> OpenBoardLocked(const Candidate& chosen) {
    std::shared_ptr<Board> board;
    boards_.erase(std::remove_if(boards_.begin(), boards_.end(),
                                 [&](const std::weak_ptr<Board>& weak) {
                                   std::shared_ptr<Board> b = weak.lock();
                                   if (b == nullptr) return true;
                                   if (!b->gone.load() && b->location == chosen.location) {
                                     board = std::move(b);
                                   }
                                   return false;
                                 }),
                  boards_.end());
    if (board != nullptr) return board;

    libusb_device_handle* handle = nullptr;
    if (libusb_open(chosen.device, &handle) != LIBUSB_SUCCESS || handle == nullptr) return nullptr;
    // Lets a kernel driver that bound the interface step aside while we hold it (not every
    // platform can; the claim below then says whether the interface is free).
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, kBoardInterface) != LIBUSB_SUCCESS) {
      libusb_close(handle);
      return nullptr;
    }
    board = std::make_shared<Board>(handle, chosen.location);
    boards_.push_back(board);
    return board;
  }

  std::mutex mutex_;
  bool initTried_ = false;
  bool shutDown_ = false;
  libusb_context* context_ = nullptr;
  HandleTable<Pipe> pipes_;
  std::vector<std::weak_ptr<Board>> boards_;
};

Library& TheLibrary() {
  static Library library;
  return library;
}

// A pipe looked up for one transfer; hands its reference back under the library's lock.
class PipeRef {
 public:
  explicit PipeRef(void* handle) : pipe_(TheLibrary().Find(handle)) {}
  ~PipeRef() {
    if (pipe_ != nullptr) TheLibrary().Release(pipe_);
  }
  PipeRef(const PipeRef&) = delete;
  PipeRef& operator=(const PipeRef&) = delete;
  Pipe* operator->() const { return pipe_.get(); }
  Pipe& operator*() const { return *pipe_; }
  explicit operator bool() const { return pipe_ != nullptr; }

 private:
  std::shared_ptr<Pipe> pipe_;
};

bool IsReadPipe(const Pipe& pipe) { return (pipe.endpoint & LIBUSB_ENDPOINT_IN) != 0; }

// One transfer on `pipe`; `transferred` gets the bytes moved, also when the transfer fails.
int Transfer(const Pipe& pipe, unsigned char* buffer, int length, int* transferred,
             uint32_t timeoutMs) {
  *transferred = 0;
  libusb_device_handle* handle = pipe.board->handle;
  const unsigned timeout = LibusbTimeout(timeoutMs);
  const int rc = pipe.transferType == LIBUSB_TRANSFER_TYPE_INTERRUPT
                     ? libusb_interrupt_transfer(handle, pipe.endpoint, buffer, length,
                                                 transferred, timeout)
                     : libusb_bulk_transfer(handle, pipe.endpoint, buffer, length, transferred,
                                            timeout);
  *transferred = std::clamp(*transferred, 0, length);
  if (rc == LIBUSB_ERROR_NO_DEVICE) {
    pipe.board->gone.store(true);
  } else if (rc == LIBUSB_ERROR_PIPE) {
    // A stalled endpoint stays stalled until cleared; this call fails, the next may succeed.
    libusb_clear_halt(handle, pipe.endpoint);
  }
  return rc;
}

uint32_t ReadPipe(void* handle, void* data, uint32_t length, uint32_t* received,
                  uint32_t timeoutMs) {
  if (received != nullptr) *received = 0;
  PipeRef pipe(handle);
  if (!pipe || !IsReadPipe(*pipe) || pipe->board->gone.load()) return 0;
  if (length == 0) return 1;
  if (data == nullptr) return 0;
  const size_t request = ReadRequestSize(length, pipe->maxPacket);
  if (request > static_cast<size_t>(INT_MAX)) return 0;
  std::vector<unsigned char> buffer(request);
  int got = 0;
  const int rc = Transfer(*pipe, buffer.data(), static_cast<int>(request), &got,
                          timeoutMs);
  const uint32_t copied = std::min<uint32_t>(static_cast<uint32_t>(got), length);
  if (copied > 0) std::memcpy(data, buffer.data(), copied);
  if (received != nullptr) *received = copied;
  return rc == LIBUSB_SUCCESS ? 1 : 0;
}

}  // namespace

// ---- Entry points ---------------------------------------------------------------------------

uint32_t GetDllVersion() { return kLibusbDllVersion; }

uint32_t GetDeviceCount(const char* vidPid) { return TheLibrary().Count(vidPid); }

void* Open(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction,
           uint32_t /*reserved*/) {
  return TheLibrary().Open(instance, vidPid, endpoint, direction);
}

uint32_t Write(void* handle, const void* data, uint32_t length, uint32_t* sent,
               uint32_t timeoutMs) {
  if (sent != nullptr) *sent = 0;
  PipeRef pipe(handle);
  if (!pipe || IsReadPipe(*pipe) || pipe->board->gone.load()) return 0;
  if (length == 0) return 1;
  if (data == nullptr || length > static_cast<uint32_t>(INT_MAX)) return 0;
  int put = 0;
  // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
  auto* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
  const int rc = Transfer(*pipe, bytes, static_cast<int>(length), &put, timeoutMs);
  if (sent != nullptr) *sent = static_cast<uint32_t>(put);
  return rc == LIBUSB_SUCCESS ? 1 : 0;
}

uint32_t Read(void* handle, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs) {
  return ReadPipe(handle, data, length, received, timeoutMs);
}

uint32_t ReadInt(void* handle, void* data, uint32_t length, uint32_t* received,
                 uint32_t timeoutMs) {
  // The endpoint's descriptor already chose bulk or interrupt; both reads are the same here.
  return ReadPipe(handle, data, length, received, timeoutMs);
}

uint32_t Close(void* handle) { return TheLibrary().Close(handle); }

MpusbEntryPoints EntryPoints() {
  return MpusbEntryPoints{GetDllVersion, GetDeviceCount, Open, Write, Read, ReadInt, Close};
}

}  // namespace vq::usbhw
