// The J1939 multi-packet sender of the emulated bus on its own: a BAM goes out as exactly as many
// TP.DT frames as its TP.CM frame announces, numbered from 1, whatever that count.
#include "usb/emulated/j1939_transport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq::emu {
namespace {

using namespace j1939;

TEST(J1939SenderTest, BamSendsEveryAnnouncedPacketOnceAndEnds) {
  for (int packets : {1, 3, 36, 255}) {
    SCOPED_TRACE(packets);
    const std::vector<uint8_t> bytes(static_cast<size_t>(packets) * 7, 0x5A);
    const CanFrame bam = CanFrame::Extended(
        CanId(7, kPfTpCm, kGlobal, 0x00),
        {kBam, static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(bytes.size() >> 8),
         static_cast<uint8_t>(packets), 0xFF, 0xEC, 0xFE, 0x00});
    std::vector<CanFrame> sent;
    const J1939Out out = [&sent](const CanFrame& f) { sent.push_back(f); };
    J1939Sender sender;
    sender.Begin(bam, CanId(7, kPfTpDt, kGlobal, 0x00), bytes, static_cast<uint8_t>(packets),
                 std::chrono::milliseconds(0), out);
    // More exchanges than packets: the ones after the last send nothing.
    for (int tick = 0; tick < packets + 5; ++tick) sender.OnTick(out);
    EXPECT_FALSE(sender.Active());
    ASSERT_EQ(sent.size(), static_cast<size_t>(packets) + 1) << "the BAM and one frame a packet";
    for (int n = 1; n <= packets; ++n) {
      EXPECT_EQ(sent[static_cast<size_t>(n)].data[0], static_cast<uint8_t>(n));
      EXPECT_EQ(sent[static_cast<size_t>(n)].data[7], 0x5A);
    }
  }
}

}  // namespace
}  // namespace vq::emu
