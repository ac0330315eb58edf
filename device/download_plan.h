// A register download as data: the list of register writes ('R'), block writes ('T') and hand-over
// steps a console builds from its register image, and the one executor every console runs it
// with. The executor stops at the first failed write, so a later step (a hand-over included) only
// happens when every write before it went through.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vq {

struct DownloadStep {
  enum class Kind {
    kRegister,  // WriteRegister(target, bytes[0]); a second byte, when given, is the packet's byte 3
    kBlock,     // WriteRegisterBlock(target, bytes)
    kData,      // WriteFrameData(target, bytes): a 'W' table write (16-bit count, one packet)
    kHandOver,  // handOver(bytes): values a worker reads, copied once the writes before succeeded
  };
  Kind kind = Kind::kRegister;
  uint8_t target = 0;
  std::vector<uint8_t> bytes;
  void (*handOver)(const std::vector<uint8_t>& bytes) = nullptr;

  static DownloadStep Register(uint8_t reg, uint8_t value) { return {Kind::kRegister, reg, {value}}; }
  // A register write whose byte 3 is stated instead of left as the packet buffer holds it.
  static DownloadStep RegisterPacket(uint8_t reg, uint8_t value, uint8_t byte3) {
    return {Kind::kRegister, reg, {value, byte3}};
  }
  static DownloadStep Data(uint8_t target, std::vector<uint8_t> data) {
    return {Kind::kData, target, std::move(data)};
  }
  static DownloadStep Block(uint8_t block, std::vector<uint8_t> data) {
    return {Kind::kBlock, block, std::move(data)};
  }
  static DownloadStep HandOver(void (*handOver)(const std::vector<uint8_t>&), std::vector<uint8_t> bytes) {
    return {Kind::kHandOver, 0, std::move(bytes), handOver};
  }
};
using DownloadPlan = std::vector<DownloadStep>;

// Runs a plan on the connected board: 1 when every write succeeded, 0 at the first failed write,
// after which nothing further is sent or handed over.
int RunDownload(const DownloadPlan& plan);

}  // namespace vq
