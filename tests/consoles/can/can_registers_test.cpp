// The CAN register image without a window: the bit-rate table, the two views of a mask or filter
// word, and the shared panel's entry rules.
#include <gtest/gtest.h>

#include <string>

#include "consoles/can/can_panel.h"
#include "consoles/can/can_registers.h"

namespace vq {
namespace {

using namespace can_ids;

TEST(CanBitTimingTable, EveryRowHasTwentyQuantaAndTheRateItsLabelNames) {
  const struct {
    const char* label;
    uint8_t brp;
    uint32_t bitRate;
  } rows[] = {
      {"1000 KBPS", 0, 1000000}, {"500  KBPS", 1, 500000}, {"250  KBPS", 3, 250000},
      {"200  KBPS", 4, 200000},  {"125  KBPS", 7, 125000}, {"100  KBPS", 9, 100000},
      {"83.3 KBPS", 11, 83333},  {"50   KBPS", 19, 50000}, {"40   KBPS", 24, 40000},
      {"33.3 KBPS", 29, 33333},  {"20   KBPS", 49, 20000}, {"User-defined", 1, 500000},
  };
  // Each row sets bitTiming1 to 0xC0 | BRP and bitTiming2 to 0xFC. In bitTiming3 it writes 5 into
  // the low bits and keeps bits 7-3, so 0xA8 becomes 0xAD. The rates come out as 1000000 / (BRP +
  // 1) with integer division, e.g. BRP 11 gives 83333.
  for (int i = 0; i < kCanBitTimingRows; ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_STREQ(CanBitTimingTable[i].label, rows[i].label);
    EXPECT_EQ(CanBitTimingTable[i].brp, rows[i].brp);
    CanRegisterImage image;
    image.bitTiming3 = 0xA8;  // bits 7-3 are kept
    ApplyBitTimingRow(image, i);
    EXPECT_EQ(image.bitTiming1, 0xC0 | rows[i].brp);
    EXPECT_EQ(image.bitTiming2, 0xFC);
    EXPECT_EQ(image.bitTiming3, 0xAD);
    EXPECT_EQ(CanBitRate(image), rows[i].bitRate);
  }
}

TEST(CanWord, BothViewsOfTheExamples) {
  const struct {
    uint32_t word;
    uint32_t id29;
    uint16_t sid;
    bool ideBit;
  } cases[] = {
      {0x0000FD00, 0x1FA00000, 0x7E8, false},  // filter 7E8, standard
      {0x0000FFE8, 0x1FFC0000, 0x7FF, true},   // mask 7FF with MIDE
      {0xF100C6CA, 0x18DAF100, 0x636, true},   // filter 18DAF100 with EXIDE
      {0xFF00FFEB, 0x1FFFFF00, 0x7FF, true},   // mask 1FFFFF00 with MIDE
  };
  // As the cases show, the word holds the SID in bits 5-15, the IDE bit in bit 3, and the 18
  // extended bits split over bits 0-1 and 16-31. For example, 0x18DAF100 >> 18 = 0x636 gives the
  // SID, and the low 18 bits 0x2F100 put 2 in bits 0-1 and 0xF100 on top.
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex8(c.word));
    EXPECT_EQ(CanWordIdentifier29(c.word), c.id29);
    EXPECT_EQ(CanWordSid(c.word), c.sid);
    EXPECT_EQ(CanWordIdeBit(c.word), c.ideBit);
    EXPECT_EQ(CanWordWithIdentifier29(c.word & 0x1C, c.id29), c.word) << "29-bit entry keeps bits 2-4";
    // CanWordFor clears bits 2-4. Bit 3 is masked out before comparing, because the cases' IDE
    // bits differ from the flag passed in.
    EXPECT_EQ(CanWordFor(c.id29, true) & ~0x08u, c.word & ~0x1Cu);
  }
  EXPECT_EQ(CanWordFor(0x7E8, false), 0x0000FD00u);
}

