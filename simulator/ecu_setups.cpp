/*
 * Fills a K-line register image for the simulated ECU from the simulation parameters and turns it,
 * or the J1850 and CAN parameters, into download plans run through RunDownload. The three K-line
 * loaders share one set of common bytes and differ in the mode byte and block 0x2E; the fast-init
 * loader writes only the first four bytes of that block, so the rest keeps what an earlier loader
 * put there. The two ISO 14230 loaders also record in g_EcuSimFastInit which initialisation the
 * responder must expect. The J1850 and CAN writers return 0 only when their short prefix fails;
 * every later step is sent on its own and its result is ignored.
 */
#include "simulator/ecu_setups.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "consoles/can/can_download.h"
#include "consoles/can/can_registers.h"
#include "device/board_ops.h"

namespace vq {

// Written only by the two ISO 14230 loaders. It is read by the K-line responder, and only when its
// protocol is ISO 14230, so the ISO 9141 loader can leave it as it was.
std::atomic<uint8_t> g_EcuSimFastInit{0};

namespace {

// The bytes all three K-line loaders write alike.
void LoadCommonKLineBytes(KLineRegisterImage& image, const EcuSimParams& p) {
  // The two timing bytes, urxp1max and brg come from the parameters; everything between is fixed.
  // BaudText shows a brg of 239 as 10400 baud and any other value as 9600.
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
  // Byte 1 is the 5-baud address and byte 3 the time: the ISO 9141 loader passes a fixed 0x19
  // there, the slow ISO 14230 loader passes fastInitLowMs.
  const uint8_t block[11] = {0x00, address, 0x9C, time, keyWord1, keyWord2, 0x96, 0x0A, 0x01, 0x1E, 0x32};
  for (int i = 0; i < 11; ++i) image.block2E[i] = block[i];
}

}  // namespace

void LoadIso9141EcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso9141;
  LoadCommonKLineBytes(image, p);
  // Only this loader writes slowInitBlock, so after a slow ISO 14230 load the image still holds
  // whatever the last ISO 9141 load left there.
  image.slowInitBlock = {0xFB, 0x32, 0x05, 0x64, 0x05, 0x64, 0x00, 0x32, 0x1E, 0x00};
  LoadFiveBaudEcuBlock(image, p.iso9141Address, 0x19, p.iso9141KeyWord1, p.iso9141KeyWord2);
}

void LoadIso14230SlowEcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso14230;
  LoadCommonKLineBytes(image, p);
  LoadFiveBaudEcuBlock(image, p.iso14230SlowAddress, p.fastInitLowMs, p.iso14230KeyWord1, p.iso14230KeyWord2);
  // With 0, the responder goes straight from the chip's initialisation report to waiting for a
  // request (state 1).
  g_EcuSimFastInit.store(0);
}

void LoadIso14230FastEcuImage(KLineRegisterImage& image, const EcuSimParams& p) {
  image.ufrmcom = kEcuModeIso14230;
  LoadCommonKLineBytes(image, p);
  // Byte 0 is 0x01 here, where the 5-baud block has 0x00, and byte 1 takes iso9141Address. Bytes 4
  // onwards keep the previous loader's contents.
  image.block2E[0] = 0x01;
  image.block2E[1] = p.iso9141Address;
  image.block2E[2] = 0x9C;
  image.block2E[3] = p.fastInitLowMs;
  // With 1, the ISO 14230 responder waits in state 2 for a StartCommunication request after the
  // initialisation.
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
  // The whole array is sent, including the bytes this bus's loader did not write.
  plan.push_back(DownloadStep::Block(0x2E, {image.block2E.begin(), image.block2E.end()}));
  return plan;
}

int WriteKLineEcuRegisters(const KLineRegisterImage& image) { return RunDownload(KLineEcuDownloadPlan(image)); }

DownloadPlan J1850EcuPrefixPlan(const EcuSimParams& p) {
  // Register 0x09 gets 0xDE only when j1850Pwm is exactly 1; every other value selects the VPW
  // setting 0x5E.
  return {DownloadStep::Register(0x17, 0x00), DownloadStep::Register(0x3B, 0x00), DownloadStep::Register(0x05, 0xFF),
          DownloadStep::Register(0x01, 0x95), DownloadStep::Register(0x09, p.j1850Pwm == 1 ? 0xDE : 0x5E)};
}

