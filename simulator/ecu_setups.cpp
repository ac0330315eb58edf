#include "simulator/ecu_setups.h"

namespace vq {

std::atomic<uint8_t> g_EcuSimFastInit{0};

namespace {

// The bytes all three K-line loaders write alike.
void LoadCommonKLineBytes(KLineRegisterImage& image, const EcuSimParams& p) {
  image.utxp1t = p.p1SendMs;
  image.ufreet = p.p2SendMs;
  image.urxp1max = p.urxp1max;
  image.pinsel = 0x00;
  image.ufrmv = 0x08;
  image.uflencon = 0x00;
  image.ufland = 0xFF;
  image.frameFormat = 0;
  image.reg36 = 0;
  image.reg37 = 0;
  image.brg = p.klineBrg;
}

// The ECU block of the two 5-baud set-ups: address, initialisation time, key bytes and the fixed
// tail (byte 11 is left as it was).
void LoadFiveBaudEcuBlock(KLineRegisterImage& image, uint8_t address, uint8_t time, uint8_t keyWord1,
                          uint8_t keyWord2) {
  const uint8_t block[11] = {0x00, address, 0x9C, time, keyWord1, keyWord2, 0x96, 0x0A, 0x01, 0x1E, 0x32};
  for (int i = 0; i < 11; ++i) image.block2E[i] = block[i];
}

}  // namespace

void LoadIso9141EcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso9141;
  LoadCommonKLineBytes(image, p);
  image.slowInitBlock = {0xFB, 0x32, 0x05, 0x64, 0x05, 0x64, 0x00, 0x32, 0x1E, 0x00};
  LoadFiveBaudEcuBlock(image, p.iso9141Address, 0x19, p.iso9141KeyWord1, p.iso9141KeyWord2);
}

void LoadIso14230SlowEcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso14230;
  LoadCommonKLineBytes(image, p);
  LoadFiveBaudEcuBlock(image, p.iso14230SlowAddress, p.fastInitLowMs, p.iso14230KeyWord1, p.iso14230KeyWord2);
  g_EcuSimFastInit.store(0);
}

void LoadIso14230FastEcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso14230;
  LoadCommonKLineBytes(image, p);
  image.block2E[0] = 0x01;
  image.block2E[1] = p.iso9141Address;
  image.block2E[2] = 0x9C;
  image.block2E[3] = p.fastInitLowMs;
  g_EcuSimFastInit.store(1);
}

DownloadPlan KLineEcuDownloadPlan(const KLineRegisterImage& image) {
  using namespace download_steps;
  DownloadPlan plan;
  FixedPrefix(plan);
  plan.push_back(DownloadStep::Register(0x42, image.utxp1t));
  plan.push_back(DownloadStep::Register(0x44, image.ufreet));
  plan.push_back(DownloadStep::Register(0x45, image.urxp1max));
  plan.push_back(DownloadStep::Register(0x39, 0x00));
  Register3C(plan, 0x00);
  BusAndFrameCheck(plan, image, true);
  InitRegisters(plan, image);
  FrameFormat(plan, image);
  BaudDivisor(plan, image);
  SlowInitBlock(plan, image);
  plan.push_back(DownloadStep::Block(0x2E, {image.block2E.begin(), image.block2E.end()}));
  return plan;
}

int WriteKLineEcuRegisters(const KLineRegisterImage& image) { return RunDownload(KLineEcuDownloadPlan(image)); }

}  // namespace vq
