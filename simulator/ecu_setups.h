// The chip set-ups of the simulated ECU on the K-line buses: the ECU register image the three
// loaders fill from the parameters (each writes only its own bytes, so a byte it leaves keeps what
// an earlier loader wrote), and its download as a plan for the one executor.
#pragma once

#include <atomic>
#include <cstdint>

#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_registers.h"
#include "simulator/sim_data.h"

namespace vq {

// Mode bytes of the start packet [0xB1, mode, 0x02, 0x00].
constexpr uint8_t kEcuModeIso9141 = 0xC3;
constexpr uint8_t kEcuModeIso14230 = 0xC1;

// 1 when the fast-init bus (2) was set up, 0 for the 5-baud bus (1).
extern std::atomic<uint8_t> g_EcuSimFastInit;

// The image's mode byte is its ufrmcom (byte 1 of the start packet); block 0x2E is the ECU block.
void LoadIso9141EcuImage(KLineRegisterImage& image, const EcuSimParams& params);
void LoadIso14230SlowEcuImage(KLineRegisterImage& image, const EcuSimParams& params);
void LoadIso14230FastEcuImage(KLineRegisterImage& image, const EcuSimParams& params);

// R 0x17, 0x3B, 0x05, 0x01; R 0x42, 0x44, 0x45; R 0x39 = 0, R 0x3C = 0; R 0x2D, 0x2E, 0x2F, 0x30,
// 0x32, 0x33, 0x34, 0x36, 0x37, 0x35; T 0x2A, T 0x2B, T 0x2E.
DownloadPlan KLineEcuDownloadPlan(const KLineRegisterImage& image);
// 1 when every write went through, 0 at the first that failed.
int WriteKLineEcuRegisters(const KLineRegisterImage& image);

// ---- J1850 --------------------------------------------------------------------------------------
// The J1850 set-up of buses 3 and 4 (params 29 chooses PWM): R 0x17, 0x3B, 0x05, 0x01 and the mode
// register 0x09 must succeed; then, results ignored: the other J1850 registers cleared, YZZCON
// (block 0) and IDBUFF (block 3, the physical node address), 'V' 2, a 10 ms pause, the header
// filter entries of the functional target (0x04) and of the physical node address (0x02), 'V' 1.
DownloadPlan J1850EcuPrefixPlan(const EcuSimParams& params);
int WriteJ1850EcuRegisters(const EcuSimParams& params);

// ---- CAN ----------------------------------------------------------------------------------------
// The CAN set-ups of the 11-bit and 29-bit buses: the four writes that must succeed
// (R 0x17 = 0xFC, 0x3B, 0x05, 0x01), then the rest, whose results are ignored: protocol registers,
// bit timing (params 96), mask 0 and filters 0 and 1 (the functional and physical request IDs), the
// filter enables, the ISO 15765 receive filters, the flow-control template (params 80/92, 108,
// 112-119) in CTXB6 and CTXB7, the transmit settings (params 100) and the transport times.
DownloadPlan CanEcuPrefixPlan();
DownloadPlan CanEcuPlan(const EcuSimParams& params, bool standard);
// 1 when the prefix went through (the rest is sent whatever its results), 0 otherwise.
int WriteCanEcuRegisters(const EcuSimParams& params, bool standard);

}  // namespace vq