int WriteJ1850EcuRegisters(const EcuSimParams& p) {
  // Only a failure in this prefix makes the function return 0.
  if (RunDownload(J1850EcuPrefixPlan(p)) == 0) return 0;
  const bool pwm = p.j1850Pwm == 1;
  const uint8_t functionalTarget = pwm ? p.pwmFunctionalTarget : p.vpwFunctionalTarget;
  const uint8_t physicalNode = pwm ? p.pwmPhysicalNode : p.vpwPhysicalNode;
  // From here on the results are ignored.
  const DownloadPlan rest = {
      DownloadStep::Register(0x08, 0), DownloadStep::Register(0x04, 0), DownloadStep::Register(0x06, 0),
      DownloadStep::Register(0x07, 0), DownloadStep::Register(0x0A, 0),
      DownloadStep::Block(0x00, {0x20, 0x10, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00}),
      DownloadStep::Block(0x03, {physicalNode, 0, 0, 0, 0, 0, 0, 0}),
  };
  // Each step runs as its own one-step plan, so a failing write does not keep the later ones from
  // going out.
  for (const DownloadStep& step : rest) RunDownload({step});
  board::SendVCommand(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  board::WriteHdFilterEntry(functionalTarget, 0x04);
  board::WriteHdFilterEntry(physicalNode, 0x02);
  board::SendVCommand(1);
  // Returns 1 even when every step after the prefix failed.
  return 1;
}

DownloadPlan CanEcuPrefixPlan() {
  // Differs from the J1850 prefix in register 0x17 (0xFC rather than 0x00) and register 0x05 (0x00
  // rather than 0xFF), and it has no mode-register write.
  return {DownloadStep::Register(0x17, 0xFC), DownloadStep::Register(0x3B, 0x00), DownloadStep::Register(0x05, 0x00),
          DownloadStep::Register(0x01, 0x95)};
}

DownloadPlan CanEcuPlan(const EcuSimParams& p, bool standard) {
  using R = DownloadStep;
  const uint32_t functional = standard ? p.can11FunctionalRequest : p.can29FunctionalRequest;
  const uint32_t physical = standard ? p.can11PhysicalRequest : p.can29PhysicalRequest;
  const uint32_t response = standard ? p.can11PhysicalResponse : p.can29PhysicalResponse;
  // The flow-control frame the chip sends in answer to a First Frame.
  uint8_t fcData[8];
  std::copy(p.flowControlData, p.flowControlData + 8, fcData);
  // Only the low nibble becomes the DLC: a flowControlLength of 0x13 gives DLC 3.
  const uint8_t fcDlc = static_cast<uint8_t>(p.flowControlLength & 0x0F);
  // The response ID is cut to 11 or 29 bits. For example, 0x7E8 stays 0x7E8 while 0xFFF becomes
  // 0x7FF.
  const CanFrameImage flowControl = standard ? CanFrameImage::Standard(static_cast<uint16_t>(response & 0x7FF), fcDlc, fcData)
                                             : CanFrameImage::Extended(response & 0x1FFFFFFF, fcDlc, fcData);
  // Register 0x1A is 0xC1 only for exactly 500 kbit/s and 0xC3 for any other rate. Mask 0 is
  // 0x0000FFE8 for 11-bit IDs and all ones for 29-bit. The same flow-control frame goes into both
  // 0x24 and 0x25, and block 0x26 starts with 0x81 when canFixedDlc is set, else 0x01.
  return {
      R::Register(0x10, 0x04), R::Register(0x13, 0x00), R::Register(0x27, 0x00), R::Register(0x28, 0x3F),
      R::Register(0x29, 0xE0),  // CPROCON: protocol on, OP0E and OP1E, PTYPE 0
      R::Register(0x1A, p.canKbps == 500 ? 0xC1 : 0xC3), R::Register(0x1B, 0xFC), R::Register(0x1C, 0x05),
      R::Block(0x09, CanWordBytes(standard ? 0x0000FFE8u : 0xFFFFFFFFu)),
      R::Block(0x0C, CanWordBytes(CanWordFor(functional, !standard))),
      R::Block(0x0D, CanWordBytes(CanWordFor(physical, !standard))),
      R::Register(0x1F, 0x00), R::Register(0x1D, 0x03), R::Register(0x1E, 0x00),
      R::Block(0x27, {0x00, 0x00, 0x00, 0x00}), R::Block(0x28, {0x01, 0x00, 0x00, 0x00}),
      R::Block(0x24, CanFrameBytes(flowControl)), R::Block(0x25, CanFrameBytes(flowControl)),
      R::Block(0x26, {static_cast<uint8_t>(p.canFixedDlc ? 0x81 : 0x01), 0x10, 0x00, 0x00}),
      R::Register(0x60, 200), R::Register(0x61, 0), R::Register(0x62, 10),
  };
}

int WriteCanEcuRegisters(const EcuSimParams& params, bool standard) {
  if (RunDownload(CanEcuPrefixPlan()) == 0) return 0;
  // The same pattern as J1850: the prefix decides the result and the rest is sent regardless.
  for (const DownloadStep& step : CanEcuPlan(params, standard)) RunDownload({step});  // results ignored
  return 1;
}

}  // namespace vq
