/*
 * Checks the emulated logic engine from two sides. The demo traffic's edge stamps are run through
 * the real CaptureDecoder at the K-line, LIN and 5-baud settings, and the test looks for known
 * byte runs. A scripted LogicEngine is then driven with start, poll and stop packets on board 0,
 * and the test counts what it queues.
 */
#include "usb/emulated/logic_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "logic/edge_decoder.h"
#include "logic/wave_layout.h"

namespace vq {
namespace {

// The bytes the decoder reads from the made-up traffic, with errors marked.
std::vector<std::string> DecodedBytes(const std::vector<uint32_t>& stamps, int baud, int mode) {
  // A fresh decoder reads the whole stamp list at once. Marks with any result other than OK, ERROR
  // or BREAK add nothing to the output.
  CaptureDecoder decoder;
  decoder.Update(stamps.data(), static_cast<int>(stamps.size()), MakeLogicTiming(baud, mode));
  std::vector<std::string> out;
  for (const DecodedMark& m : decoder.Marks()) {
    if (m.result == DECODE_OK) out.push_back(ByteLabel(m.value, false));
    if (m.result == DECODE_ERROR) out.push_back(ByteLabel(m.value, true));
    if (m.result == DECODE_BREAK) out.push_back("BRK");
  }
  return out;
}

// The run must appear as consecutive labels, in order, somewhere in the decoded list.
bool Contains(const std::vector<std::string>& all, const std::vector<std::string>& run) {
  return std::search(all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

TEST(LogicEngineTraffic, DecodesAsTheKLineExchangeAndTheLinHeader) {
  // Starting at 0xFFFC0000 leaves only 0x40000 counts before the 32-bit counter passes zero.
  const emu::KLineEdgeWriter cycle = emu::LogicDemoTraffic(0xFFFC0000u, 0.0);
  const std::vector<uint32_t>& stamps = cycle.Stamps();
  ASSERT_GT(stamps.size(), 100u);
  // The counter wraps during the cycle.
  EXPECT_GT(stamps.front(), stamps.back());

  // The same stamps are decoded twice, once at 10400 baud without parity and once at 19200 in LIN
  // mode. Each expected run only has to occur somewhere in its own decoding.
  const std::vector<std::string> kline = DecodedBytes(stamps, 10400, kLogicNoParity);
  EXPECT_TRUE(Contains(kline, {"55", "08", "08", "F7", "CC"}));
  EXPECT_TRUE(Contains(kline, {"C1", "33", "F1", "81", "66"}));
  EXPECT_TRUE(Contains(kline, {"83", "F1", "33", "C1", "EF", "8F", "E6"}));
  EXPECT_TRUE(Contains(kline, {"82", "33", "F1", "21", "01", "C8"}));

  const std::vector<std::string> lin = DecodedBytes(stamps, 19200, kLogicLin);
  EXPECT_TRUE(Contains(lin, {"BRK", "55"}));

  // At 5 baud the address byte itself decodes.
  std::vector<uint32_t> address(stamps.begin(), stamps.begin() + 6);
  CaptureDecoder decoder;
  LogicTiming fiveBaud = MakeLogicTiming(5, kLogicNoParity);
  decoder.Update(address.data(), static_cast<int>(address.size()), fiveBaud);
  ASSERT_FALSE(decoder.Marks().empty());
  EXPECT_EQ(decoder.Marks()[0].result, DECODE_OK);
  EXPECT_EQ(decoder.Marks()[0].value, 0x33u);
}

TEST(LogicEngine, EachPollGetsAtMost66StampsAndTheStopEndsThem) {
  std::vector<uint32_t> script(100);
  // 100 stamps spaced 61 counts apart. With at most 66 stamps a poll, the first two polls take 66
  // and then 34.
  for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<uint32_t>(i * 61);
  emu::LogicEngine::Options options;
  options.speed = 0;
  options.repeat = false;
  auto engine = std::make_shared<emu::LogicEngine>(script, options);
  // Boards are reset before board 0 is taken and the peer is set, so items queued by an earlier
  // test are not counted. The reset at the end leaves nothing behind.
  emu::ResetBoards();
  emu::EmulatedBoard& board = emu::Board(0);
  board.SetPeer(engine);

  const uint8_t start[] = {0xB1, 0x87, 0x02, 0x00};
  const uint8_t poll[] = {0xA0, 0x07, 0x04, 0x00};
  const uint8_t stop[] = {0xB2, 0x07, 0x07, 0x00};
  engine->OnPacket(board, start, 4);
  engine->OnPacket(board, poll, 4);
  engine->OnPacket(board, poll, 4);
  engine->OnPacket(board, poll, 4);  // nothing left: no raw reply
  // Two queued items, one for each poll that carried stamps. With repeat off, all 100 stamps count
  // as sent and none are sent again.
  EXPECT_EQ(board.QueuedBusItems(), 2u);
  EXPECT_EQ(engine->StampsSent(), 100u);
  engine->OnPacket(board, stop, 4);
  // A start that is followed at once by a stop leaves the engine stopped, so the poll after it
  // must not add a third item.
  engine->OnPacket(board, start, 4);
  engine->OnPacket(board, stop, 4);
  engine->OnPacket(board, poll, 4);  // stopped: no stamps
  EXPECT_EQ(board.QueuedBusItems(), 2u);
  emu::ResetBoards();
}

}  // namespace
}  // namespace vq