// One table for the panel's entry rules: each case starts from a fresh image and runs events.
struct PanelEvent {
  // Each kind matches one CanPanelLogic handler in the switch below. value is the click state or
  // the selected item.
  enum Kind { kText, kLeave, kClick, kSelect } kind;
  int id;
  std::string text;
  int value;
};

TEST(CanPanel, EntryRules) {
  struct Case {
    const char* name;
    std::vector<PanelEvent> events;
    std::function<void(const CanRegisterImage&, int, const UiUpdate&)> check;
  };
  const std::vector<Case> cases = {
      {"29-bit filter entry sets the word and the 11-bit view",
       {{PanelEvent::kText, kFilter29[1], "18DAF100", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate& u) {
         // The initial image already holds this word. Entering the identifier rebuilds it, keeping
         // the EXIDE bit and refreshing the 11-bit view with 0x18DAF100 >> 18 = 0x636.
         EXPECT_EQ(img.filters[1], 0xF100C6CAu);  // EXIDE 1 was in the word before
         EXPECT_EQ(u.Text(kFilter11[1]), "636");
       }},
      {"11-bit entry keeps EID and EXIDE; leaving rewrites both views",
       {{PanelEvent::kText, kFilter11[1], "7FF", 0}, {PanelEvent::kLeave, kFilter11[1], "7FF", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate& u) {
         // Only the SID bits change: 0x7FF << 5 = 0xFFE0, with the kept 0x0A, gives 0xFFEA. The
         // 29-bit view becomes 0x7FF << 18 | 0x2F100 = 0x1FFEF100.
         EXPECT_EQ(img.filters[1], 0xF100FFEAu);
         EXPECT_EQ(u.Text(kFilter29[1]), "1FFEF100");
         EXPECT_EQ(u.Text(kFilter11[1]), "7FF");
       }},
      {"leaving a 29-bit edit shows eight digits",
       {{PanelEvent::kText, kMask29[0], "7 DF", 0}, {PanelEvent::kLeave, kMask29[0], "7 DF", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate& u) {
         EXPECT_EQ(CanWordIdentifier29(img.masks[0]), 0x7DFu);
         // Leaving the box rewrites it as eight zero-padded digits.
         EXPECT_EQ(u.Text(kMask29[0]), "000007DF");
       }},
      {"an empty identifier is 0",
       {{PanelEvent::kText, kMask11[2], "", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate&) { EXPECT_EQ(CanWordSid(img.masks[2]), 0u); }},
      {"EXIDE and MIDE are bit 3",
       {{PanelEvent::kSelect, kFilterExide[0], "", 1}, {PanelEvent::kSelect, kMaskMide[2], "", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate&) {
         EXPECT_EQ(img.filters[0] & 0x08, 0x08u);
         EXPECT_EQ(img.masks[2] & 0x08, 0u);
       }},
      {"FIFO for F7 is nibble F, item 3 is 3",
       {{PanelEvent::kSelect, kFilterFxbp[7], "", 8}},
       [](const CanRegisterImage& img, int, const UiUpdate&) { EXPECT_EQ(img.fxbp[0] >> 28, 0xFu); }},
      {"item 3 for F7",
       {{PanelEvent::kSelect, kFilterFxbp[7], "", 3}},
       [](const CanRegisterImage& img, int, const UiUpdate&) { EXPECT_EQ(img.fxbp[0] >> 28, 3u); }},
      {"MSKSEL None for F2 and mask 1 for F5",
       {{PanelEvent::kSelect, kFilterMskSel[2], "", 3}, {PanelEvent::kSelect, kFilterMskSel[5], "", 1}},
       [](const CanRegisterImage& img, int, const UiUpdate&) {
         // MSKSEL keeps two bits per filter, four filters to a byte. F2 is bits 4-5 of mskSel[0],
         // and F5 is bits 2-3 of mskSel[1].
         EXPECT_EQ((img.mskSel[0] >> 4) & 3, 3);
         EXPECT_EQ((img.mskSel[1] >> 2) & 3, 1);
       }},
      {"BRP 99 wraps to 35 with its box",
       {{PanelEvent::kText, kBrp, "99", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate& u) {
         // BRP wraps modulo 64, so 99 - 64 = 35. A box names the maximum and the text is
         // rewritten, while SJW in the same register is kept.
         EXPECT_EQ(img.Brp(), 35);
         EXPECT_EQ(img.Sjw(), 3) << "SJW kept";
         EXPECT_EQ(u.Text(kBrp), "35");
         EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"BRP Max Value = 63"});
       }},
      {"BRP 63 is taken silently",
       {{PanelEvent::kText, kBrp, "63", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate& u) {
         // A value in range leaves no box and no text update.
         EXPECT_EQ(img.Brp(), 63);
         EXPECT_TRUE(u.boxes.empty());
         EXPECT_FALSE(u.Text(kBrp).has_value());
       }},
      {"User-defined enables the timing controls",
       {{PanelEvent::kSelect, kBitRate, "", 11}},
       [](const CanRegisterImage& img, int row, const UiUpdate& u) {
         EXPECT_EQ(row, 11);
         // Row 11 starts with BRP 1, so bitTiming1 is 0xC1. Only this row enables the five timing
         // controls.
         EXPECT_EQ(img.bitTiming1, 0xC1);
         for (int id : {kSjw, kSeg1ph, kSeg2ph, kPrseg, kBrp}) EXPECT_EQ(u.Enabled(id), true) << id;
       }},
      {"another row disables them again and overwrites the codes",
       {{PanelEvent::kSelect, kBitRate, "", 11},
        {PanelEvent::kSelect, kSjw, "", 0},
        {PanelEvent::kSelect, kSeg2ph, "", 1},
        {PanelEvent::kSelect, kBitRate, "", 2}},
       [](const CanRegisterImage& img, int row, const UiUpdate& u) {
         EXPECT_EQ(row, 2);
         // Selecting row 2 writes that row's codes back over the user's choices: BRP 3 and Seg2ph
         // 5. It also disables the controls and shows BRP as "3".
         EXPECT_EQ(img.bitTiming1, 0xC3);
         EXPECT_EQ(img.Seg2ph(), 5);
         for (int id : {kSjw, kSeg1ph, kSeg2ph, kPrseg, kBrp}) EXPECT_EQ(u.Enabled(id), false) << id;
         EXPECT_EQ(u.Text(kBrp), "3");
       }},
      {"timing combos write their bits",
       {{PanelEvent::kSelect, kSjw, "", 1},
        {PanelEvent::kSelect, kSeg1ph, "", 2},
        {PanelEvent::kSelect, kPrseg, "", 6},
        {PanelEvent::kSelect, kSeg2ph, "", 0}},
       [](const CanRegisterImage& img, int, const UiUpdate&) {
         // SJW goes into bits 6-7 of bitTiming1. Seg1ph goes into bits 3-5 and PRSEG into bits 0-2
         // of bitTiming2, above its fixed 0xC0. Seg2ph goes into the low three bits of bitTiming3.
         EXPECT_EQ(img.bitTiming1 >> 6, 1);
         EXPECT_EQ(img.bitTiming2, 0xC0 | 2 << 3 | 6);
         EXPECT_EQ(img.bitTiming3 & 7, 0);
       }},
      {"bus, transceiver, mode and CPROCON checks",
       {{PanelEvent::kClick, kBusSingleWire, "", 1},
        {PanelEvent::kClick, kNstb, "", 0},
        {PanelEvent::kClick, kModeListen, "", 1},
        {PanelEvent::kClick, kOp1e, "", 1},
        {PanelEvent::kClick, kFilterEnable[3], "", 1}},
       [](const CanRegisterImage& img, int, const UiUpdate&) {
         // NSTB unchecked clears bit 1 of the transceiver byte, so 0x03 becomes 0x01. Listen-only
         // sets the mode's low bits, so 0xF0 becomes 0xF3. Filter enable 3 sets bit 3 of
         // filterEnables0.
         EXPECT_EQ(img.busSelect, 1);
         EXPECT_EQ(img.transceiver, 0x01);
         EXPECT_EQ(img.mode, 0xF3) << "other mode bits kept";
         EXPECT_EQ(img.cprocon, 0x40);
         EXPECT_EQ(img.filterEnables0, 0x08);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh image with known non-default bits, so the checks can show
    // which bits a handler keeps. Row 1 is applied before the panel is built.
    CanRegisterImage image;
    image.transceiver = 0x03;
    image.mode = 0xF0;
    image.filters[1] = 0xF100C6CA;
    image.fxbp = {0xFFFFFFFF, 0xFFFFFFFF};
    image.masks[2] = 0x08;
    image.mskSel = {0, 0, 0, 0};
    int row = 1;
    ApplyBitTimingRow(image, row);
    // The panel changes the image and row given here. The check reads them after the events,
    // together with every update the handlers returned.
    CanPanelLogic panel(Iso15765PanelConfig(), image, row);
    UiUpdate all;
    for (const PanelEvent& e : c.events) {
      switch (e.kind) {
        case PanelEvent::kText: all.Append(panel.OnTextChanged(e.id, e.text)); break;
        case PanelEvent::kLeave: all.Append(panel.OnFocusLost(e.id, e.text)); break;
        case PanelEvent::kClick: all.Append(panel.OnClicked(e.id, e.value != 0)); break;
        case PanelEvent::kSelect: all.Append(panel.OnSelectionChanged(e.id, e.value)); break;
      }
    }
    c.check(image, row, all);
  }
}

TEST(CanPanel, DisabledControllerKeepsTheConsoleDefaultsAndOwnHandlersAreLeftToTheConsole) {
  CanPanelConfig config;
  config.controllerEnabled = false;
  config.hasOpEnables = false;
  config.ownControls = {kFilter29[0]};
  CanRegisterImage image;
  int row = 2;
  ApplyBitTimingRow(image, row);
  const CanRegisterImage before = image;
  CanPanelLogic panel(config, image, row);
  // With the controller disabled, the handlers change nothing in the image or row. A control in
  // ownControls is not the panel's, and without op enables kOp0e is not owned either.
  EXPECT_TRUE(panel.OnSelectionChanged(kBitRate, 0).Empty());
  panel.OnClicked(kModeLoopback, true);
  panel.OnTextChanged(kBrp, "5");
  panel.OnTextChanged(kFilter29[0], "18DAF100");
  EXPECT_EQ(row, 2);
  EXPECT_EQ(image.bitTiming1, before.bitTiming1);
  EXPECT_EQ(image.mode, before.mode);
  EXPECT_EQ(image.filters[0], 0u);
  EXPECT_FALSE(panel.Owns(kFilter29[0]));
  EXPECT_FALSE(panel.Owns(kOp0e));
  // ShowAll still shows the controls, but each one disabled.
  const UiUpdate shown = panel.ShowAll();
  EXPECT_EQ(shown.Enabled(kBitRate), false);
  EXPECT_EQ(shown.Enabled(kModeNormal), false);
  EXPECT_EQ(shown.Enabled(kBrp), false);
}

TEST(CanPanel, ShowAllDisplaysFifoAndTheModeRadios) {
  CanRegisterImage image;
  image.fxbp[0] = 0x9000000F;  // F0 FIFO, F7 nibble 9 (bit 3 set: FIFO too)
  image.mode = 5;
  int row = 1;
  CanPanelLogic panel(Iso15765PanelConfig(), image, row);
  const UiUpdate u = panel.ShowAll();
  // A filter nibble with bit 3 set shows as the FIFO item 8 whatever its low bits, so 0xF and 0x9
  // both do.
  EXPECT_EQ(u.Selection(kFilterFxbp[0]), 8);
  EXPECT_EQ(u.Selection(kFilterFxbp[7]), 8);
  EXPECT_EQ(u.Checked(kModeListen), true);
  EXPECT_EQ(u.Checked(kModeNormal), false);
}

}  // namespace
}  // namespace vq
