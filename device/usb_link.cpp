/*
 * Loads the USB library at run time, keeps its seven entry points and the two pipe handles in
 * globals, and turns each device operation into one fixed-layout packet written through those
 * pipes. Calls go in order: LoadUsbLibrary (or BindUsbEntryPoints), then OpenUsbDevice with
 * g_DeviceNumber already set, then the command helpers. Each call checks for a null entry point or
 * a closed pipe before using it. Commands are built in shared buffers, so any byte a command
 * leaves unset carries over from the previous command that used the same buffer.
 */
#include "device/usb_link.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/message_box.h"

namespace vq {

uint8_t g_ReplyPacket[kPacketSize];
uint8_t g_CmdPacket[kPacketSize];
uint8_t g_TxFramePacket[kPacketSize];
uint8_t g_RegCmdPacket[kPacketSize];

std::atomic<int> g_ProtocolRunning{0};
std::atomic<int> g_SendFrameRequest{0};
std::atomic<int> g_DeviceConnected{0};
std::atomic<uint16_t> g_DeviceNumber{0};

void* g_UsbLibrary = nullptr;
MPUSBGetDLLVersionFn g_MPUSBGetDLLVersion = nullptr;
MPUSBGetDeviceCountFn g_MPUSBGetDeviceCount = nullptr;
MPUSBOpenFn g_MPUSBOpen = nullptr;
MPUSBWriteFn g_MPUSBWrite = nullptr;
MPUSBReadFn g_MPUSBRead = nullptr;
MPUSBReadIntFn g_MPUSBReadInt = nullptr;
MPUSBCloseFn g_MPUSBClose = nullptr;
// The pipes start closed, so every write and read fails until OpenUsbDevice succeeds.
void* g_UsbWritePipe = MPUSB_INVALID_HANDLE;
void* g_UsbReadPipe = MPUSB_INVALID_HANDLE;

UsbOperation::UsbOperation() : handle_(MPUSB_INVALID_HANDLE) {
  g_ProtocolRunning.store(0);
  g_SendFrameRequest.store(0);
}
UsbOperation::~UsbOperation() = default;
UsbOperation g_UsbOperation;

namespace {

// Nulling every pointer makes the null checks in the helpers refuse calls into a library that is
// no longer loaded.
void ClearEntryPoints() {
  g_MPUSBGetDLLVersion = nullptr;
  g_MPUSBGetDeviceCount = nullptr;
  g_MPUSBOpen = nullptr;
  g_MPUSBWrite = nullptr;
  g_MPUSBRead = nullptr;
  g_MPUSBReadInt = nullptr;
  g_MPUSBClose = nullptr;
}

template <typename Fn>
Fn Resolve(void* library, const char* name) {
  // dlsym gives null for a missing symbol; LoadUsbLibraryFrom checks for that.
  return reinterpret_cast<Fn>(::dlsym(library, name));
}

// Both the invalid-handle value and null count as closed.
bool PipeOpen(void* pipe) { return pipe != MPUSB_INVALID_HANDLE && pipe != nullptr; }

}  // namespace

int LoadUsbLibrary() { return LoadUsbLibraryFrom(kUsbLibraryName); }

int LoadUsbLibraryFrom(const std::string& name) {
  // Freeing first means a reload never keeps the previous handle. Entry points bound by
  // BindUsbEntryPoints stay bound, because g_UsbLibrary is null for them.
  FreeUsbLibrary();
  // RTLD_NOW resolves all symbols at load, so unresolved dependencies fail here rather than at the
  // first call.
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fputs("Error loading mpusbapi.dll\r\n", stdout);
    std::fflush(stdout);
    return 0;
  }
  UsbEntryPoints entry{};
  entry.getDllVersion = Resolve<MPUSBGetDLLVersionFn>(library, "_MPUSBGetDLLVersion");
  entry.getDeviceCount = Resolve<MPUSBGetDeviceCountFn>(library, "_MPUSBGetDeviceCount");
  entry.open = Resolve<MPUSBOpenFn>(library, "_MPUSBOpen");
  entry.write = Resolve<MPUSBWriteFn>(library, "_MPUSBWrite");
  entry.read = Resolve<MPUSBReadFn>(library, "_MPUSBRead");
  entry.readInt = Resolve<MPUSBReadIntFn>(library, "_MPUSBReadInt");
  entry.close = Resolve<MPUSBCloseFn>(library, "_MPUSBClose");
  // All seven are required, so a single missing symbol rejects the whole library.
  if (!entry.getDllVersion || !entry.getDeviceCount || !entry.open || !entry.write || !entry.read ||
      !entry.readInt || !entry.close) {
    ::dlclose(library);
    g_UsbLibrary = nullptr;
    ClearEntryPoints();
    std::fputs("GetProcAddress Error\r\n", stdout);
    std::fflush(stdout);
    return 0;
  }
  BindUsbEntryPoints(entry);
  g_UsbLibrary = library;
  return 1;
}

