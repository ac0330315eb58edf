// The only road to the evaluation board: the run-time loaded USB library, the two pipes of the
// chosen board, the four packet buffers and the small device operations every console and worker
// uses. All results are 1 for success and 0 for failure unless said otherwise.
//
// Threads: while a worker runs only the worker talks to the board; the user-interface thread then
// only fills g_TxFramePacket while g_SendFrameRequest is 0 and sets the flag last. The flags that
// both threads touch are atomics; the buffers follow that one-writer rule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "usb/include/mpusbapi.h"

namespace vq {

// ---- The board's identity on the bus -------------------------------------------------------
constexpr const char* kBoardVidPid = "vid_04d8&pid_000c";
constexpr const char* kBoardEndpoint = "\\MCHP_EP1";
constexpr const char* kUsbLibraryName = "libmpusbapi.so";

// ---- Packets --------------------------------------------------------------------------------
constexpr size_t kPacketSize = 268;      // every packet buffer
constexpr size_t kPacketDataSize = 264;  // room after the 4-byte head
constexpr size_t kShortReplySize = 64;   // identity and register-read replies

// Command bytes.
constexpr uint8_t CMD_GET_ID = 0x00;
constexpr uint8_t CMD_READ_REGISTER = 0x50;  // 'P'
constexpr uint8_t CMD_WRITE_REGISTER = 0x52;  // 'R'
constexpr uint8_t CMD_WRITE_BLOCK = 0x54;  // 'T'
constexpr uint8_t CMD_WRITE_TABLE_BYTE = 0x55;
constexpr uint8_t CMD_V = 0x56;  // 'V'
constexpr uint8_t CMD_WRITE_DATA = 0x57;  // 'W'
constexpr uint8_t CMD_UART_RAW = 0x60;
constexpr uint8_t CMD_POLL = 0xA0;
constexpr uint8_t CMD_WAKE = 0xAB;
constexpr uint8_t CMD_START = 0xB1;
constexpr uint8_t CMD_STOP = 0xB2;

// Reply flags (byte 1 of a reply).
constexpr uint8_t REPLY_KLINE_PROTECTION = 0x08;
constexpr uint8_t REPLY_KLINE_FRAME = 0x10;
constexpr uint8_t REPLY_TX_DONE = 0x80;

// 'W' targets.
constexpr uint8_t kDataTargetFrameFifo = 0x3F;  // the UART engine's frame FIFO
constexpr uint8_t kDataTargetCanLongBuffer = 0x3E;
constexpr uint8_t kDataTargetLinIdTable = 0x2F;

// Engine families of CMD_START's byte 2.
constexpr uint8_t kEngineCan = 1;
constexpr uint8_t kEngineUart = 2;
constexpr uint8_t kEngineJ1850 = 4;

// Time-outs (ms).
constexpr uint32_t kWriteTimeoutMs = 500;
constexpr uint32_t kReplyTimeoutMs = 1500;
constexpr uint32_t kIdentityTimeoutMs = 100;

// Busy-flag registers the workers read.
constexpr uint8_t kRegUartEngineStatus = 0x31;  // bit 7: UART engine busy
constexpr uint8_t kRegCanLongBufferStatus = 0x2A;  // bit 0: CAN long buffer busy
constexpr uint8_t kRegJ1850TxStatus = 0x0A;  // bit 4: J1850 transmit busy

// The four packet buffers. Bytes a command does not set keep what the previous command left.
extern uint8_t g_ReplyPacket[kPacketSize];    // in: every read
extern uint8_t g_CmdPacket[kPacketSize];      // out: identity, register read, start, poll, stop
extern uint8_t g_TxFramePacket[kPacketSize];  // out: the one queued transmit packet
extern uint8_t g_RegCmdPacket[kPacketSize];   // out: register, block, data and table writes

// ---- Shared state ---------------------------------------------------------------------------
extern std::atomic<int> g_ProtocolRunning;  // 1 while a worker is to run
extern std::atomic<int> g_SendFrameRequest;  // 1 while g_TxFramePacket waits for the worker
extern std::atomic<int> g_DeviceConnected;  // 1 while the pipes are open
extern std::atomic<uint16_t> g_DeviceNumber;  // index of the chosen board

// ---- The library ----------------------------------------------------------------------------
extern void* g_UsbLibrary;  // dlopen handle; nullptr when not loaded
extern MPUSBGetDLLVersionFn g_MPUSBGetDLLVersion;
extern MPUSBGetDeviceCountFn g_MPUSBGetDeviceCount;
extern MPUSBOpenFn g_MPUSBOpen;
extern MPUSBWriteFn g_MPUSBWrite;
extern MPUSBReadFn g_MPUSBRead;
extern MPUSBReadIntFn g_MPUSBReadInt;
extern MPUSBCloseFn g_MPUSBClose;
extern void* g_UsbWritePipe;  // MPUSB_INVALID_HANDLE when closed
extern void* g_UsbReadPipe;

using UsbEntryPoints = MpusbEntryPoints;

// Holds no state of its own: its one global instance clears the run and send flags before main.
class UsbOperation {
 public:
  UsbOperation();
  virtual ~UsbOperation();

 private:
  void* handle_;
};
extern UsbOperation g_UsbOperation;

// Loads "libmpusbapi.so" through the dynamic loader's normal search and resolves the seven entry
// points. Prints "Error loading mpusbapi.dll\r\n" or "GetProcAddress Error\r\n" to standard output
// and returns 0 on failure (a library missing an entry point is freed).
int LoadUsbLibrary();
// The same for a given file name or path.
int LoadUsbLibraryFrom(const std::string& name);
void FreeUsbLibrary();
// Uses entry points that are already in the process (tests bind the emulated board this way);
// g_UsbLibrary stays null.
void BindUsbEntryPoints(const UsbEntryPoints& entryPoints);

uint32_t UsbGetDeviceCount();
int OpenUsbDevice();
void CloseUsbDevice();

// One write of `length` bytes (500 ms). The count actually sent is not compared.
int WritePacket(uint32_t length, const uint8_t* buffer);
// One read of up to `length` bytes: the number of bytes read, or -1 on failure or time-out.
int ReadPacket(uint32_t timeoutMs, uint32_t length, uint8_t* buffer);

int WriteRegister(uint8_t reg, uint8_t value);
// Reads a register into `value` (reply byte 2). On failure shows "Device Write Error!" or
// "Device Read Error!" and leaves `value` unchanged.
int ReadRegister(uint8_t reg, uint8_t& value);
int WriteRegisterBlock(uint8_t block, uint8_t count, const uint8_t* data);
// `length` is bounded by the buffer's room (264 bytes).
int WriteFrameData(uint8_t target, uint16_t length, const uint8_t* data);
int WriteHdFilterEntry(uint8_t index, uint8_t value);
int SendVCommand(uint8_t argument);
// Register writes 0x0D=0x00, 0x0E=0x20, 0x0E=0x00; failures are not reported: always 1.
int ResetProtocolEngine();
// Register writes 0x0D=0x00, 0x0E=0x10; always 1.
int ResetJ1850Engine();

// Fills g_CmdPacket with the start command [0xB1, mode, family, extra] and writes it (4 bytes).
int SendStartCommand(uint8_t mode, uint8_t family, uint8_t extra = 0x00);
// Writes the stop command [0xB2, byte 1 unchanged, 0x07, byte 3 unchanged] from g_CmdPacket.
int SendStopCommand();
// Writes the poll [0xA0, byte 1 with bit 7 cleared, 0x04, 0x00] from g_CmdPacket.
int SendPollCommand();

}  // namespace vq
