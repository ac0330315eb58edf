// The console table looked up by id: every console id finds its own row (its button, its
// captions), and the end marker, which is no console, stops the program instead of answering
// another console's row.
#include "app/console_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vq::test {
namespace {

TEST(ConsoleTableTest, EveryIdFindsItsOwnRow) {
  for (int i = 0; i < static_cast<int>(ConsoleId::kCount); ++i) {
    SCOPED_TRACE("id " + std::to_string(i));
    const ConsoleId id = static_cast<ConsoleId>(i);
    const ConsoleEntry& entry = ConsoleEntryFor(id);
    EXPECT_EQ(entry.id, id);
    EXPECT_EQ(ConsoleEntryForButton(entry.buttonId), &entry);
  }
  // Two that stand apart from their ids' order in the table: the captions a window shows.
  EXPECT_STREQ(ConsoleEntryFor(ConsoleId::kJ1939).captions.noDevice, "J1939 -- No device Connected");
  EXPECT_STREQ(ConsoleEntryFor(ConsoleId::kObdSimu).captions.connected, "ECU Simulator -- Device( %d ) Connected");
}

TEST(ConsoleTableDeathTest, TheEndMarkerIsNoConsole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int marker = static_cast<int>(ConsoleId::kCount);
  EXPECT_DEATH(ConsoleEntryFor(ConsoleId::kCount), "no console has the id " + std::to_string(marker));
}

}  // namespace
}  // namespace vq::test
