// The J1850 register image: its two settings, its download packet for packet on the emulated
// board, and the editing rules of its header filter, IFR controls, ID buffer and IFR3 buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "consoles/serial/j1850_console.h"
#include "consoles/serial/j1850_registers.h"
#include "device/usb_link.h"
#include "tests/support/board_packets.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/emulated_board.h"

namespace vq {
namespace {

using test::Packet;
using namespace j1850_ids;
namespace texts = j1850_texts;

// Short aliases keep the expected tables readable: R builds a register write, T a block write and
// W a data write, each in the form the emulated board logs them.
constexpr auto R = test::RegisterWritePacket;
constexpr auto T = test::BlockWritePacket;
constexpr auto W = test::DataWritePacket;


// Builds the whole J1850 download in order. Only three things vary: the mode byte for register 9,
// the YZZCON block written as block 0, and the header filter written as data 2. Everything else is
// expected at its default in every setting: block 3 opening with 0xF1, two ten-byte zero blocks 4
// and 5, 256 zero bytes for data 1, and zero in registers 6 and 7.
std::vector<Packet> ExpectedDownload(uint8_t mode, const std::vector<uint8_t>& hdfilter,
                                     const std::vector<uint8_t>& yzzcon) {
  // The order is part of the contract, because WrittenPackets is compared as a whole sequence. The
  // six register writes come first, so T 0 is the seventh write, which is the count the failure
  // test relies on.
  return {R(0x17, 0x00), R(0x3B, 0x00), R(0x05, 0xFF), R(0x01, 0x95),
          R(0x08, 0x02), R(0x09, mode),
          T(0x00, yzzcon),
          T(0x03, {0xF1, 0, 0, 0, 0, 0, 0, 0}),
          T(0x04, std::vector<uint8_t>(10, 0)),
          T(0x05, std::vector<uint8_t>(10, 0)),
          W(0x01, std::vector<uint8_t>(256, 0)),
          W(0x02, hdfilter),
          R(0x06, 0x00), R(0x07, 0x00)};
}

// The fixture comes from the exchange-loop test, so downloads go to the emulated board through the
// normal path.
class J1850DownloadOnBoard : public test::ExchangeLoopTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the 0xCC fill lands after it and is not overwritten.
    test::ExchangeLoopTest::SetUp();
    // Whatever an earlier command left in the register packet's byte 3 must not go out.
    std::memset(g_RegCmdPacket, 0xCC, sizeof g_RegCmdPacket);
  }
};

TEST_F(J1850DownloadOnBoard, DefaultsOfBothModesPacketForPacket) {
  // 0x07 sets all three kind bits (header ID 0x01, physical 0x02, functional 0x04) for every
  // header byte, which is what "receive all" means here.
  const std::vector<uint8_t> receiveAllFilter(256, 0x07);
  // The OBD2 filter marks only 0xF1 as physical and 0x6B as functional; all other header bytes
  // stay zero.
  std::vector<uint8_t> obdFilter(256, 0x00);
  obdFilter[0xF1] = 0x02;
  obdFilter[0x6B] = 0x04;
  const std::vector<uint8_t> noIfr(8, 0x00);
  // The eight YZZCON bytes of the OBD2 setting. The receive-all setting leaves all eight at zero.
  const std::vector<uint8_t> obdIfr = {0x20, 0x10, 0x20, 0x30, 0x10, 0x30, 0x00, 0x30};
  // The two modes differ only in the mode byte: VPW gives 0x7E and PWM gives 0xFE, so bit 7 is the
  // mode bit.
  const struct {
    const char* name;
    int setting;
    bool pwm;
    std::vector<Packet> expected;
  } cases[] = {
      {"VPW receive all", kJ1850ReceiveAll, false, ExpectedDownload(0x7E, receiveAllFilter, noIfr)},
      {"PWM receive all", kJ1850ReceiveAll, true, ExpectedDownload(0xFE, receiveAllFilter, noIfr)},
      {"VPW OBD2", kJ1850Obd2Default, false, ExpectedDownload(0x7E, obdFilter, obdIfr)},
      {"PWM OBD2", kJ1850Obd2Default, true, ExpectedDownload(0xFE, obdFilter, obdIfr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared for each case, so the comparison sees only this download's packets.
    emu::Board().ClearLog();
    // RunDownload returns 1 when every write of the plan went out.
    ASSERT_EQ(RunDownload(J1850DownloadPlan(J1850SettingImage(c.setting, c.pwm))), 1);
    EXPECT_EQ(emu::Board().WrittenPackets(), c.expected);
  }
}

TEST_F(J1850DownloadOnBoard, TheConsolesDownloadIsItsImageAndStopsAtTheFirstFailure) {
  FakeConsoleTimers timers;
  // The true argument gives PWM, so register 9 is expected to read 0xFE.
  J1850Console console(timers, true);
  // Typing bytes into the IFR3 B1 edit stores them in the image at once. The download then takes
  // them from there.
  console.OnTextChanged(kIfr3B1, "11 22 33");
  ASSERT_EQ(console.WriteJ1850Registers(), 1);
  EXPECT_EQ(emu::Board().Register(9), 0xFE);
  EXPECT_EQ(emu::Board().Register(7), 4);  // three bytes and the CRC
  // Block 5 carries the IFR3 B1 bytes, padded with zeros to ten.
  EXPECT_EQ(emu::Board().Block(5), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0, 0}));
  // The console starts from the receive-all filter.
  EXPECT_EQ(emu::Board().Data(2), std::vector<uint8_t>(256, 0x07));

  emu::Board().ClearLog();
  emu::Board().FailWrite(7, emu::FaultKind::kFailAtOnce);  // T 0 (YZZCON)
  // A failed write makes the download return 0 and stop there. Only the six writes before it reach
  // the board.
  EXPECT_EQ(console.WriteJ1850Registers(), 0);
  EXPECT_EQ(emu::Board().WrittenCount(), 6u);
}