void FreeUsbLibrary() {
  if (g_UsbLibrary != nullptr) {
    ::dlclose(g_UsbLibrary);
    g_UsbLibrary = nullptr;
    ClearEntryPoints();
  }
}

void BindUsbEntryPoints(const UsbEntryPoints& entry) {
  g_MPUSBGetDLLVersion = entry.getDllVersion;
  g_MPUSBGetDeviceCount = entry.getDeviceCount;
  g_MPUSBOpen = entry.open;
  g_MPUSBWrite = entry.write;
  g_MPUSBRead = entry.read;
  g_MPUSBReadInt = entry.readInt;
  g_MPUSBClose = entry.close;
}

uint32_t UsbGetDeviceCount() {
  if (g_MPUSBGetDeviceCount == nullptr) return 0;
  // Counts the boards that match the board's vendor and product string; 0 while nothing is bound.
  return g_MPUSBGetDeviceCount(kBoardVidPid);
}

int OpenUsbDevice() {
  if (g_MPUSBOpen == nullptr) return 0;
  const uint32_t instance = g_DeviceNumber.load();
  g_UsbWritePipe = g_MPUSBOpen(instance, kBoardVidPid, kBoardEndpoint, MPUSB_DIRECTION_WRITE, 0);
  g_UsbReadPipe = g_MPUSBOpen(instance, kBoardVidPid, kBoardEndpoint, MPUSB_DIRECTION_READ, 0);
  // If only one pipe opened, CloseUsbDevice closes it and resets both, so no half-open pair
  // remains.
  if (!PipeOpen(g_UsbWritePipe) || !PipeOpen(g_UsbReadPipe)) {
    CloseUsbDevice();
    return 0;
  }
  return 1;
}

void CloseUsbDevice() {
  // Without a close entry point the handles are only forgotten; both are reset in either case.
  if (g_MPUSBClose != nullptr) {
    if (PipeOpen(g_UsbWritePipe)) g_MPUSBClose(g_UsbWritePipe);
    if (PipeOpen(g_UsbReadPipe)) g_MPUSBClose(g_UsbReadPipe);
  }
  g_UsbWritePipe = MPUSB_INVALID_HANDLE;
  g_UsbReadPipe = MPUSB_INVALID_HANDLE;
}

int WritePacket(uint32_t length, const uint8_t* buffer) {
  if (g_MPUSBWrite == nullptr || !PipeOpen(g_UsbWritePipe)) return 0;
  uint32_t sent = 0;
  return g_MPUSBWrite(g_UsbWritePipe, buffer, length, &sent, kWriteTimeoutMs) != 0 ? 1 : 0;
}

int ReadPacket(uint32_t timeoutMs, uint32_t length, uint8_t* buffer) {
  if (g_MPUSBRead == nullptr || !PipeOpen(g_UsbReadPipe)) return -1;
  uint32_t received = 0;
  // A zero return from the library covers both failure and time-out.
  if (g_MPUSBRead(g_UsbReadPipe, buffer, length, &received, timeoutMs) == 0) return -1;
  // A library that claims more than it was asked for cannot have written it here.
  return static_cast<int>(std::min(received, length));
}

int WriteRegister(uint8_t reg, uint8_t value) {
  // Four bytes are sent but only three are set here; byte 3 keeps whatever the last user of
  // g_RegCmdPacket left in it.
  g_RegCmdPacket[0] = CMD_WRITE_REGISTER;
  g_RegCmdPacket[1] = reg;
  g_RegCmdPacket[2] = value;
  return WritePacket(4, g_RegCmdPacket);
}

