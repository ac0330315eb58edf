#include "app/console_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vq {

namespace {

// A console added to the table takes an id, a button and a refresh turn of its own.
constexpr bool EachConsoleHasItsOwnIdButtonAndTurn() {
  for (int a = 0; a < kConsoleCount; ++a) {
    const ConsoleEntry& entry = kConsoleTable[a];
    if (static_cast<int>(entry.id) < 0 || static_cast<int>(entry.id) >= kConsoleCount) return false;
    if (entry.refreshRank < 0 || entry.refreshRank >= kConsoleCount) return false;
    for (int b = a + 1; b < kConsoleCount; ++b) {
      const ConsoleEntry& other = kConsoleTable[b];
      if (other.id == entry.id || other.buttonId == entry.buttonId || other.refreshRank == entry.refreshRank) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EachConsoleHasItsOwnIdButtonAndTurn(),
              "every console needs its own ConsoleId, button number and refresh rank (0 to count - 1)");

}  // namespace

ButtonRect ButtonRectFor(const ButtonPlace& place, int width, int height) {
  switch (place.row) {
    case ButtonRow::kUpper: return {place.x, height - 80, place.width, 30};
    case ButtonRow::kLower: return {place.x, height - 40, place.width, 30};
    case ButtonRow::kRightLarge: return {width - place.x, height - 70, place.width, 50};
  }
  return {place.x, height - 80, place.width, 30};
}

const ConsoleEntry& ConsoleEntryFor(ConsoleId id) {
  for (const ConsoleEntry& entry : kConsoleTable) {
    if (entry.id == id) return entry;
  }
  // Every console's id has its row (checked when the table is built): only the end marker, or a
  // number cast to an id, comes here. A fault of the caller, which stops here rather than open
  // another console's window.
  std::fprintf(stderr, "no console has the id %d\n", static_cast<int>(id));
  std::abort();
}

const ConsoleEntry* ConsoleEntryForButton(int buttonId) {
  for (const ConsoleEntry& entry : kConsoleTable) {
    if (entry.buttonId == buttonId) return &entry;
  }
  return nullptr;
}

std::vector<const ConsoleEntry*> ConsolesInRefreshOrder() {
  std::vector<const ConsoleEntry*> order;
  for (const ConsoleEntry& entry : kConsoleTable) order.push_back(&entry);
  std::sort(order.begin(), order.end(),
            [](const ConsoleEntry* a, const ConsoleEntry* b) { return a->refreshRank < b->refreshRank; });
  return order;
}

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