TEST(J1850Settings, LoadingASettingKeepsTheIfr3BytesButNotTheirLengths) {
  J1850RegisterImage image = J1850SettingImage(kJ1850ReceiveAll, false);
  image.ifr3B0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  image.ifr3B0Length = 10;
  image.yzzcon[3] = 0x35;
  // Loading a setting replaces mode, jcon0 and YZZCON and zeroes the IFR3 length. It leaves the
  // IFR3 bytes themselves, as the next checks show.
  LoadJ1850Setting(image, kJ1850Obd2Default, true);
  EXPECT_EQ(image.mode, 0xFE);
  EXPECT_EQ(image.jcon0, 0x02);
  EXPECT_EQ(image.ifr3B0[9], 10);
  EXPECT_EQ(image.ifr3B0Length, 0);
  EXPECT_EQ(image.yzzcon[3], 0x30);
  // The pwm flag alone decides the mode: the same setting gives 0x7E without it.
  EXPECT_EQ(J1850SettingImage(kJ1850Obd2Default, false).mode, 0x7E);
}

// ---- The editors ----------------------------------------------------------------------------

class J1850Editors : public ::testing::Test {
 protected:
  std::vector<std::string> Lines(int kind) const {
    std::vector<std::string> lines;
    // FilterLines yields value and text pairs; only the shown text is kept for comparison.
    for (const auto& [value, line] : console.FilterLines(kind)) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> IfrLines() const {
    std::vector<std::string> lines;
    for (const auto& [id, line] : console.IfrLines()) lines.push_back(line);
    return lines;
  }
  // Sets the four combos in the order IFRT, IDSEL, IFR3SEL, NB. OnIfrAddModify then reads all four
  // together.
  void ChooseIfr(int ifrt, int idsel, int ifr3sel, int nb) {
    console.OnSelectionChanged(kIfrType, ifrt);
    console.OnSelectionChanged(kIfrIdsel, idsel);
    console.OnSelectionChanged(kIfrIfr3sel, ifr3sel);
    console.OnSelectionChanged(kIfrNb, nb);
  }

  FakeConsoleTimers timers;
  // timers is declared first because members are built in declaration order, and the console is
  // handed timers at construction.
  J1850Console console{timers, false};
};

TEST_F(J1850Editors, HeaderFilterAddAndRemoveByKind) {
  // The editors start from the OBD2 setting, whose filter has one physical and one functional
  // entry.
  console.OnLoadSetting(kJ1850Obd2Default);
  EXPECT_EQ(Lines(kFilterKindPhysical), (std::vector<std::string>{"0xF1"}));
  EXPECT_EQ(Lines(kFilterKindFunctional), (std::vector<std::string>{"0x6B"}));
  EXPECT_TRUE(Lines(kFilterKindHeaderId).empty());

  // The cases run in order on one console, so each case sees what the earlier ones added. For
  // example, "header ID twice" fails only because "header ID" added 0x08 just before it. The
  // parsing shown: "16A" keeps its low byte 0x6A, "0 8" ignores the blank and gives 0x08, and the
  // new entry 0x05 sorts before 0xF1.
  const struct {
    const char* name;
    int radio;
    std::string text;
    std::vector<std::string> boxes;
    int kind;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", kFilterPhysical, " ", {texts::kFilterEmpty}, kFilterKindPhysical, {"0xF1"}},
      {"physical twice", kFilterPhysical, "F1", {texts::kFilterDuplicate[0]}, kFilterKindPhysical, {"0xF1"}},
      {"below 0x10", kFilterPhysical, "5", {}, kFilterKindPhysical, {"0x05", "0xF1"}},
      {"functional, low byte", kFilterFunctional, "16A", {}, kFilterKindFunctional, {"0x6A", "0x6B"}},
      {"functional twice", kFilterFunctional, "6B", {texts::kFilterDuplicate[1]}, kFilterKindFunctional, {"0x6A", "0x6B"}},
      {"header ID", kFilterHeaderId, "0 8", {}, kFilterKindHeaderId, {"0x08"}},
      {"header ID twice", kFilterHeaderId, "08", {texts::kFilterDuplicate[2]}, kFilterKindHeaderId, {"0x08"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clicking a radio chooses which kind the next Add writes.
    console.OnClicked(c.radio, true);
    console.OnTextChanged(kFilterValue, c.text);
    UiUpdate update = console.OnFilterAdd();
    // A successful add shows no box; an empty or duplicate value shows exactly one.
    EXPECT_EQ(update.BoxTexts(), c.boxes);
    EXPECT_EQ(Lines(c.kind), c.lines);
  }
  // Each kind sets its own bit: physical 0x02 at 0x05, and header ID 0x01 at 0x08.
  EXPECT_EQ(console.image.hdfilter[0x05], 0x02);
  EXPECT_EQ(console.image.hdfilter[0x08], 0x01);

  // Remove takes the first list with a selection only and clears that kind's bit.
  console.image.hdfilter[0x6A] |= kHdFilterPhysical;
  // The selections are given as physical, functional and header ID lists. The physical list has a
  // selection, so only its bit is cleared, at 0x05 and 0x6A. 0x6A keeps its functional bit and
  // stays listed, and the functional selection is never used.
  UiUpdate removed = console.OnFilterRemove({std::vector<uint8_t>{0x05, 0x6A}, std::vector<uint8_t>{0x6A}, {}});
  EXPECT_TRUE(removed.BoxTexts().empty());
  EXPECT_EQ(Lines(kFilterKindPhysical), (std::vector<std::string>{"0xF1"}));
  EXPECT_EQ(Lines(kFilterKindFunctional), (std::vector<std::string>{"0x6A", "0x6B"}));
  // With no selection in any list, the only result is one box with its text and caption.
  UiUpdate none = console.OnFilterRemove({});
  ASSERT_EQ(none.boxes.size(), 1u);
  EXPECT_EQ(none.boxes[0].text, texts::kSelectItems);
  EXPECT_EQ(none.boxes[0].caption, texts::kSelectItemsCaption);
}

TEST_F(J1850Editors, IfrControlsCreateModifyAndRemove) {
  // The cases run in order. IDSEL -1 stands for no item chosen. IFRT 0 is refused for a new ID but
  // removes an existing one. "5" and "05" name the same ID, so the third of the middle cases
  // modifies rather than adds.
  const struct {
    const char* name;
    std::string id;
    std::array<int, 4> choice;  // IFRT, IDSEL, IFR3SEL, NB
    std::string box;
    std::string caption;
    std::vector<std::string> lines;
  } cases[] = {
      {"no ID", "", {1, 0, 0, 0}, texts::kIfrIdEmpty, texts::kIfrIdEmptyCaption, {}},
      {"no choice", "05", {1, -1, 0, 0}, texts::kIfrWrongType, texts::kIfrWrongTypeCaption, {}},
      {"new with IFRT 0", "05", {0, 0, 0, 0}, texts::kIfrTypeZero, texts::kIfrTypeZeroCaption, {}},
      {"create", "05", {1, 2, 0, 1}, "", "", {"0x05 IFRT:1 IDSEL:2 IF3SEL:0 NB:1"}},
      {"create another", "C4", {3, 0, 1, 0}, "", "", {"0x05 IFRT:1 IDSEL:2 IF3SEL:0 NB:1", "0xC4 IFRT:3 IDSEL:0 IF3SEL:1 NB:0"}},
      {"modify", "5", {2, 7, 1, 0}, "", "", {"0x05 IFRT:2 IDSEL:7 IF3SEL:1 NB:0", "0xC4 IFRT:3 IDSEL:0 IF3SEL:1 NB:0"}},
      {"modify to IFRT 0 removes", "05", {0, 1, 0, 0}, "", "", {"0xC4 IFRT:3 IDSEL:0 IF3SEL:1 NB:0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console.OnTextChanged(kIfrId, c.id);
    ChooseIfr(c.choice[0], c.choice[1], c.choice[2], c.choice[3]);
    UiUpdate update = console.OnIfrAddModify();
    if (c.box.empty()) {
      EXPECT_TRUE(update.boxes.empty());
    } else {
      ASSERT_EQ(update.boxes.size(), 1u);
      EXPECT_EQ(update.boxes[0].text, c.box);
      EXPECT_EQ(update.boxes[0].caption, c.caption);
    }
    EXPECT_EQ(IfrLines(), c.lines);
  }
  // The modified entry kept its bit 7 and now reads IDSEL 1, IFRT 0.
  console.image.idifrcon[0x20] = 0x80;
  console.OnTextChanged(kIfrId, "20");
  ChooseIfr(1, 3, 0, 0);
  console.OnIfrAddModify();
  // 0x93 = 0x80 kept, plus IFRT 1 as 0x10, plus IDSEL 3 as 0x03.
  EXPECT_EQ(console.image.idifrcon[0x20], 0x93);
  // Modifying to IFRT 0 took 0x05 off the list but left its byte holding IDSEL 1, not zero.
  EXPECT_EQ(console.image.idifrcon[0x05], 0x01);

  EXPECT_EQ(console.OnIfrRemove({}).BoxTexts(), std::vector<std::string>{texts::kSelectItems});
  // Remove clears the whole byte, bit 7 included, unlike modifying to IFRT 0.
  console.OnIfrRemove({0xC4, 0x20});
  EXPECT_TRUE(IfrLines().empty());
  EXPECT_EQ(console.image.idifrcon[0x20], 0x00);
}

TEST_F(J1850Editors, YzzconCombosWriteTheirFieldAtOnce) {
  console.OnSelectionChanged(kYzzIfrt[3], 3);
  console.OnSelectionChanged(kYzzNb[3], 1);
  console.OnSelectionChanged(kYzzIdsel[3], 5);
  console.OnSelectionChanged(kYzzIfr3sel[3], 1);
  // IFRT 3, NB 1, IDSEL 5 and IFR3SEL 1 give 0x7D. Setting IFRT back to 0 removes 0x30, which
  // leaves 0x4D, so IFRT sits at bits 4 and 5.
  EXPECT_EQ(console.image.yzzcon[3], 0x7D);
  console.OnSelectionChanged(kYzzIfrt[3], 0);
  EXPECT_EQ(console.image.yzzcon[3], 0x4D);
  console.OnSelectionChanged(kYzzIdsel[7], 8);  // not an item: nothing changes
  EXPECT_EQ(console.image.yzzcon[7], 0x00);
}

TEST_F(J1850Editors, Ifr3LengthsWithAndWithoutCrc) {
  // The settings tick "IFR3 Include CRC".
  ASSERT_TRUE(console.image.Ifr3IncludesCrc());
  const struct {
    const char* name;
    bool crc;
    int edit;
    std::string text;
    int lengthEdit;
    std::string length;
    std::vector<std::string> boxes;
  } cases[] = {
      {"three bytes with CRC", true, kIfr3B0, "11 22 33", kIfr3B0Length, "4", {}},
      {"empty with CRC", true, kIfr3B0, "", kIfr3B0Length, "0", {}},
      {"three bytes without CRC", false, kIfr3B1, "112233", kIfr3B1Length, "3", {}},
      {"empty without CRC", false, kIfr3B1, " ", kIfr3B1Length, "0", {}},
      {"ten without CRC", false, kIfr3B1, "00 01 02 03 04 05 06 07 08 09", kIfr3B1Length, "10", {}},
      {"eleven without CRC", false, kIfr3B1, "00 01 02 03 04 05 06 07 08 09 0A", kIfr3B1Length, "10",
       {texts::kIfr3TooLong[1]}},
      {"ten with CRC", true, kIfr3B0, "00 01 02 03 04 05 06 07 08 09", kIfr3B0Length, "10", {texts::kIfr3TooLong[0]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clicking only on a change keeps each case's update limited to the edit it makes.
    if (console.image.Ifr3IncludesCrc() != c.crc) console.OnClicked(kIfr3IncludeCrc, c.crc);
    UiUpdate update = console.OnTextChanged(c.edit, c.text);
    EXPECT_EQ(update.Text(c.lengthEdit), c.length);
    EXPECT_EQ(update.BoxTexts(), c.boxes);
  }
  // The last case kept nine bytes and the CRC. The tenth typed byte, 0x09, was dropped, so byte 9
  // reads zero.
  EXPECT_EQ(console.image.ifr3B0Length, 10);  // nine bytes and the CRC
  EXPECT_EQ(console.image.ifr3B0[9], 0x00);
}

TEST_F(J1850Editors, TickingIncludeCrcAfterTheBytesUpdatesBothLengths) {
  console.OnClicked(kIfr3IncludeCrc, false);
  console.OnTextChanged(kIfr3B0, "11 22 33");
  console.OnTextChanged(kIfr3B1, "00 01 02 03 04 05 06 07 08 09");
  UiUpdate ticked = console.OnClicked(kIfr3IncludeCrc, true);
  EXPECT_EQ(console.image.jcon0 & kJcon0Ifr3IncludesCrc, kJcon0Ifr3IncludesCrc);
  EXPECT_EQ(console.image.ifr3B0Length, 4);
  EXPECT_EQ(console.image.ifr3B1Length, 10);  // the tenth byte gives way to the CRC
  EXPECT_EQ(ticked.Text(kIfr3B0Length), "4");
  // Ticking the CRC rewrites B1 to its nine kept bytes, each followed by a blank.
  EXPECT_EQ(ticked.Text(kIfr3B1), "00 01 02 03 04 05 06 07 08 ");
  UiUpdate cleared = console.OnClicked(kIfr3IncludeCrc, false);
  // Clearing the tick removes the CRC from both counts. B1 does not get its dropped tenth byte
  // back, so it reads 9.
  EXPECT_EQ(console.image.ifr3B0Length, 3);
  EXPECT_EQ(console.image.ifr3B1Length, 9);
  EXPECT_EQ(cleared.Text(kIfr3B0), "11 22 33 ");
  EXPECT_EQ(cleared.Text(kIfr3B1Length), "9");
}

TEST_F(J1850Editors, IdbuffKeepsEightBytes) {
  UiUpdate update = console.OnTextChanged(kIdbuff, "F1 10");
  EXPECT_TRUE(update.boxes.empty());
  // Fewer than eight bytes are padded with zeros.
  EXPECT_EQ(console.image.idbuff, (std::array<uint8_t, 8>{0xF1, 0x10, 0, 0, 0, 0, 0, 0}));
  update = console.OnTextChanged(kIdbuff, "01 02 03 04 05 06 07 08 09");
  // Nine bytes bring the too-long box. The first eight are kept and the edit is rewritten with
  // them.
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{texts::kIdbuffTooLong});
  EXPECT_EQ(update.Text(kIdbuff), "01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(console.image.idbuff[7], 0x08);
  console.OnTextChanged(kIdbuff, "AB");
  // Typing leaves the edit as typed. Losing focus rewrites it with all eight stored bytes.
  EXPECT_EQ(console.OnFocusLost(kIdbuff, "AB").Text(kIdbuff), "AB 00 00 00 00 00 00 00 ");
}

}  // namespace
}  // namespace vq
