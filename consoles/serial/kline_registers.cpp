#include "consoles/serial/kline_registers.h"

namespace vq {

std::array<uint8_t, 10> KLineSlowInitBlock(uint8_t conb) {
  return {conb, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00};
}

const BaudRateEntry g_BaudRateTable[kBaudRateCount] = {
    {12, "192000 BPS"},  {21, "115200 BPS"},  {42, "57600  BPS"},  {64, "38400  BPS"},
    {86, "28800  BPS"},  {129, "19200  BPS"}, {239, "10400  BPS"}, {259, "9600   BPS"},
    {520, "4800   BPS"}, {1041, "2400   BPS"}, {2082, "1200   BPS"}, {239, "User-defined"},
};

uint32_t ShownBaudRate(uint16_t brg) { return 2500000u / (static_cast<uint32_t>(brg) + 1u); }

}  // namespace vq
