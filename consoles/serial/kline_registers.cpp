/*
 * Builds a console's start register image from its differing start values plus fixed shared ones,
 * and maps baud divisors to shown rates.
 */
#include "consoles/serial/kline_registers.h"

namespace vq {

KLineRegisterImage KLineStartImage(const KLineImageStart& start) {
  KLineRegisterImage image;
  image.utxp1t = start.utxp1t;
  image.ufreet = start.ufreet;
  image.urxp1max = start.urxp1max;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = static_cast<uint8_t>(0x80 | start.fmod);
  image.pinsel = 0x00;
  image.ufrmv = start.ufrmv;
  image.uflencon = start.uflencon;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = start.slowInitAddress;
  image.bitadj = 0x00;
  image.slowInitBlock = {start.conb, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00};
  image.brg = start.brg;
  return image;
}

// The user-defined entry starts at BRG 239, the same divisor as the 10400 entry.
const BaudRateEntry g_BaudRateTable[kBaudRateCount] = {
    {12, "192000 BPS"},  {21, "115200 BPS"},  {42, "57600  BPS"},  {64, "38400  BPS"},
    {86, "28800  BPS"},  {129, "19200  BPS"}, {239, "10400  BPS"}, {259, "9600   BPS"},
    {520, "4800   BPS"}, {1041, "2400   BPS"}, {2082, "1200   BPS"}, {239, "User-defined"},
};

// The +1 is done in 32 bits, so BRG 65535 gives 2,500,000 / 65536 = 38 without wrapping.
uint32_t ShownBaudRate(uint16_t brg) { return 2500000u / (static_cast<uint32_t>(brg) + 1u); }

}  // namespace vq
