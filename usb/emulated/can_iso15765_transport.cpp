// The chip's ISO 15765-2 transport (PTYPE 0, and 1 with an address-extension byte in front of
// every frame's PCI), as the emulated CAN engine runs it.
#include <algorithm>
#include <chrono>
#include <optional>

#include "usb/emulated/can_engine.h"

namespace vq::emu {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kSingleFrameBuffer = 0x1E;  // CTXB0
constexpr uint8_t kFirstFrameBuffer = 0x23;  // CTXB5
constexpr uint8_t kFc0Block = 0x24;          // CTXB6
constexpr uint8_t kFc1Block = 0x25;          // CTXB7
constexpr uint8_t kRxfc0Block = 0x27;
constexpr uint8_t kRxfc1Block = 0x28;
constexpr uint8_t kRegNbs = 0x60;            // N_BS, x5 ms
constexpr uint8_t kTransportError = 0x01;    // CINTF1 bit of an ended transfer
// Consecutive frames sent in one exchange when STmin is 0 (a saturated bus between two polls).
constexpr int kFramesPerTick = 16;

// STmin as a duration: 0-127 ms, 0xF1-0xF9 100-900 us, anything else 127 ms.
std::chrono::microseconds StMinDuration(uint8_t st) {
  if (st <= 0x7F) return std::chrono::milliseconds(st);
  if (st >= 0xF1 && st <= 0xF9) return std::chrono::microseconds((st - 0xF0) * 100);
  return std::chrono::milliseconds(127);
}

class Iso15765Transport : public CanTransport {
 public:
  void Reset(CanChip& /*chip*/) override { transfer_.reset(); }

  void OnTransmitBuffer(CanChip& chip, uint8_t block, const CanFrame& first, const std::vector<uint8_t>& buffer,
                        uint8_t count) override {
    // A frame written into CTXB0 while the chip runs goes out as it is (the ECU simulator's single
    // frames); the host logs it itself.
    if (block == kSingleFrameBuffer) {
      chip.Send(first, false);
      return;
    }
    if (block != kFirstFrameBuffer) return;
    Transfer t;
    t.first = first;
    t.buffer = buffer;
    t.total = std::min<size_t>(count, buffer.size());
    t.timeout = std::chrono::milliseconds(5 * chip.Register(kRegNbs));
    t.deadline = Clock::now() + t.timeout;
    transfer_ = t;
    chip.SetLongTransferBusy(true);
    chip.Send(first, false);  // the host logs the First Frame itself
    if (t.total == 0) End(chip);
  }

  void OnAccepted(CanChip& chip, const CanFrame& frame, int filter) override {
    const int nae = AddressExtension(chip);
    if (frame.dlc <= nae) return;
    const uint8_t pci = frame.data[static_cast<size_t>(nae)];
    if (transfer_ && transfer_->waitingFc && (pci >> 4) == 3 && frame.dlc >= nae + 3) {
      Transfer& t = *transfer_;
      switch (pci & 0x0F) {
        case 0:  // continue to send
          t.waitingFc = false;
          t.blockLeft = frame.data[static_cast<size_t>(nae + 1)];
          t.stMin = frame.data[static_cast<size_t>(nae + 2)];
          t.lastFrame = Clock::time_point{};
          break;
        case 1:  // wait: a new N_BS
          t.deadline = Clock::now() + t.timeout;
          break;
        default:  // overflow
          chip.ReportError(0x00, kTransportError);
          End(chip);
          break;
      }
      return;
    }
    // A First Frame for us: the automatic flow control of the group whose filter took it.
    const uint8_t cprocon = chip.Cprocon();
    if ((pci >> 4) != 1 || !(cprocon & 0x80)) return;
    uint8_t fcBlock = 0;
    if ((cprocon & 0x20) && FilterOf(chip, kRxfc0Block) == filter) {
      fcBlock = kFc0Block;
    } else if ((cprocon & 0x40) && FilterOf(chip, kRxfc1Block) == filter) {
      fcBlock = kFc1Block;
    }
    if (fcBlock == 0) return;
    const std::vector<uint8_t> fc = chip.Block(fcBlock);
    if (fc.size() >= 16) chip.Send(CanFrame::FromImage(fc.data()), true);
  }

  void OnTick(CanChip& chip) override {
    if (!transfer_) return;
    Transfer& t = *transfer_;
    const Clock::time_point now = Clock::now();
    if (t.waitingFc) {
      if (now >= t.deadline) {
        chip.ReportError(0x00, kTransportError);
        End(chip);
      }
      return;
    }
    const int nae = AddressExtension(chip);
    const size_t room = static_cast<size_t>(7 - nae);
    for (int sent = 0; sent < kFramesPerTick && !t.waitingFc && t.sent < t.total; ++sent) {
      if (t.stMin != 0 && t.lastFrame != Clock::time_point{} && now - t.lastFrame < StMinDuration(t.stMin)) break;
      CanFrame cf;
      cf.id = t.first.id;
      cf.extended = t.first.extended;
      size_t i = 0;
      if (nae) cf.data[i++] = t.first.data[0];
      cf.data[i++] = static_cast<uint8_t>(0x20 | (t.sequence & 0x0F));
      const size_t n = std::min(room, t.total - t.sent);
      std::copy(t.buffer.begin() + static_cast<std::ptrdiff_t>(t.sent),
                t.buffer.begin() + static_cast<std::ptrdiff_t>(t.sent + n),
                cf.data.begin() + static_cast<std::ptrdiff_t>(i));
      cf.dlc = static_cast<uint8_t>(i + n);
      t.sent += n;
      t.sequence = static_cast<uint8_t>((t.sequence + 1) & 0x0F);
      t.lastFrame = now;
      chip.Send(cf, true);
      if (t.blockLeft > 0 && --t.blockLeft == 0 && t.sent < t.total) {
        t.waitingFc = true;
        t.deadline = now + t.timeout;
      }
      if (t.stMin != 0) break;  // one frame per exchange when the receiver asks for a gap
    }
    if (t.sent >= t.total) End(chip);
  }

  bool TransferRunning() const override { return transfer_.has_value(); }

 private:
  struct Transfer {
    CanFrame first;
    std::vector<uint8_t> buffer;
    size_t sent = 0;
    size_t total = 0;
    uint8_t sequence = 1;
    bool waitingFc = true;
    int blockLeft = 0;  // 0: no limit
    uint8_t stMin = 0;
    std::chrono::milliseconds timeout{};
    Clock::time_point deadline{};
    Clock::time_point lastFrame{};
  };

  static int AddressExtension(const CanChip& chip) { return (chip.Cprocon() & 7) == 1 ? 1 : 0; }
  static int FilterOf(const CanChip& chip, uint8_t rxfcBlock) {
    const std::vector<uint8_t> rxfc = chip.Block(rxfcBlock);
    return rxfc.empty() ? -1 : (rxfc[0] & 0x0F);
  }
  void End(CanChip& chip) {
    transfer_.reset();
    chip.SetLongTransferBusy(false);
  }

  std::optional<Transfer> transfer_;
};

}  // namespace

std::shared_ptr<CanTransport> MakeIso15765Transport() { return std::make_shared<Iso15765Transport>(); }

}  // namespace vq::emu
