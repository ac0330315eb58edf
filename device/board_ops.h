// The device operations of usb_link.h as all code outside device/ calls them: true when the
// operation went through. The operations themselves keep their 1/0 results (the exchange loop
// compares them as the board's tools always have); this is the one place that turns them into bool.
#pragma once

#include <cstdint>

#include "device/usb_link.h"

namespace vq::board {

inline bool WritePacket(uint32_t length, const uint8_t* buffer) { return vq::WritePacket(length, buffer) != 0; }
inline bool WriteRegister(uint8_t reg, uint8_t value) { return vq::WriteRegister(reg, value) != 0; }
inline bool ReadRegister(uint8_t reg, uint8_t& value) { return vq::ReadRegister(reg, value) != 0; }
inline bool WriteRegisterBlock(uint8_t block, uint8_t count, const uint8_t* data) {
  return vq::WriteRegisterBlock(block, count, data) != 0;
}
inline bool WriteFrameData(uint8_t target, uint16_t length, const uint8_t* data) {
  return vq::WriteFrameData(target, length, data) != 0;
}
inline bool WriteHdFilterEntry(uint8_t index, uint8_t value) { return vq::WriteHdFilterEntry(index, value) != 0; }
inline bool SendVCommand(uint8_t argument) { return vq::SendVCommand(argument) != 0; }
inline bool ResetProtocolEngine() { return vq::ResetProtocolEngine() != 0; }
inline bool ResetJ1850Engine() { return vq::ResetJ1850Engine() != 0; }
inline bool SendStartCommand(uint8_t mode, uint8_t family, uint8_t extra = 0x00) {
  return vq::SendStartCommand(mode, family, extra) != 0;
}
inline bool SendStopCommand() { return vq::SendStopCommand() != 0; }
inline bool SendPollCommand() { return vq::SendPollCommand() != 0; }

}  // namespace vq::board
