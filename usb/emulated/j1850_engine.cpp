// The chip's J1850 engine on the emulated board: CRC, header filter and in-frame responses, from
// the settings the host downloaded.
#include "usb/emulated/j1850_engine.h"

#include <algorithm>

#include "usb/include/j1850_crc.h"

namespace vq::emu {

namespace {

// The frame starts at record byte 4, after the flags (byte 0), the length and IFR count (byte 1)
// and the kind (byte 3).
constexpr size_t kFrameOffset = 4;
constexpr size_t kRoom = 12;  // frame and IFR bytes in a record
constexpr uint8_t kFlagPwm = 0x01;
constexpr uint8_t kFlagNb = 0x04;
constexpr uint8_t kFlagOneByteHeader = 0x08;
constexpr uint8_t kFlagReceived = 0x80;
constexpr uint8_t kHeaderH = 0x10;
constexpr uint8_t kHeaderK = 0x08;
constexpr uint8_t kHeaderY = 0x04;

// Copies at most N bytes: a longer source is cut, and a shorter one leaves the rest of `to` as it
// was, which is zero straight after construction.
template <size_t N>
void CopyInto(std::array<uint8_t, N>& to, const std::vector<uint8_t>& from) {
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), N)), to.begin());
}

}  // namespace

EventRecord J1850EventRecord(uint8_t flags, const std::vector<uint8_t>& frame, const std::vector<uint8_t>& ifr) {
  EventRecord record{};
  const size_t length = std::min(frame.size(), kRoom);
  // The frame takes its room first and the IFR gets what is left: a 7-byte frame with a 9-byte IFR
  // keeps 5 IFR bytes, so byte 1 is 7 | 5 << 4 = 0x57.
  const size_t ifrCount = std::min(ifr.size(), kRoom - length);
  record[0] = flags;
  record[1] = static_cast<uint8_t>(length | ifrCount << 4);
  record[3] = 0x20;
  std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length), record.begin() + kFrameOffset);
  std::copy(ifr.begin(), ifr.begin() + static_cast<std::ptrdiff_t>(ifrCount),
            record.begin() + static_cast<std::ptrdiff_t>(kFrameOffset + length));
  return record;
}

// Takes a snapshot of the board. Settings the host downloads later are not seen by an engine that
// is already built, so the shown callers build a fresh one for each frame.
J1850Engine::J1850Engine(const EmulatedBoard& board) {
  jcon0_ = board.Register(8);
  mode_ = board.Register(9);
  ifr3Length_ = {board.Register(6), board.Register(7)};
  CopyInto(yzzcon_, board.Block(0));
  CopyInto(idbuff_, board.Block(3));
  CopyInto(ifr3_[0], board.Block(4));
  CopyInto(ifr3_[1], board.Block(5));
  CopyInto(idifrcon_, board.Data(1));
  CopyInto(hdfilter_, board.Data(2));
}

std::vector<uint8_t> J1850Engine::WireFrame(const EventRecord& image) {
  // The length nibble counts the CRC slot too. The image's last counted byte is dropped and
  // replaced by a freshly computed CRC. A nibble of 5 copies four bytes and appends the CRC. Below
  // 2 there is no header byte in front of the slot.
  const size_t length = std::min<size_t>(image[1] & 0x0F, kRoom);
  if (length < 2) return {};
  std::vector<uint8_t> wire(image.begin() + kFrameOffset, image.begin() + static_cast<std::ptrdiff_t>(kFrameOffset + length - 1));
  wire.push_back(J1850Crc(wire.data(), wire.size()));
  return wire;
}

bool J1850Engine::IsOneByteHeader(const std::vector<uint8_t>& wire) const {
  // JCON0 bit 0 makes every frame one-byte. Otherwise the H bit of the first byte decides for each
  // frame.
  return OneByteHeaders() || (!wire.empty() && (wire[0] & kHeaderH));
}

EventRecord J1850Engine::SentReport(const EventRecord& image, const std::vector<uint8_t>& wire,
                                    const std::vector<uint8_t>& ifr) const {
  uint8_t flags = Pwm() ? kFlagPwm : 0;
  // The one-byte flag set in the host's image carries over even when the bus would read the header
  // as three bytes.
  if ((image[0] & kFlagOneByteHeader) || IsOneByteHeader(wire)) flags |= kFlagOneByteHeader;
  return J1850EventRecord(flags, wire, ifr);
}

bool J1850Engine::Accepts(const std::vector<uint8_t>& wire) const {
  if (wire.size() < 2) return false;
  // HDFILTER is indexed by the header byte for one-byte headers (bit 0). For three-byte headers it
  // is indexed by the target byte: bit 1 for physical (Y set), bit 2 for functional.
  if (IsOneByteHeader(wire)) return (hdfilter_[wire[0]] & 0x01) != 0;
  if (wire.size() < 4) return false;  // three header bytes and the CRC
  const uint8_t bit = (wire[0] & kHeaderY) ? 0x02 : 0x04;
  return (hdfilter_[wire[1]] & bit) != 0;
}

std::vector<uint8_t> J1850Engine::InFrameResponse(const std::vector<uint8_t>& wire, bool& nb) const {
  nb = false;
  if (wire.size() < 2 || (wire[0] & kHeaderK)) return {};  // no IFR asked for
  // The low three bits of the first byte (Y Z Z) select one of the eight YZZCON entries.
  const uint8_t control = IsOneByteHeader(wire) ? idifrcon_[wire[0]] : yzzcon_[wire[0] & 0x07];
  // In the control byte, bits 4-5 are the IFR type, bit 6 is NB, bit 3 selects the IFR3 buffer and
  // bits 0-2 select the IDBUFF byte.
  const uint8_t type = (control >> 4) & 0x03;
  if (type == 0) return {};
  nb = !Pwm() && (control & 0x40);
  if (type != 3) return {idbuff_[control & 0x07]};
  const int buffer = (control >> 3) & 0x01;
  const bool withCrc = (jcon0_ & 0x02) != 0;
  size_t count = ifr3Length_[buffer];
  // With the CRC on, the stored length includes the CRC slot, so one data byte fewer is copied and
  // a fresh CRC follows. A length of 4 gives three data bytes plus the CRC.
  if (withCrc && count > 0) --count;
  // Each IFR3 buffer holds at most 10 bytes, however large the length register is.
  count = std::min<size_t>(count, ifr3_[buffer].size());
  std::vector<uint8_t> ifr(ifr3_[buffer].begin(), ifr3_[buffer].begin() + static_cast<std::ptrdiff_t>(count));
  if (withCrc && !ifr.empty()) ifr.push_back(J1850Crc(ifr.data(), ifr.size()));
  return ifr;
}

EventRecord J1850Engine::ReceivedRecord(const std::vector<uint8_t>& wire) const {
  bool nb = false;
  const std::vector<uint8_t> ifr = InFrameResponse(wire, nb);
  uint8_t flags = kFlagReceived | (Pwm() ? kFlagPwm : 0);
  if (IsOneByteHeader(wire)) flags |= kFlagOneByteHeader;
  // NB is flagged only when an IFR is actually sent.
  if (nb && !ifr.empty()) flags |= kFlagNb;
  return J1850EventRecord(flags, wire, ifr);
}

std::optional<EventRecord> J1850Engine::ReceivedReport(const std::vector<uint8_t>& wire) const {
  // Filtering happens only here; ReceivedRecord passes every frame.
  if (!Accepts(wire)) return std::nullopt;
  return ReceivedRecord(wire);
}

}  // namespace vq::emu
