#include "consoles/serial/kline_registers.h"

namespace vq {

namespace {

// The slow-initialisation block shared by the consoles' defaults, with their own CONB.
std::array<uint8_t, 10> SlowInitBlock(uint8_t conb) {
  return {conb, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00};
}

}  // namespace

KLineRegisterImage Iso14230DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 5;
  image.ufreet = 55;
  image.urxp1max = 10;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodIso14230;
  image.pinsel = 0x00;
  image.ufrmv = 0x08;
  image.uflencon = 0x00;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x33;
  image.bitadj = 0x00;
  // CONB 0xFB: RLEN 3, ENL, NKW2, ENKW2, NADDR, automatic baud rate.
  image.slowInitBlock = SlowInitBlock(0xFB);
  image.block2C = {0x02, 0x19, 0x19};
  image.block2D = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01};
  image.brg = 239;
  image.frameFormat = 0;
  image.reg36 = 0;
  image.reg37 = 0;
  return image;
}

KLineRegisterImage Kw1281DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 5;
  image.ufreet = 55;
  image.urxp1max = 20;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodUserFrame;
  image.pinsel = 0x00;
  image.ufrmv = 0xE1;
  image.uflencon = 0x80;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x15;
  image.bitadj = 0x00;
  // CONB 0xB3: RLEN 3, NKW2, ENKW2, automatic baud rate; no ENL, no NADDR.
  image.slowInitBlock = SlowInitBlock(0xB3);
  image.brg = 239;
  return image;
}

KLineRegisterImage J1708DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 0;
  image.ufreet = 0;
  image.urxp1max = 0;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodUserFrame;
  image.pinsel = 0x00;
  image.ufrmv = kUfrmvEncs;
  image.uflencon = kUflenconCsm;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x33;
  image.bitadj = 0;
  image.slowInitBlock = SlowInitBlock(0xFB);
  image.brg = 259;
  return image;
}

const BaudRateEntry g_BaudRateTable[kBaudRateCount] = {
    {12, "192000 BPS"},  {21, "115200 BPS"},  {42, "57600  BPS"},  {64, "38400  BPS"},
    {86, "28800  BPS"},  {129, "19200  BPS"}, {239, "10400  BPS"}, {259, "9600   BPS"},
    {520, "4800   BPS"}, {1041, "2400   BPS"}, {2082, "1200   BPS"}, {239, "User-defined"},
};

uint32_t ShownBaudRate(uint16_t brg) { return 2500000u / (static_cast<uint32_t>(brg) + 1u); }

}  // namespace vq
