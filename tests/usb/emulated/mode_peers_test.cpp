// The board's default peer changes with the start packet: each console mode meets its own node.
#include "usb/emulated/mode_peers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq::emu {
namespace {

// Records what it is told, under a name, into a log shared by every peer of one test.
class NamedPeer : public BusPeer {
 public:
  NamedPeer(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override { log_->push_back(name_ + ":frame"); }
  void OnPacket(EmulatedBoard&, const uint8_t* packet, size_t length) override {
    log_->push_back(name_ + ":" + std::to_string(length > 0 ? packet[0] : -1));
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(ModePeers, ChoosesAFreshPeerAtEveryStartByModeAndFamily) {
  std::vector<std::string> log;
  int canMade = 0;
  ModePeers peers([&] { return std::make_shared<NamedPeer>("kline", &log); });
  peers.Add(StartedAs(1, 0x10), [&] {
    ++canMade;
    return std::make_shared<NamedPeer>("can", &log);
  });
  peers.Add(StartedInFamily(4), [&] { return std::make_shared<NamedPeer>("j1850", &log); });
  EmulatedBoard& board = Board();

  const uint8_t poll[] = {0xA0, 0x00, 0x00, 0x00};
  const uint8_t startCan[] = {0xB1, 0x10, 0x01, 0x00};
  const uint8_t startCanOtherMode[] = {0xB1, 0x11, 0x01, 0x00};
  const uint8_t startJ1850[] = {0xB1, 0x05, 0x04, 0x00};
  const uint8_t stop[] = {0xB2, 0x00, 0x00, 0x00};
  peers.OnPacket(board, poll, sizeof poll);                        // before any start: the fallback
  peers.OnFrameSent(board, 0, {});
  peers.OnPacket(board, startCan, sizeof startCan);                // the start itself reaches the new peer
  peers.OnPacket(board, stop, sizeof stop);
  peers.OnPacket(board, startCan, sizeof startCan);                // a second run gets a new node
  peers.OnPacket(board, startJ1850, sizeof startJ1850);            // any J1850 mode
  peers.OnPacket(board, startCanOtherMode, sizeof startCanOtherMode);  // no rule: the fallback again

  EXPECT_EQ(log, (std::vector<std::string>{"kline:160", "kline:frame", "can:177", "can:178", "can:177", "j1850:177",
                                           "kline:177"}));
  EXPECT_EQ(canMade, 2);
}

// Two set-ups that end in the same start packet: a rule tells them apart by the register writes
// sent since the previous start, so a value left on the chip by an earlier run chooses nothing.
TEST(ModePeers, ADownloadRuleSeesOnlyTheWritesSinceThePreviousStart) {
  std::vector<std::string> log;
  ModePeers peers([&] { return std::make_shared<NamedPeer>("kline", &log); });
  peers.AddForDownload(StartedAfterWrite(4, 0x09, 0x5E), [&] { return std::make_shared<NamedPeer>("tester", &log); });
  peers.Add(StartedInFamily(4), [&] { return std::make_shared<NamedPeer>("ecu", &log); });
  EmulatedBoard& board = Board();

  const uint8_t writeTester[] = {0x52, 0x09, 0x5E, 0x00};
  const uint8_t writeConsole[] = {0x52, 0x09, 0x7E, 0x00};
  const uint8_t writeOther[] = {0x52, 0x08, 0x00, 0x00};
  const uint8_t shortWrite[] = {0x52, 0x09};
  const uint8_t start[] = {0xB1, 0x00, 0x04, 0x00};
  const uint8_t stop[] = {0xB2, 0x00, 0x07, 0x00};
  auto run = [&](std::vector<const uint8_t*> writes, std::vector<size_t> lengths) {
    log.clear();
    for (size_t i = 0; i < writes.size(); ++i) peers.OnPacket(board, writes[i], lengths[i]);
    peers.OnPacket(board, start, sizeof start);
    peers.OnPacket(board, stop, sizeof stop);
    return log.at(log.size() - 2);  // the peer the start packet reached
  };
  EXPECT_EQ(run({writeTester, writeOther}, {4, 4}), "tester:177");
  EXPECT_EQ(run({}, {}), "ecu:177");                                  // nothing written this time
  EXPECT_EQ(run({writeTester, writeConsole}, {4, 4}), "ecu:177");      // the last value counts
  EXPECT_EQ(run({writeConsole, writeTester}, {4, 4}), "tester:177");
  EXPECT_EQ(run({shortWrite}, {sizeof shortWrite}), "ecu:177");        // a cut packet writes nothing
}

}  // namespace
}  // namespace vq::emu