int ReadRegister(uint8_t reg, uint8_t& value) {
  g_CmdPacket[0] = CMD_READ_REGISTER;
  g_CmdPacket[1] = reg;
  g_CmdPacket[2] = 0x04;
  g_CmdPacket[3] = 0x00;
  if (WritePacket(4, g_CmdPacket) == 0) {
    AppMessageBox("Device Write Error!", kMbOk | kMbIconExclamation);
    return 0;
  }
  // The reply goes into the shared g_ReplyPacket, limited to 64 bytes; `value` changes only on
  // success.
  const int got = ReadPacket(kReplyTimeoutMs, kShortReplySize, g_ReplyPacket);
  // A failed read (-1) also lands here.
  if (got <= 2) {
    // A reply too short to hold byte 2 carries no value either.
    AppMessageBox("Device Read Error!", kMbOk | kMbIconExclamation);
    return 0;
  }
  value = g_ReplyPacket[2];
  return 1;
}

int WriteRegisterBlock(uint8_t block, uint8_t count, const uint8_t* data) {
  g_RegCmdPacket[0] = CMD_WRITE_BLOCK;
  g_RegCmdPacket[1] = block;
  g_RegCmdPacket[2] = count;
  g_RegCmdPacket[3] = 0x00;
  // A count of at most 255 always fits in the 264 bytes of data room.
  if (count > 0) std::memcpy(g_RegCmdPacket + 4, data, count);
  return WritePacket(4u + count, g_RegCmdPacket);
}

int WriteFrameData(uint8_t target, uint16_t length, const uint8_t* data) {
  // The length goes into bytes 2-3, little-endian. Example: 300 is cut to 264 = 0x0108, giving
  // bytes 0x08, 0x01.
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(length, kPacketDataSize));
  g_RegCmdPacket[0] = CMD_WRITE_DATA;
  g_RegCmdPacket[1] = target;
  g_RegCmdPacket[2] = static_cast<uint8_t>(n & 0xFF);
  g_RegCmdPacket[3] = static_cast<uint8_t>(n >> 8);
  if (n > 0) std::memcpy(g_RegCmdPacket + 4, data, n);
  return WritePacket(4u + n, g_RegCmdPacket);
}

int WriteHdFilterEntry(uint8_t index, uint8_t value) {
  g_RegCmdPacket[0] = CMD_WRITE_TABLE_BYTE;
  g_RegCmdPacket[1] = 0x02;
  g_RegCmdPacket[2] = index;
  g_RegCmdPacket[3] = value;
  return WritePacket(4, g_RegCmdPacket);
}

int SendVCommand(uint8_t argument) {
  g_RegCmdPacket[0] = CMD_V;
  g_RegCmdPacket[1] = argument;
  // Byte 3 keeps the previous content of g_RegCmdPacket.
  g_RegCmdPacket[2] = 0x00;
  return WritePacket(4, g_RegCmdPacket);
}

int ResetProtocolEngine() {
  // Register 0x0E gets bit 5 set and then cleared, so it ends at 0; ResetJ1850Engine instead
  // leaves 0x0E at 0x10.
  WriteRegister(0x0D, 0x00);
  WriteRegister(0x0E, 0x20);
  WriteRegister(0x0E, 0x00);
  return 1;
}

int ResetJ1850Engine() {
  WriteRegister(0x0D, 0x00);
  WriteRegister(0x0E, 0x10);
  return 1;
}

int SendStartCommand(uint8_t mode, uint8_t family, uint8_t extra) {
  g_CmdPacket[0] = CMD_START;
  g_CmdPacket[1] = mode;
  g_CmdPacket[2] = family;
  g_CmdPacket[3] = extra;
  return WritePacket(4, g_CmdPacket);
}

int SendStopCommand() {
  g_CmdPacket[0] = CMD_STOP;
  // Example: after SendStartCommand(m, f, e), this sends [0xB2, m, 0x07, e].
  g_CmdPacket[2] = 0x07;
  return WritePacket(4, g_CmdPacket);
}

int SendPollCommand() {
  g_CmdPacket[0] = CMD_POLL;
  // Byte 1 is whatever the last g_CmdPacket command left. Example: after ReadRegister(0x31) it
  // stays 0x31, and after a start with mode 0x85 it becomes 0x05.
  g_CmdPacket[1] = static_cast<uint8_t>(g_CmdPacket[1] & 0x7F);
  g_CmdPacket[2] = 0x04;
  g_CmdPacket[3] = 0x00;
  return WritePacket(4, g_CmdPacket);
}

}  // namespace vq
