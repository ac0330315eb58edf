// A small OBD ECU on the emulated J1850 bus: answers functional and physical requests, gives its
// address as in-frame response where a request asks for one, and lets the chip's engine report
// every sent frame and pass the answers through its header filter.
#include <utility>

#include "usb/emulated/j1850_engine.h"
#include "usb/include/j1850_crc.h"

namespace vq::emu {

namespace {

constexpr uint8_t kStartCommand = 0xB1;
constexpr uint8_t kStopCommand = 0xB2;
constexpr uint8_t kJ1850Family = 4;
constexpr uint8_t kHeaderH = 0x10;
constexpr uint8_t kHeaderK = 0x08;
constexpr uint8_t kHeaderY = 0x04;
constexpr uint8_t kResponsePriority = 0x40;  // priority 2
constexpr uint8_t kPositiveResponseOffset = 0x40;
constexpr uint8_t kCurrentData = 0x01;
constexpr size_t kMaxFrameBytes = 11;  // header and data

// Values of a few PIDs of service 01.
struct PidValue {
  uint8_t pid;
  std::vector<uint8_t> value;
};
const PidValue kPidValues[] = {
    {0x00, {0xBE, 0x1F, 0xB8, 0x10}},  // PIDs 01-20 supported
    {0x05, {0x7B}},                    // coolant 83 degrees C
    {0x0C, {0x1A, 0xF8}},              // 1726 rpm
    {0x0D, {0x00}},                    // 0 km/h
};

bool CrcRight(const std::vector<uint8_t>& wire) {
  return wire.size() >= 2 && J1850Crc(wire.data(), wire.size() - 1) == wire.back();
}

}  // namespace

bool J1850EcuPeer::AddressedToEcu(const std::vector<uint8_t>& wire) {
  // Three header bytes, a service byte and the CRC at least.
  if (wire.size() < 5 || (wire[0] & kHeaderH) || !CrcRight(wire)) return false;
  return (wire[0] & kHeaderY) ? wire[1] == kAddress : wire[1] == kFunctionalRequest;
}

std::vector<uint8_t> J1850EcuPeer::AnswerRequest(const std::vector<uint8_t>& wire) {
  if (!AddressedToEcu(wire)) return {};
  const uint8_t service = wire[3];
  if (service >= kPositiveResponseOffset) return {};  // a response, not a request
  const bool physical = (wire[0] & kHeaderY) != 0;
  std::vector<uint8_t> answer;
  answer.push_back(static_cast<uint8_t>((wire[0] & 0x1F) | kResponsePriority));
  answer.push_back(physical ? wire[2] : kFunctionalResponse);
  answer.push_back(kAddress);
  answer.push_back(static_cast<uint8_t>(service + kPositiveResponseOffset));
  answer.insert(answer.end(), wire.begin() + 4, wire.end() - 1);  // the parameters
  if (service == kCurrentData && wire.size() >= 6) {
    for (const PidValue& p : kPidValues) {
      if (p.pid == wire[4]) answer.insert(answer.end(), p.value.begin(), p.value.end());
    }
  }
  if (answer.size() > kMaxFrameBytes) answer.resize(kMaxFrameBytes);
  answer.push_back(J1850Crc(answer.data(), answer.size()));
  return answer;
}

std::vector<uint8_t> J1850EcuPeer::InFrameResponse(const std::vector<uint8_t>& wire) {
  if (!AddressedToEcu(wire) || (wire[0] & kHeaderK)) return {};
  return {kAddress};
}

void J1850EcuPeer::OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) {
  if ((flags & 0x0F) != 2) return;  // not a J1850 frame
  const J1850Engine engine(board);
  const std::vector<uint8_t> wire = J1850Engine::WireFrame(image);
  if (wire.empty()) return;
  board.QueueEventRecords({engine.SentReport(image, wire, InFrameResponse(wire))});
  const std::vector<uint8_t> answer = AnswerRequest(wire);
  if (answer.empty()) return;
  if (std::optional<EventRecord> report = engine.ReceivedReport(answer)) board.QueueEventRecords({*report});
}

void J1850EcuPeer::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length >= 3 && packet[0] == kStartCommand && packet[2] == kJ1850Family) {
    board.SetEchoSentJ1850(false);  // the engine reports sent frames itself
  } else if (length >= 1 && packet[0] == kStopCommand) {
    board.SetEchoSentJ1850(true);
  }
}

}  // namespace vq::emu
