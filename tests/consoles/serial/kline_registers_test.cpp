// The baud table, the numeric validators of the three K-line consoles and the register panel's
// handling of its controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "consoles/serial/iso14230_profile.h"
#include "consoles/serial/j1708_profile.h"
#include "consoles/serial/kw1281_profile.h"
#include "consoles/serial/kline_panel.h"
#include "consoles/serial/kline_registers.h"
#include "consoles/serial/kline_validators.h"

namespace vq {
namespace {

// Each row pairs a label with its divisor and the rate shown for it. The expected rates all fit
// 2500000 / (brg + 1) rounded down: 12 gives 192307, 0 gives 2500000, and 65535 gives 38. The
// user-defined row starts from 239, the same divisor as the 10400 row.
TEST(BaudRateTable, LabelsDivisorsAndShownRates) {
  const struct {
    const char* label;
    uint16_t brg;
    uint32_t shown;
  } rows[kBaudRateCount] = {
      {"192000 BPS", 12, 192307}, {"115200 BPS", 21, 113636}, {"57600  BPS", 42, 58139},
      {"38400  BPS", 64, 38461},  {"28800  BPS", 86, 28735},  {"19200  BPS", 129, 19230},
      {"10400  BPS", 239, 10416}, {"9600   BPS", 259, 9615},  {"4800   BPS", 520, 4798},
      {"2400   BPS", 1041, 2399}, {"1200   BPS", 2082, 1200}, {"User-defined", 239, 10416},
  };
  for (size_t i = 0; i < kBaudRateCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(g_BaudRateTable[i].label, rows[i].label);  // inner blanks included
    EXPECT_EQ(g_BaudRateTable[i].brg, rows[i].brg);
    EXPECT_EQ(ShownBaudRate(g_BaudRateTable[i].brg), rows[i].shown);
  }
  EXPECT_EQ(ShownBaudRate(65535), 38u);
  EXPECT_EQ(ShownBaudRate(0), 2500000u);
}

// Every timing edit of the three consoles: what is stored, what the edit shows afterwards (empty:
// it keeps the typed text) and the box.
TEST(TimingValidators, TablesOfTheThreeConsoles) {
  // The rules belong to each profile's panel configuration, so one control ID can validate
  // differently per console.
  const KLinePanelConfig* const iso = &Iso14230Profile().panel;
  const KLinePanelConfig* const kw = &Kw1281Profile().panel;
  const KLinePanelConfig* const j1708 = &J1708Profile().panel;
  // Each console carries its own texts: ISO 14230's 1163 minimum says "MIN:  1x20ms!" where KW1281
  // says "Minimum: 1x20ms!". Minimums differ too: 1018 accepts 0 only in J1708. An empty entry
  // stores the minimum. Trailing letters are ignored, and overlong digit strings clamp to the
  // maximum.
  const struct {
    const KLinePanelConfig* console;
    int control;
    const char* typed;
    uint32_t stored;
    const char* shown;    // "" when the edit is not rewritten
    const char* message;  // "" when no box
  } cases[] = {
      // ISO 14230
      {iso, 1163, "0", 1, "1", "MIN:  1x20ms!"},
      {iso, 1163, "300", 255, "255", "MAX: 255x20ms!"},
      {iso, 1163, "50", 50, "", ""},
      {iso, 1164, "0", 1, "1", "MIN: 1ms!"},
      {iso, 1164, "256", 255, "255", "MAX: 255ms!"},
      {iso, 1161, "", 1, "1", "Minimum: 1ms!"},
      {iso, 1165, "999", 255, "255", "Maximum: 255ms!"},
      {iso, 1018, "0", 1, "1", "Minimum: 1ms!"},
      {iso, 1016, "0", 0, "", ""},
      {iso, 1016, "256", 255, "255", "Maximum: 255ms!"},
      {iso, 1017, "-1", 255, "255", "Maximum: 255ms!"},  // a negative entry counts as above
      {iso, 1019, "0", 1, "1", "Minimum: 1ms!"},
      {iso, 1020, "25ms", 25, "", ""},  // the leading digits count
      {iso, 1020, "99999999999999999999", 255, "255", "Maximum: 255ms!"},
      // KW1281
      {kw, 1163, "0", 1, "1", "Minimum: 1x20ms!"},
      {kw, 1163, "300", 255, "255", "Maximum: 255x20ms!"},
      {kw, 1164, "0", 1, "1", "Minimum: 1ms!"},
      {kw, 1020, "0", 1, "1", "Minimum: 1ms!"},  // UTXVT0 here
      {kw, 1023, "0", 0, "", ""},                // URXVT1
      {kw, 1023, "256", 255, "255", "Maximum: 255ms!"},
      {kw, 1017, "256", 255, "255", "Maximum: 255ms!"},
      // J1708: URXP1MAX may be 0
      {j1708, 1018, "0", 0, "", ""},
      {j1708, 1018, "256", 255, "255", "Maximum: 255ms!"},
      {j1708, 1016, "300", 255, "255", "Maximum: 255ms!"},
      {j1708, 1017, "7", 7, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.control) + " '" + c.typed + "'");
    const TimingRule* rule = c.console->FindTimingRule(c.control);
    ASSERT_NE(rule, nullptr);
    // The result holds the stored value, plus optional rewritten text and an optional message.
    // value_or("") lets an absent part compare as the empty text of the table.
    const FieldValidation result = ValidateDecimal(rule->rule, c.typed);
    EXPECT_EQ(result.stored, c.stored);
    EXPECT_EQ(result.rewrittenText.value_or(""), c.shown);
    EXPECT_EQ(result.message.value_or(""), c.message);
  }
}

TEST(TimingValidators, ControlsTheConsoleDoesNotHave) {
  // A console without the control gets nullptr from FindTimingRule.
  EXPECT_EQ(Iso14230Profile().panel.FindTimingRule(1023), nullptr);  // the length-byte box
  EXPECT_EQ(Kw1281Profile().panel.FindTimingRule(1019), nullptr);    // the ENL box
  EXPECT_EQ(J1708Profile().panel.FindTimingRule(1163), nullptr);
}

TEST(BrgValidator, ClampsAboveSixteenBitsWithTheConsolesMessage) {
  const struct {
    const KLinePanelConfig* console;
    const char* typed;
    uint32_t stored;
    const char* shown;
    const char* message;
  } cases[] = {
      {&Iso14230Profile().panel, "70000", 65535, "65535", "BRG 最大值为65535"},
      {&Kw1281Profile().panel, "99999", 65535, "65535", "BRG Maximum: 65535"},
      {&J1708Profile().panel, "65536", 65535, "65535", "BRG Maximum: 65535"},
      {&Iso14230Profile().panel, "65535", 65535, "", ""},
      {&Iso14230Profile().panel, "0", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const FieldValidation result = ValidateDecimal(c.console->BrgRule(), c.typed);
    EXPECT_EQ(result.stored, c.stored);
    EXPECT_EQ(result.rewrittenText.value_or(""), c.shown);
    EXPECT_EQ(result.message.value_or(""), c.message);
  }
}

// ---- The panel -------------------------------------------------------------------------------
class Iso14230Panel : public ::testing::Test {
 protected:
  // image and baudIndex come before panel in declaration order, because panel is built from them.
  // The tests show panel changes both through them.
  KLineRegisterImage image = Iso14230Profile().defaultImage();
  int baudIndex = 6;
  KLinePanelLogic panel{Iso14230Profile().panel, image, baudIndex};
};

TEST_F(Iso14230Panel, UserDefinedEnablesTheBrgEditAndOtherRowsDisableIt) {
  // Row 11 is "User-defined": it enables the BRG edit 1111 and loads that row's divisor, 239.
  UiUpdate update = panel.OnSelectionChanged(1030, 11);
  EXPECT_EQ(baudIndex, 11);
  EXPECT_EQ(image.brg, 239);
  EXPECT_EQ(update.Enabled(1111), true);
  EXPECT_EQ(update.Text(1111), "239");
  EXPECT_EQ(update.Text(1064), "10416");

  // Any other row disables the edit and writes that row's fixed divisor and rate.
  update = panel.OnSelectionChanged(1030, 0);
  EXPECT_EQ(image.brg, 12);
  EXPECT_EQ(update.Enabled(1111), false);
  EXPECT_EQ(update.Text(1111), "12");
  EXPECT_EQ(update.Text(1064), "192307");
}

TEST_F(Iso14230Panel, BrgEntryRecomputesTheRateAndClampsOnce) {
  panel.OnSelectionChanged(1030, 11);
  UiUpdate update = panel.OnTextChanged(1111, "1000");
  EXPECT_EQ(image.brg, 1000);
  // 2500000 / 1001 rounds down to 2497.
  EXPECT_EQ(update.Text(1064), "2497");
  EXPECT_FALSE(update.Text(1111).has_value());  // the edit keeps what was typed
  EXPECT_TRUE(update.boxes.empty());

  update = panel.OnTextChanged(1111, "70000");
  EXPECT_EQ(image.brg, 65535);
  EXPECT_EQ(update.Text(1111), "65535");
  EXPECT_EQ(update.Text(1064), "38");
  ASSERT_EQ(update.boxes.size(), 1u);
  EXPECT_EQ(update.boxes[0].text, "BRG 最大值为65535");
  EXPECT_EQ(update.boxes[0].caption, "");
  EXPECT_EQ(update.boxes[0].flags, kMbOk);
}

TEST_F(Iso14230Panel, TimingEditsStoreIntoTheirOwnFields) {
  const struct {
    int control;
    // Member pointers let one loop check that each control writes its own field of the image.
    uint8_t KLineRegisterImage::*field;
  } plain[] = {
      {1016, &KLineRegisterImage::utxp1t},           {1017, &KLineRegisterImage::ufreet},
      {1018, &KLineRegisterImage::urxp1max},         {1019, &KLineRegisterImage::fastInitLowTime},
      {1020, &KLineRegisterImage::fastInitHighTime},
  };
  for (const auto& c : plain) {
    SCOPED_TRACE(c.control);
    panel.OnTextChanged(c.control, "123");
    EXPECT_EQ(image.*(c.field), 123);
  }
  panel.OnTextChanged(1163, "11");
  panel.OnTextChanged(1164, "12");
  panel.OnTextChanged(1165, "13");
  panel.OnTextChanged(1161, "14");
  // The slow-init controls write into fixed positions of slowInitBlock, not into separate fields.
  EXPECT_EQ(image.slowInitBlock[1], 11);  // W1MAX
  EXPECT_EQ(image.slowInitBlock[3], 12);  // W2MAX
  EXPECT_EQ(image.slowInitBlock[7], 13);  // W4SEND
  EXPECT_EQ(image.slowInitBlock[8], 14);  // W4MAX
}

TEST_F(Iso14230Panel, BusFormatAndHexFields) {
  panel.OnClicked(1107, true);
  // K2 (1107) sets the low nibble of pinsel to 5, and K1 (1106) sets it to 0.
  EXPECT_EQ(image.pinsel, 0x05);
  image.pinsel = 0xF5;  // the upper nibble is kept
  panel.OnClicked(1106, true);
  EXPECT_EQ(image.pinsel, 0xF0);
  EXPECT_EQ(image.conb(), 0xFB);  // K1 and K2 leave CONB alone in this console
  panel.OnClicked(1097, true);    // disabled here: no effect
  EXPECT_EQ(image.pinsel, 0xF0);

  panel.OnSelectionChanged(1033, 2);  // "8 ,ODD"
  panel.OnSelectionChanged(1034, 1);  // "2 bits"
  // FORMAT index 2 gives 0x04 and STOP index 1 gives 0x01, so together 0x05. Moving FORMAT to
  // index 0 leaves only the stop bit's 0x01.
  EXPECT_EQ(image.frameFormat, 0x05);
  panel.OnSelectionChanged(1033, 0);
  EXPECT_EQ(image.frameFormat, 0x01);

  panel.OnClicked(1700, false);
  // Clearing 1700 clears CONB bit 7: 0xFB becomes 0x7B.
  EXPECT_EQ(image.conb(), 0x7B);
  // Hex edits ignore blanks and accept lower case: "1 5" gives 0x15 and "a7" gives 0xA7.
  panel.OnTextChanged(1162, "1 5");
  EXPECT_EQ(image.slowInitAddress, 0x15);
  panel.OnTextChanged(1057, "a7");
  EXPECT_EQ(image.bitadj, 0xA7);
}

TEST_F(Iso14230Panel, ShowAllSelectsTheImagesOwnModeAndBus) {
  // ShowAll rebuilds every control from the image and baudIndex alone. Only the console's own mode
  // radio is checked and enabled.
  const UiUpdate update = panel.ShowAll();
  EXPECT_EQ(update.Checked(1109), true);  // 001--ISO14230
  EXPECT_EQ(update.Enabled(1109), true);
  for (int other : {1108, 1110, 1090}) {
    EXPECT_EQ(update.Checked(other), false);
    EXPECT_EQ(update.Enabled(other), false);
  }
  EXPECT_EQ(update.Checked(1106), true);
  for (int disabled : {1097, 1098, 1099}) EXPECT_EQ(update.Enabled(disabled), false);
  EXPECT_EQ(update.Selection(1030), 6);
  EXPECT_EQ(update.Enabled(1111), false);
  EXPECT_EQ(update.Text(1064), "10416");
  EXPECT_EQ(update.Text(1018), "10");
  EXPECT_EQ(update.Text(1163), "50");
  EXPECT_EQ(update.Text(1162), "33");
  EXPECT_EQ(update.Text(1057), "00");
  EXPECT_EQ(update.Checked(1700), true);
}

// The bus radios of the three consoles: pins, the L line with its mirror box, register 0x37.
TEST(BusRadios, WhatEachConsolesRadiosDo) {
  const struct {
    const char* name;
    const KLinePanelConfig& config;
    KLineRegisterImage image;
    std::vector<int> clicks;
    uint8_t pinselLow;
    bool enl;
    uint8_t reg37;
    // In KW1281 the K / L radio (1097) sets ENL and K1 or K2 clears it, while RS485 (1098) is
    // disabled and changes nothing. In J1708, 1098 selects pins 0xA with register 0x37 at 0x40,
    // and K1 or K2 puts the register back to 0.
    int shownRadio;  // the radio checked when the image is shown again
  } cases[] = {
      {"KW1281 K / L", Kw1281Profile().panel, Kw1281Profile().defaultImage(), {1107, 1097}, 0x0, true, 0, 1097},
      {"KW1281 K / L then K2", Kw1281Profile().panel, Kw1281Profile().defaultImage(), {1097, 1107}, 0x5, false, 0, 1107},
      {"KW1281 K / L then K1", Kw1281Profile().panel, Kw1281Profile().defaultImage(), {1097, 1106}, 0x0, false, 0, 1106},
      {"KW1281 RS485 is disabled", Kw1281Profile().panel, Kw1281Profile().defaultImage(), {1098}, 0x0, false, 0, 1106},
      // J1708 leaves CONB (0xFB, ENL set) alone.
      {"J1708 third pair", J1708Profile().panel, J1708Profile().defaultImage(), {1098}, 0xA, true, 0x40, 1098},
      {"J1708 back to K1", J1708Profile().panel, J1708Profile().defaultImage(), {1098, 1106}, 0x0, true, 0x00, 1106},
      {"J1708 K2", J1708Profile().panel, J1708Profile().defaultImage(), {1098, 1107}, 0x5, true, 0x00, 1107},
      {"ISO 14230 keeps ENL", Iso14230Profile().panel, Iso14230Profile().defaultImage(), {1107}, 0x5, true, 0, 1107},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so clicks never carry over between cases.
    KLineRegisterImage image = c.image;
    int baudIndex = 6;
    KLinePanelLogic panel(c.config, image, baudIndex);
    UiUpdate last;
    for (int id : c.clicks) last = panel.OnClicked(id, true);
    EXPECT_EQ(image.PinselLow(), c.pinselLow);
    EXPECT_EQ((image.conb() & kConbEnl) != 0, c.enl);
    EXPECT_EQ(image.reg37, c.reg37);
    // The ENL mirror box is checked only for a panel that has one, and only when the last click
    // produced an update; a disabled radio gives an empty one.
    if (c.config.enlBoxId != 0 && !last.Empty()) {
      EXPECT_EQ(last.Checked(1019), c.enl);
    }
    // The radio shown again comes from the image state, not from the last click.
    EXPECT_EQ(panel.ShowAll().Checked(c.shownRadio), true);
  }
}

TEST(KLinePanels, KW1281AndJ1708OwnTheirOwnControls) {
  EXPECT_TRUE(Kw1281Profile().panel.HasControl(1023));   // URXVT1
  EXPECT_TRUE(Kw1281Profile().panel.HasControl(1019));   // the ENL box
  EXPECT_TRUE(Kw1281Profile().panel.HasControl(1162));
  EXPECT_FALSE(J1708Profile().panel.HasControl(1163));   // no slow initialisation
  EXPECT_FALSE(J1708Profile().panel.HasControl(1057));   // no BITADJ
  EXPECT_FALSE(Iso14230Profile().panel.HasControl(1023));  // the frame's length-byte box

  KLineRegisterImage image = Kw1281Profile().defaultImage();
  int baudIndex = 6;
  KLinePanelLogic panel(Kw1281Profile().panel, image, baudIndex);
  // KW1281 uses its own minimum text for the slow-init time.
  const UiUpdate update = panel.OnTextChanged(1163, "0");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Minimum: 1x20ms!"});
  EXPECT_EQ(panel.OnTextChanged(1111, "70000").BoxTexts(), std::vector<std::string>{"BRG Maximum: 65535"});
  const UiUpdate shown = panel.ShowAll();
  // KW1281 shows its own mode radio, 1090, and leaves ISO 14230's radio and the ENL box disabled.
  EXPECT_EQ(shown.Checked(1090), true);  // 011--USER Frame
  EXPECT_EQ(shown.Enabled(1109), false);
  EXPECT_EQ(shown.Enabled(1019), false);
}

}  // namespace
}  // namespace vq
