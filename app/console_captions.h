// The consoles the main dialog opens: their buttons on the main dialog and the two captions each
// console shows (connected, filled with the device number; no device). Plain data, no Qt, so the
// consoles' logic and tests can use it too.
#pragma once

#include <string>

namespace vq {

enum class ConsoleId {
  kJ1850Vpw,
  kJ1850Pwm,
  kIso15765,
  kIso14230,
  kKw1281,
  kObdSimu,
  kSci,
  kUser,
  kLin,
  kJ1708,
  kTestUart,
  kTp20,
  kJ1939,
  kLogic,
};

struct ConsoleCaptions {
  const char* connected;  // printf format with one %d: the device number
  const char* noDevice;
};

struct ConsoleEntry {
  ConsoleId id;
  int buttonId;            // the main dialog's button that opens it
  const char* buttonText;  // the button's text
  ConsoleCaptions captions;
};

// Every console, in the order Connect and Disconnect refresh them (the logic analyser last).
constexpr int kConsoleCount = 14;
extern const ConsoleEntry kConsoleTable[kConsoleCount];

const ConsoleEntry& ConsoleEntryFor(ConsoleId id);
// nullptr when no console opens from `buttonId`.
const ConsoleEntry* ConsoleEntryForButton(int buttonId);

// The connected caption filled with the device number.
std::string FormatConnectedCaption(const char* format, int deviceNumber);

// The texts every console shares.
extern const char* const kPlugInDeviceText;   // Start without a device
extern const char* const kStopDeviceFirstText;  // Close, Exit, Disconnect while a worker runs

}  // namespace vq
