// Stub: the interface compiles; the model follows.
#include "usb/emulated/emulated_board.h"

namespace vq::emu {

struct EmulatedBoard::State {};

EmulatedBoard::EmulatedBoard() : state_(std::make_unique<State>()) {}
void EmulatedBoard::SetIdentity(uint8_t, uint8_t) {}
uint8_t EmulatedBoard::ChipId() const { return kDefaultChipId; }
uint8_t EmulatedBoard::Version() const { return kDefaultVersion; }
uint8_t EmulatedBoard::Register(uint8_t) const { return 0; }
void EmulatedBoard::SetRegister(uint8_t, uint8_t) {}
std::vector<uint8_t> EmulatedBoard::Block(uint8_t) const { return {}; }
std::vector<uint8_t> EmulatedBoard::Data(uint8_t) const { return {}; }
std::vector<FifoFrame> EmulatedBoard::FifoFrames() const { return {}; }
std::vector<TransmittedImage> EmulatedBoard::TransmittedImages() const { return {}; }
uint8_t EmulatedBoard::TableByte(uint8_t) const { return 0; }
bool EmulatedBoard::EngineRunning() const { return false; }
uint8_t EmulatedBoard::EngineMode() const { return 0; }
uint8_t EmulatedBoard::EngineFamily() const { return 0; }
std::vector<std::vector<uint8_t>> EmulatedBoard::WrittenPackets() const { return {}; }
size_t EmulatedBoard::WrittenCount() const { return 0; }
void EmulatedBoard::ClearLog() {}
bool EmulatedBoard::WaitForWrite(const std::function<bool(const std::vector<uint8_t>&)>&, int) { return false; }
bool EmulatedBoard::WaitForWriteCount(size_t, int) { return false; }
size_t EmulatedBoard::ReadCount() const { return 0; }
bool EmulatedBoard::WaitForReadCount(size_t, int) { return false; }
void EmulatedBoard::QueueByteFrame(uint16_t, const std::vector<uint8_t>&) {}
void EmulatedBoard::QueueEventRecords(const std::vector<EventRecord>&) {}
void EmulatedBoard::QueueRawReply(const std::vector<uint8_t>&) {}
size_t EmulatedBoard::QueuedBusItems() const { return 0; }
void EmulatedBoard::TripProtection() {}
void EmulatedBoard::SetPeer(std::shared_ptr<BusPeer>) {}
std::shared_ptr<BusPeer> EmulatedBoard::Peer() const { return nullptr; }
void EmulatedBoard::SetEchoSentJ1850(bool) {}
void EmulatedBoard::MakeRegisterBusy(uint8_t, uint8_t, int) {}
void EmulatedBoard::FailWrite(int, FaultKind) {}
void EmulatedBoard::FailRead(int, FaultKind) {}
void EmulatedBoard::HoldReads(bool) {}
void EmulatedBoard::Unplug() {}
void EmulatedBoard::Plug() {}
bool EmulatedBoard::Plugged() const { return true; }

void KLineEcuPeer::OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) {}
std::vector<uint8_t> KLineEcuPeer::AnswerRequest(const std::vector<uint8_t>&) { return {}; }
std::vector<uint8_t> KLineEcuPeer::SlowInitReply() { return {0x00, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08}; }

namespace {
EmulatedBoard& TheBoard() {
  static EmulatedBoard board;
  return board;
}
uint32_t StubVersion() { return kEmulatedDllVersion; }
uint32_t StubCount(const char*) { return 0; }
void* StubOpen(uint32_t, const char*, const char*, uint32_t, uint32_t) { return MPUSB_INVALID_HANDLE; }
uint32_t StubWrite(void*, const void*, uint32_t, uint32_t* sent, uint32_t) {
  if (sent) *sent = 0;
  return 0;
}
uint32_t StubRead(void*, void*, uint32_t, uint32_t* received, uint32_t) {
  if (received) *received = 0;
  return 0;
}
uint32_t StubClose(void*) { return 0; }
}  // namespace

void ResetBoards() {}
size_t AttachBoard() { return 0; }
EmulatedBoard& Board(size_t) { return TheBoard(); }
size_t BoardCount() { return 1; }
void SetLatencyMs(int) {}
int LatencyMs() { return kDefaultLatencyMs; }
void SetFaultTimeoutMs(int) {}
size_t OpenHandleCount() { return 0; }

MpusbEntryPoints EntryPoints() {
  return MpusbEntryPoints{StubVersion, StubCount, StubOpen, StubWrite, StubRead, StubRead, StubClose};
}

}  // namespace vq::emu
