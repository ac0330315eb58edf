// One K-line-family console in one place: the start values of its register image, its download
// plan, and its panel configuration (which register controls it shows, their texts, and the rules
// and messages of its timing edits). Each console has its own profile file
// (consoles/serial/<console>_profile.*); a new console adds one and edits no shared table.
#pragma once

#include <cstdint>

#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"

namespace vq {

struct KLineConsoleProfile {
  // The register image as the console starts and after "Default Set".
  KLineRegisterImage (*defaultImage)();
  // The register download of Start. `reg3C` is the console's byte for register 0x3C (0 for
  // ISO 14230 and KW1281, the message period for J1708).
  DownloadPlan (*downloadPlan)(const KLineRegisterImage& image, uint8_t reg3C);
  KLinePanelConfig panel;
};

}  // namespace vq
