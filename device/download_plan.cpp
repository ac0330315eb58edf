/*
 * Runs a download plan step by step on the board and stops at the first step that cannot be
 * carried out.
 */
#include "device/download_plan.h"

#include "device/board_ops.h"

namespace vq {

int RunDownload(const DownloadPlan& plan) {
  for (const DownloadStep& step : plan) {
    switch (step.kind) {
      case DownloadStep::Kind::kRegister:
        // A register step with no value byte returns 0 before anything is sent, just as a failed
        // write would.
        if (step.bytes.empty()) return 0;
        // Byte 3 of g_RegCmdPacket is set here and never restored. A later step that gives only
        // one byte sends whatever byte 3 this step left.
        if (step.bytes.size() > 1) g_RegCmdPacket[3] = step.bytes[1];
        if (!board::WriteRegister(step.target, step.bytes[0])) return 0;
        break;
      case DownloadStep::Kind::kBlock:
        if (step.bytes.size() > 0xFF ||  // the block count is one byte
            !board::WriteRegisterBlock(step.target, static_cast<uint8_t>(step.bytes.size()), step.bytes.data())) {
          return 0;
        }
        break;
      case DownloadStep::Kind::kData:
        if (step.bytes.size() > kPacketDataSize ||  // what one packet carries
            !board::WriteFrameData(step.target, static_cast<uint16_t>(step.bytes.size()), step.bytes.data())) {
          return 0;
        }
        break;
      case DownloadStep::Kind::kHandOver:
        // A hand-over step without a function fails the plan.
        if (step.handOver == nullptr) return 0;
        step.handOver(step.bytes);
        break;
    }
  }
  return 1;
}

}  // namespace vq
