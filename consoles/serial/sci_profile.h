// The SCI console's profile: its register image's start values, its download plan and its register
// panel with its texts and timing rules.
#pragma once

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& SciProfile();

// The SCI dialog's own controls in the panel's groups.
namespace sci_panel_ids {
constexpr int kBusSci2 = 1100;   // "SCI (TX2 RX1)"
constexpr int kFmodRadioLin = 1208;  // "010-- LIN": this dialog's number for the LIN radio
constexpr int kUtxVT0 = 1020;
constexpr int kUrxVT1 = 1023;
}  // namespace sci_panel_ids

}  // namespace vq
