/*
 * Holds one row per console (its id, the main dialog's button number and text, its connected and
 * no-device captions) and finds a row by id or by button number with a linear scan over the rows.
 * FormatConnectedCaption fills a row's connected format with the device number. The two shared
 * texts are the boxes every console shows.
 */
#include "app/console_captions.h"

#include <cstdio>

namespace vq {

const ConsoleEntry kConsoleTable[kConsoleCount] = {
    {ConsoleId::kJ1850Vpw, 1007, "J1850-VPW",
     {"J1850 VPW 10.4KPBS -- Device( %d ) Connected", "J1850 VPW 10.4KPBS -- No device Connected"}},
    {ConsoleId::kJ1850Pwm, 1008, "J1850-PWM",
     {"J1850 PWM 41.6KPBS -- Device( %d ) Connected", "J1850 PWM 41.6KPBS -- No device Connected"}},
    {ConsoleId::kIso15765, 1006, "ISO15765",
     {"CAN -- Device( %d ) Connected", "CAN --No device Connected"}},
    {ConsoleId::kIso14230, 1003, "ISO14230(KWP2000)",
     {"SO14230(KWP2000)-- Device( %d ) Connected", "ISO14230(KWP2000) --No device Connected"}},
    {ConsoleId::kKw1281, 1005, "KW1281",
     {"KW1281 -- Device( %d ) Connected", "KW1281 -- No device Connected"}},
    {ConsoleId::kObdSimu, 1015, "OBD Simu",
     {"ECU Simulator -- Device( %d ) Connected", "ECU Simulator --  No device Connected"}},
    {ConsoleId::kSci, 1013, "SCI", {"SCI -- Device( %d ) Connected", "SCI -- No device Connected"}},
    {ConsoleId::kUser, 1004, "9141(USER MOD)",
     {"USER MOD (ISO9141) -- Device( %d ) Connected", "USER MOD (ISO9141-2) -- No device Connected"}},
    {ConsoleId::kLin, 1160, "LIN", {"LIN-- Device( %d ) Connected", "LIN -- No device Connected "}},
    {ConsoleId::kJ1708, 1011, "J1708",
     {"J1708-- Device( %d ) Connected", "J1708 -- No device Connected"}},
    {ConsoleId::kTestUart, 1014, "UART Test",
     {"UART Test-- Device( %d ) Connected", "UART Test --No device Connected "}},
    {ConsoleId::kTp20, 1010, "VW TP2.0",
     {"CAN TP2.0 -- Device( %d ) Connected", "CAN TP2.0 -- No device Connected"}},
    {ConsoleId::kJ1939, 1009, "J1939",
     {"J1939 -- Device( %d ) Connected", "J1939 -- No device Connected"}},
    {ConsoleId::kLogic, 1017, "K Logic",
     {"K1 Logic Analysis-- Device( %d ) Connected", "K1 Logic Analysis -- No device Connected "}},
};

// An id with no row falls through to the first row, the J1850-VPW console, rather than failing.
const ConsoleEntry& ConsoleEntryFor(ConsoleId id) {
  for (const ConsoleEntry& entry : kConsoleTable) {
    if (entry.id == id) return entry;
  }
  return kConsoleTable[0];
}

// Rows are matched in table order, so the first row with that number wins; a number no row has
// gives nullptr.
const ConsoleEntry* ConsoleEntryForButton(int buttonId) {
  for (const ConsoleEntry& entry : kConsoleTable) {
    if (entry.buttonId == buttonId) return &entry;
  }
  return nullptr;
}

// The format must take exactly one int, as each connected caption does, and the result is cut at
// 255 characters; for example the CAN format with device 2 gives "CAN -- Device( 2 ) Connected".
std::string FormatConnectedCaption(const char* format, int deviceNumber) {
  char text[256];
  std::snprintf(text, sizeof text, format, deviceNumber);
  return text;
}

const char* const kPlugInDeviceText =
    "Please Plug into USB wire (VQ2640 Eval Board Jump to SPI Mode)，\n click <Connect> in Main "
    "Operate Menu!";
const char* const kStopDeviceFirstText = "VQ2640 is Running，Please Stop VQ2640";

}  // namespace vq
