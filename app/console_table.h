// The consoles the main dialog opens, one table: each console's button on the main dialog (its
// number, text and place under the monitor), its turn when Connect and Disconnect refresh the
// consoles, whether it is the modal tool, and the two captions it shows (connected, filled with the
// device number; no device). What a button opens is registered by the console's family. Plain
// data, no Qt, so the consoles' logic and tests can use it too.
#pragma once

#include <iterator>
#include <string>
#include <vector>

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
  // Not a console: the number of ids above. kConsoleTable has one row for each of them (checked
  // when it is built), none for this one; a new console's id goes above it.
  kCount,
};

struct ConsoleCaptions {
  const char* connected;  // printf format with one %d: the device number
  const char* noDevice;
};

// The rows of buttons under the monitor, for a main dialog of any size.
enum class ButtonRow {
  kUpper,       // top at height - 80, 30 high; `x` from the left edge
  kLower,       // top at height - 40, 30 high; `x` from the left edge
  kRightLarge,  // top at height - 70, 50 high; the left edge `x` back from the right edge
};

struct ButtonPlace {
  ButtonRow row;
  int x;
  int width;
};

struct ButtonRect {
  int x, y, width, height;
};

// Where a button placed at `place` stands in a main dialog of `width` x `height`.
ButtonRect ButtonRectFor(const ButtonPlace& place, int width, int height);

struct ConsoleEntry {
  ConsoleId id;
  int buttonId;            // the main dialog's button that opens it
  const char* buttonText;  // the button's text
  ButtonPlace place;       // the button's place under the monitor
  int refreshRank;         // its turn when Connect and Disconnect refresh the consoles, from 0
  // The modal tool (the logic analyser): shown with exec, no buttons disabled while it is open,
  // not refreshed by Connect and Disconnect (it reads the state whenever it is shown), and its
  // button keeps the default font.
  bool modal;
  ConsoleCaptions captions;
};

// Every console, in the order the main dialog creates its buttons (hence the tab order) and
// disables and enables them: row 1 from the left, row 2 from the left, then the two large buttons.
inline constexpr ConsoleEntry kConsoleTable[] = {
    {ConsoleId::kJ1850Vpw, 1007, "J1850-VPW", {ButtonRow::kUpper, 15, 145}, 0, false,
     {"J1850 VPW 10.4KPBS -- Device( %d ) Connected", "J1850 VPW 10.4KPBS -- No device Connected"}},
    {ConsoleId::kJ1850Pwm, 1008, "J1850-PWM", {ButtonRow::kUpper, 180, 120}, 1, false,
     {"J1850 PWM 41.6KPBS -- Device( %d ) Connected", "J1850 PWM 41.6KPBS -- No device Connected"}},
    {ConsoleId::kIso15765, 1006, "ISO15765", {ButtonRow::kUpper, 320, 80}, 2, false,
     {"CAN -- Device( %d ) Connected", "CAN --No device Connected"}},
    {ConsoleId::kJ1939, 1009, "J1939", {ButtonRow::kUpper, 420, 80}, 12, false,
     {"J1939 -- Device( %d ) Connected", "J1939 -- No device Connected"}},
    {ConsoleId::kTp20, 1010, "VW TP2.0", {ButtonRow::kUpper, 520, 80}, 11, false,
     {"CAN TP2.0 -- Device( %d ) Connected", "CAN TP2.0 -- No device Connected"}},
    {ConsoleId::kSci, 1013, "SCI", {ButtonRow::kUpper, 620, 80}, 6, false,
     {"SCI -- Device( %d ) Connected", "SCI -- No device Connected"}},
    {ConsoleId::kIso14230, 1003, "ISO14230(KWP2000)", {ButtonRow::kLower, 15, 145}, 3, false,
     {"SO14230(KWP2000)-- Device( %d ) Connected", "ISO14230(KWP2000) --No device Connected"}},
    {ConsoleId::kUser, 1004, "9141(USER MOD)", {ButtonRow::kLower, 180, 120}, 7, false,
     {"USER MOD (ISO9141) -- Device( %d ) Connected", "USER MOD (ISO9141-2) -- No device Connected"}},
    {ConsoleId::kKw1281, 1005, "KW1281", {ButtonRow::kLower, 320, 80}, 4, false,
     {"KW1281 -- Device( %d ) Connected", "KW1281 -- No device Connected"}},
    {ConsoleId::kJ1708, 1011, "J1708", {ButtonRow::kLower, 420, 80}, 9, false,
     {"J1708-- Device( %d ) Connected", "J1708 -- No device Connected"}},
    {ConsoleId::kLin, 1160, "LIN", {ButtonRow::kLower, 520, 80}, 8, false,
     {"LIN-- Device( %d ) Connected", "LIN -- No device Connected "}},
    {ConsoleId::kTestUart, 1014, "UART Test", {ButtonRow::kLower, 620, 80}, 10, false,
     {"UART Test-- Device( %d ) Connected", "UART Test --No device Connected "}},
    {ConsoleId::kObdSimu, 1015, "OBD Simu", {ButtonRow::kRightLarge, 100, 80}, 5, false,
     {"ECU Simulator -- Device( %d ) Connected", "ECU Simulator --  No device Connected"}},
    {ConsoleId::kLogic, 1017, "K Logic", {ButtonRow::kRightLarge, 200, 80}, 13, true,
     {"K1 Logic Analysis-- Device( %d ) Connected", "K1 Logic Analysis -- No device Connected "}},
};
constexpr int kConsoleCount = static_cast<int>(std::size(kConsoleTable));
static_assert(kConsoleCount == static_cast<int>(ConsoleId::kCount),
              "every ConsoleId needs its row in kConsoleTable, and every row its own ConsoleId");

// The row of `id`. Every id has one; asking for ConsoleId::kCount stops the program.
const ConsoleEntry& ConsoleEntryFor(ConsoleId id);
// nullptr when no console opens from `buttonId`.
const ConsoleEntry* ConsoleEntryForButton(int buttonId);
// Every console in the order Connect and Disconnect refresh them (by refreshRank).
std::vector<const ConsoleEntry*> ConsolesInRefreshOrder();

// The connected caption filled with the device number.
std::string FormatConnectedCaption(const char* format, int deviceNumber);

// The texts every console shares.
extern const char* const kPlugInDeviceText;   // Start without a device
extern const char* const kStopDeviceFirstText;  // Close, Exit, Disconnect while a worker runs

}  // namespace vq
