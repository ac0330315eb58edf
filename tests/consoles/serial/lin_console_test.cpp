// The LIN console's logic without a window: protected identifiers and checksums against known LIN
// frames, the ID table and its list texts, the ID-table editor's operations, and the console's
// control rules (identifiers, buffers, the master frame, Send, SET).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/hex_text.h"
#include "consoles/serial/lin_console.h"
#include "consoles/serial/lin_id_table.h"
#include "consoles/serial/lin_id_table_editor.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Protected identifier and checksums -------------------------------------------------------

struct PidCase {
  uint8_t id;
  uint8_t pid;
};

// Each PID keeps the six ID bits and adds two parity bits. Bit 6 is ID0^ID1^ID2^ID4, and bit 7 is
// the inverse of ID1^ID3^ID4^ID5. For ID 0x01 that gives bit 6 = 1 and bit 7 = 1, so the PID is
// 0xC1. For ID 0x00 only bit 7 is set, giving 0x80.
TEST(LinProtectedIdTest, ParityBitsMatchTheLinIdentifierTable) {
  const PidCase cases[] = {
      {0x00, 0x80}, {0x01, 0xC1}, {0x02, 0x42}, {0x03, 0x03}, {0x04, 0xC4}, {0x05, 0x85},
      {0x06, 0x06}, {0x07, 0x47}, {0x08, 0x08}, {0x09, 0x49}, {0x10, 0x50}, {0x11, 0x11},
      {0x20, 0x20}, {0x21, 0x61}, {0x30, 0xF0}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x3E, 0xFE},
      {0x3F, 0xBF},
  };
  for (const PidCase& c : cases) EXPECT_EQ(LinProtectedId(c.id), c.pid) << "ID " << int(c.id);
}

// One known frame: a label for the failure trace, which sum to use, the ID, the data bytes and the
// checksum they must give.
struct ChecksumCase {
  const char* frame;
  bool enhanced;
  uint8_t id;
  Bytes data;
  uint8_t checksum;
};

TEST(LinChecksumTest, KnownFrames) {
  // The sum adds bytes with each carry folded back into the low byte, then inverts the result. For
  // 0x30 classic, 0+1+...+7 = 0x1C, and ~0x1C = 0xE3. For enhanced, the PID 0xF0 is added first:
  // 0xF0+0x1C = 0x10C, which folds to 0x0D, and ~0x0D = 0xF2.
  const ChecksumCase cases[] = {
      // Diagnostic frames (0x3C master request, 0x3D slave response) always use the classic sum.
      {"go-to-sleep 0x3C", false, 0x3C, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x00},
      {"master request 0x3C", false, 0x3C, {0x7F, 0x06, 0xB5, 0xFF, 0x7F, 0x01, 0x02, 0xFF}, 0x42},
      {"slave response 0x3D", false, 0x3D, {0x01, 0x06, 0xF5, 0xFF, 0x7F, 0x01, 0x02, 0xFF}, 0x80},
      // The console's default master frame, both ways.
      {"0x30 classic", false, 0x30, {0, 1, 2, 3, 4, 5, 6, 7}, 0xE3},
      {"0x30 enhanced", true, 0x30, {0, 1, 2, 3, 4, 5, 6, 7}, 0xF2},
      {"0x10 classic", false, 0x10, {0x40, 0x41}, 0x7E},
      {"0x10 enhanced", true, 0x10, {0x40, 0x41}, 0x2E},
      // Every carry wraps back: eight 0xFF sum to 0xFF.
      {"all ones", false, 0x01, Bytes(8, 0xFF), 0x00},
      {"no data, classic", false, 0x3E, {}, 0xFF},
      {"no data, enhanced", true, 0x3C, {}, 0xC3},
  };
  // The "no data, enhanced" case shows that the enhanced sum comes from the entry bit alone, even
  // for ID 0x3C. Its PID 0x3C is the only term, and ~0x3C = 0xC3.
  for (const ChecksumCase& c : cases) {
    // Bit 3 of an ID-table entry is the CSM bit that selects the enhanced sum. It is the same bit
    // the console tests OR into idTable[0x30].
    const uint8_t entry = c.enhanced ? 0x08 : 0x00;
    EXPECT_EQ(LinFrameChecksum(entry, c.id, c.data.data(), c.data.size()), c.checksum) << c.frame;
  }
  // The enhanced sum worked through in the LIN 2.x standard: start 0x4A, data 55 93 E5.
  const Bytes data{0x55, 0x93, 0xE5};
  // LinChecksum takes the starting value directly. 0x4A+0x55 = 0x9F, +0x93 = 0x132 which folds to
  // 0x33, +0xE5 = 0x118 which folds to 0x19, and ~0x19 = 0xE6.
  EXPECT_EQ(LinChecksum(0x4A, data.data(), data.size()), 0xE6);
}

// ---- The table and its list --------------------------------------------------------------------

TEST(LinIdTableTest, DefaultTableAndListRows) {
  const LinIdTable table = DefaultLinIdTable();
  for (int id = 0; id < 64; ++id) {
    // Every default entry has IDEN set. LENC is 1 for IDs 0–31, 2 for 32–47, 3 for 48–61 and 0 for
    // 62 and 63.
    const uint8_t expected = id < 32 ? 0x90 : id < 48 ? 0xA0 : id < 62 ? 0xB0 : 0x80;
    EXPECT_EQ(table[static_cast<size_t>(id)], expected) << id;
  }
  using Row = std::array<std::string, 7>;
  // The row text is the decimal ID, then "0X" and the hex ID. The entry's fields follow: IDEN (bit
  // 7), SRP (bit 6), LENC (bits 5–4), CSM (bit 3), AFE (bit 2) and AFP (bits 1–0). Default 0x90
  // decodes as IDEN 1 and LENC 1.
  EXPECT_EQ(LinIdListRow(0, table[0]), (Row{"00-0X00", "1", "0", "1", "0", "0", "0"}));
  EXPECT_EQ(LinIdListRow(42, table[42]), (Row{"42-0X2A", "1", "0", "2", "0", "0", "0"}));
  EXPECT_EQ(LinIdListRow(48, table[48]), (Row{"48-0X30", "1", "0", "3", "0", "0", "0"}));
  EXPECT_EQ(LinIdListRow(63, table[63]), (Row{"63-0X3F", "1", "0", "0", "0", "0", "0"}));
  // 0x7F sets every field bit except IDEN, so the two-bit fields LENC and AFP read 3.
  EXPECT_EQ(LinIdListRow(5, 0x7F), (Row{"05-0X05", "0", "1", "3", "1", "1", "3"}));
  // A LENC code maps to a data length of 0, 2, 4 or 8 bytes. Code 0 is the free-length case the
  // console uses for ID 62.
  EXPECT_EQ(LinDataLength(0), 0);
  EXPECT_EQ(LinDataLength(1), 2);
  EXPECT_EQ(LinDataLength(2), 4);
  EXPECT_EQ(LinDataLength(3), 8);
}

// ---- The ID-table editor ----------------------------------------------------------------------

using namespace edit_id_table_ids;

// One editor session: what the user does, and the table (a few entries) it must leave.
struct EditorCase {
  const char* name;
  // The action drives the editor and leaves in `last` the result whose tableChanged flag and
  // message boxes are checked.
  void (*act)(LinIdTableEditor& editor, LinIdTableEditor::Result& last);
  std::vector<std::pair<int, uint8_t>> entries;  // id, expected entry
  bool tableChanged;
  // The message-box texts expected from `last`, in the order they were raised.
  std::vector<std::string> boxes;
};

// On ID 48's default entry 0xB0 these two choices give 0xB0|0x40|0x08 = 0xF8.
void ChooseSrpAndEnhanced(LinIdTableEditor& e) {
  e.OnSelectionChanged(kSrp, 1);
  e.OnSelectionChanged(kCsm, 1);
}

// Each case starts from a fresh default table. Without SetCurrentId, the combos show ID 0's entry
// 0x90, which is why the range cases below carry IDEN 1 and LENC 1 unless they change them.
const EditorCase kEditorCases[] = {
    {"single ID: only the current entry",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(48);
       e.ShowCurrentId();
       ChooseSrpAndEnhanced(e);
       r = e.OnBnClickedOk();
     },
     {{47, 0xA0}, {48, 0xF8}, {49, 0xB0}},
     true,
     {}},
    {"combos alone change nothing",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(48);
       e.ShowCurrentId();
       ChooseSrpAndEnhanced(e);
       // No OK press, so the result stays default-constructed: tableChanged false, no boxes, and
       // entry 48 keeps 0xB0.
       r = LinIdTableEditor::Result{};
     },
     {{48, 0xB0}},
     false,
     {}},
    {"range FROM..TO, both included",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(2);
       e.ShowCurrentId();
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kFrom, "3");
       e.OnTextChanged(kTo, "5");
       e.OnSelectionChanged(kLenc, 3);
       e.OnSelectionChanged(kAfe, 1);
       e.OnSelectionChanged(kAfp, 2);
       // OK writes the whole entry from the combos to every ID from 3 to 5: IDEN 1 (0x80), LENC 3
       // (0x30), AFE 1 (0x04) and AFP 2 (0x02) make 0xB6. IDs 2 and 6 stay untouched.
       r = e.OnBnClickedOk();
     },
     {{2, 0x90}, {3, 0xB6}, {4, 0xB6}, {5, 0xB6}, {6, 0x90}},
     true,
     {}},
    {"range of one ID",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(0);
       e.ShowCurrentId();
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kFrom, "7");
       e.OnTextChanged(kTo, "7");
       e.OnSelectionChanged(kIden, 0);
       // ID 0's entry 0x90 with IDEN set to 0 becomes 0x10, written only to ID 7.
       r = e.OnBnClickedOk();
     },
     {{6, 0x90}, {7, 0x10}, {8, 0x90}},
     true,
     {}},
    {"TO below FROM: refused, table unchanged",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kFrom, "20");
       e.OnTextChanged(kTo, "10");
       e.OnSelectionChanged(kIden, 0);
       // OK raises the box and writes nothing, so every entry keeps its default 0x90.
       r = e.OnBnClickedOk();
     },
     {{10, 0x90}, {20, 0x90}},
     false,
     {"the End ID must >= the Start ID!"}},
    {"TO above 63 (however large) is 63",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kFrom, "62");
       // The TO edit is replaced with 63 and a box is raised as the text is typed, before OK is
       // pressed.
       const UiUpdate clamp = e.OnTextChanged(kTo, "4294967366");
       EXPECT_EQ(clamp.Text(kTo), "63");
       // The combos still show 0x90, so 62 and 63 (default 0x80) become 0x90|0x40 = 0xD0, taking
       // on LENC 1 as well as SRP.
       e.OnSelectionChanged(kSrp, 1);
       r = e.OnBnClickedOk();
       // The clamp's box came from an earlier update, so it is appended to make `last` hold every
       // box of the session.
       r.update.Append(clamp);
     },
     {{61, 0xB0}, {62, 0xD0}, {63, 0xD0}},
     true,
     {"Valid ID : 0-63"}},
    {"back to single mode ignores the range",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(9);
       e.ShowCurrentId();
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kTo, "40");
       e.OnClicked(kSingleId, true);
       e.OnSelectionChanged(kCsm, 1);
       // Single mode writes only ID 9: 0x90|0x08 = 0x98. The TO value of 40 typed in range mode is
       // not used.
       r = e.OnBnClickedOk();
     },
     {{8, 0x90}, {9, 0x98}, {10, 0x90}},
     true,
     {}},
    {"all IDEN off keeps the other bits",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) { r = e.OnBnClickedAllIdenOff(); },
     {{0, 0x10}, {40, 0x20}, {55, 0x30}, {63, 0x00}},
     true,
     {}},
    {"all IDEN on after off",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.OnBnClickedAllIdenOff();
       // AllIdenOn sets bit 7 again on the entries AllIdenOff cleared, so ID 63 goes from 0x00
       // back to 0x80.
       r = e.OnBnClickedAllIdenOn();
     },
     {{0, 0x90}, {63, 0x80}},
     true,
     {}},
    {"LENC as LIN define restores only LENC",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.OnClicked(kMultiId, true);
       e.OnTextChanged(kFrom, "0");
       e.OnTextChanged(kTo, "63");
       e.SetCurrentId(0);
       e.ShowCurrentId();
       e.OnSelectionChanged(kLenc, 0);
       e.OnSelectionChanged(kCsm, 1);
       e.OnSelectionChanged(kAfp, 3);
       e.OnBnClickedOk();
       // The range OK first makes every entry 0x80|0x08|0x03 = 0x8B. The restore then puts back
       // only the default LENC: 0x9B, 0xAB and 0xBB for the three lower ranges, while 62 and 63
       // keep 0x8B.
       r = e.OnBnClickedLencAsLinDefine();
     },
     {{0, 0x9B}, {31, 0x9B}, {32, 0xAB}, {48, 0xBB}, {61, 0xBB}, {62, 0x8B}, {63, 0x8B}},
     true,
     {}},
    {"bulk operation, then OK in single mode writes the combos back",
     [](LinIdTableEditor& e, LinIdTableEditor::Result& r) {
       e.SetCurrentId(12);
       e.ShowCurrentId();
       e.OnBnClickedAllIdenOff();
       // The combos still show ID 12's IDEN 1 from before the bulk clear, so OK writes 0x90 back
       // to ID 12 alone. Its neighbours keep the cleared 0x10.
       r = e.OnBnClickedOk();
     },
     {{11, 0x10}, {12, 0x90}, {13, 0x10}},
     true,
     {}},
};

TEST(LinIdTableEditorTest, SingleRangeAndBulkOperations) {
  for (const EditorCase& c : kEditorCases) {
    SCOPED_TRACE(c.name);
    LinIdTable table = DefaultLinIdTable();
    // The editor writes into `table`, and the loop checks the entries there after the action.
    LinIdTableEditor editor(table);
    // OnInitDialog runs before every action, so each case starts from the combos and edits it sets
    // up.
    editor.OnInitDialog();
    LinIdTableEditor::Result last;
    c.act(editor, last);
    for (const auto& [id, entry] : c.entries) {
      EXPECT_EQ(table[static_cast<size_t>(id)], entry) << "ID " << id;
    }
    EXPECT_EQ(last.tableChanged, c.tableChanged);
    EXPECT_EQ(last.update.BoxTexts(), c.boxes);
  }
}

TEST(LinIdTableEditorTest, ShowsTheCurrentEntryInItsCombos) {
  LinIdTable table = DefaultLinIdTable();
  LinIdTableEditor editor(table);
  // SetCurrentId is called before OnInitDialog, so the first update already shows ID 48's entry
  // 0xB0 decoded: IDEN 1 and LENC 3.
  editor.SetCurrentId(48);
  const UiUpdate shown = editor.OnInitDialog();
  EXPECT_EQ(shown.Text(kCurrentId), "48 (0x30)");
  EXPECT_EQ(shown.Selection(kIden), 1);
  EXPECT_EQ(shown.Selection(kSrp), 0);
  EXPECT_EQ(shown.Selection(kLenc), 3);
  EXPECT_EQ(shown.Selection(kCsm), 0);
  EXPECT_EQ(shown.Selection(kAfe), 0);
  EXPECT_EQ(shown.Selection(kAfp), 0);
  EXPECT_EQ(shown.Text(kFrom), "0");
  EXPECT_EQ(shown.Text(kTo), "31");
  // The dialog opens in single-ID mode, so the range edits are filled in but FROM is disabled.
  EXPECT_EQ(shown.Enabled(kFrom), false);
  EXPECT_EQ(shown.Checked(kSingleId), true);
  EXPECT_EQ(edit_id_table_texts::kFieldItems[2][3], std::string("3: 8bytes"));
}

// ---- The console's control rules --------------------------------------------------------------

using namespace lin_ids;

class LinConsoleTest : public ::testing::Test {
 protected:
  // The request and running flags are process-wide atomics shared with the worker and with other
  // tests. They are cleared before the console takes its first snapshot of its controls.
  void SetUp() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    g_RegWriteRequest.store(0);
    shown_ = console_.UpdateControls();
  }
  void TearDown() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    g_RegWriteRequest.store(0);
  }
  FakeConsoleTimers timers_;
  // timers_ is declared before console_, so it is already constructed when console_ takes it.
  LinConsole console_{timers_};
  UiUpdate shown_;
};

TEST_F(LinConsoleTest, DefaultsAsTheWindowOpens) {
  // ID 48's default entry has CSM 0, so the checksum is the classic sum of 00..07, which is E3.
  EXPECT_EQ(shown_.Text(kChecksum), "E3");
  EXPECT_EQ(shown_.Text(kIdLen), "8");
  EXPECT_EQ(shown_.Text(kDlc), "8");
  EXPECT_EQ(shown_.Text(kData), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(shown_.Text(kMasterId), "48");
  EXPECT_EQ(shown_.Selection(kline_ids::kBaudCombo), 7);
  EXPECT_EQ(shown_.Text(kline_ids::kBrgEdit), "259");
  EXPECT_EQ(shown_.Text(kline_ids::kCalculatedRate), "9615");
  EXPECT_EQ(shown_.Enabled(kline_ids::kBrgEdit), false);
  EXPECT_EQ(shown_.Checked(kline_ids::kBusK1), true);
  EXPECT_EQ(shown_.Checked(kline_ids::kFmodRadioLin), true);
  EXPECT_EQ(shown_.Checked(kAutoBaudSlave), false);
  EXPECT_EQ(shown_.Text(kline_ids::kUtxP1T), "8");
  EXPECT_EQ(shown_.Text(kline_ids::kUFreeT), "0");
  EXPECT_EQ(shown_.Text(kline_ids::kUrxP1Max), "10");
  EXPECT_EQ(shown_.Text(kLackb[2]), "A0 A1 A2 A3 A4 A5 A6 A7 ");
  EXPECT_EQ(shown_.Text(kRowId[7]), "17");
  EXPECT_EQ(shown_.Text(kRowData[7]), "70 71 72 73 74 75 76 77 ");
  EXPECT_EQ(console_.image.kline.brg, 259);
  EXPECT_EQ(console_.StartMode(), 0x82);
}

struct IdEditCase {
  int control;
  const char* typed;
  int stored;
  // When this is set, the control's text is replaced with it. When it is null, the update must
  // carry no text for the control at all.
  const char* shown;    // nullptr: the edit keeps what was typed
  const char* message;  // nullptr: no box
};

TEST_F(LinConsoleTest, IdentifiersAbove63BecomeWithTheMessageWhateverTheirSize) {
  const IdEditCase cases[] = {
      {kMasterId, "12", 12, nullptr, nullptr},
      {kMasterId, "64", 63, "63", "Valid ID : 0-63"},
      {kMasterId, "300", 63, "63", "Valid ID : 0-63"},  // not 300 mod 256 = 44
      {kMasterId, "256", 63, "63", "Valid ID : 0-63"},  // not 0
      {kRowId[3], "300", 63, "63", "Valid ID: 0-63"},
      {kRowId[3], "0", 0, nullptr, nullptr},
  };
  for (const IdEditCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const UiUpdate update = console_.OnTextChanged(c.control, c.typed);
    // Only row 3 is edited among the slave rows, so the stored value is read back from the master
    // ID or from that row.
    const int stored = c.control == kMasterId ? console_.masterId : console_.slaveRows.Row(3).id;
    EXPECT_EQ(stored, c.stored);
    if (c.shown) EXPECT_EQ(update.Text(c.control), c.shown);
    else EXPECT_FALSE(update.Text(c.control).has_value());
    if (c.message) EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{c.message});
    else EXPECT_TRUE(update.boxes.empty());
  }
}

TEST_F(LinConsoleTest, BuffersTakeEightBytesAndZeroTheRest) {
  UiUpdate update = console_.OnTextChanged(kLackb[1], "01 02 03");
  EXPECT_TRUE(update.boxes.empty());
  EXPECT_EQ(console_.image.lackb[1], (LinLackb{1, 2, 3, 0, 0, 0, 0, 0}));
  // Leaving the edit rewrites it with all eight bytes, so the zeros that were filled in become
  // visible.
  EXPECT_EQ(console_.OnFocusLost(kLackb[1], "").Text(kLackb[1]), "01 02 03 00 00 00 00 00 ");

  update = console_.OnTextChanged(kRowData[0], "0102030405060708090A");
  // Ten bytes were typed. The box is raised, the first eight are kept and shown, and the rest are
  // dropped.
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Length must <=8"});
  EXPECT_EQ(update.Text(kRowData[0]), "01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(console_.slaveRows.Row(0).data, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(LinConsoleTest, MasterDataFollowsTheLengthOfItsId) {
  // ID 48 prescribes 8 bytes: a ninth is refused.
  UiUpdate update = console_.OnTextChanged(kData, "00 01 02 03 04 05 06 07 08");
  // The data length is bounded by ID 48's LENC of 3, which is 8 bytes. The ninth byte is refused,
  // the previous text comes back, and the count stays at 8.
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Data Length must be length as difined in ID Table"});
  EXPECT_EQ(update.Text(kData), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(console_.masterDataCount, 8);

  // Fewer bytes are padded with zeros when the edit is left.
  console_.OnTextChanged(kData, "11 22");
  EXPECT_EQ(console_.masterDataCount, 2);
  // On focus loss the data is padded with zeros up to the ID's length. The classic sum is
  // 0x11+0x22 = 0x33, giving a checksum of 0xCC.
  update = console_.OnFocusLost(kData, "11 22");
  EXPECT_EQ(console_.masterDataCount, 8);
  EXPECT_EQ(update.Text(kData), "11 22 00 00 00 00 00 00 ");
  EXPECT_EQ(update.Text(kDlc), "8");
  const uint8_t expected[8] = {0x11, 0x22};
  EXPECT_EQ(update.Text(kChecksum), HexByteText(LinClassicChecksum(expected, 8)));

  // From an 8-byte ID to a 2-byte one: the data is cut to 2 bytes.
  update = console_.OnTextChanged(kMasterId, "16");
  EXPECT_EQ(update.Text(kDlc), "2");
  EXPECT_EQ(update.Text(kIdLen), "2");
  EXPECT_EQ(update.Text(kData), "11 22 ");
  EXPECT_EQ(console_.MasterFrame(), (Bytes{0x10, 0x11, 0x22}));

  // A free-length ID takes up to 255 bytes.
  console_.OnTextChanged(kMasterId, "62");
  EXPECT_EQ(console_.idLen, 0);
  // 512 'A' digits make 256 bytes. That is one more than the 255 a free-length ID allows, so the
  // data is cut to 255 and the frame becomes 1 + 255 bytes.
  update = console_.OnTextChanged(kData, std::string(256 * 2, 'A'));
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Data Length <=255 bytes"});
  EXPECT_EQ(console_.masterDataCount, 255);
  EXPECT_EQ(console_.MasterFrame().size(), 256u);
}

// The master ID is read at every keystroke: typing 50 over 48 passes through ID 5 (two bytes).
// The bytes that ID cut off come back with the next 8-byte ID; bytes never entered stay 0.
TEST_F(LinConsoleTest, TypingAnIdThroughAShorterOneKeepsTheData) {
  console_.OnTextChanged(kMasterId, "5");
  EXPECT_EQ(console_.masterDataCount, 2);
  UiUpdate update = console_.OnTextChanged(kMasterId, "50");
  EXPECT_EQ(update.Text(kData), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(update.Text(kDlc), "8");
  // The checksum returns to E3 because the classic sum leaves out the ID.
  EXPECT_EQ(console_.MasterFrame(), (Bytes{0x32, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(update.Text(kChecksum), "E3");

  // Typing data replaces the whole buffer, so the bytes after 11 22 become zero rather than
  // keeping 02..07.
  console_.OnTextChanged(kData, "11 22");
  update = console_.OnTextChanged(kMasterId, "5");
  EXPECT_EQ(update.Text(kData), "11 22 ");
  update = console_.OnTextChanged(kMasterId, "48");
  EXPECT_EQ(update.Text(kData), "11 22 00 00 00 00 00 00 ");
}

TEST_F(LinConsoleTest, ChecksumFollowsCsmAndSrpDisablesTheData) {
  console_.image.idTable[0x30] |= 0x08;  // enhanced
  // CSM is set, so the PID 0xF0 joins the sum, as in the 0x30 enhanced checksum case, giving F2.
  EXPECT_EQ(console_.UpdateChecksum().Text(kChecksum), "F2");
  console_.image.idTable[0x30] |= 0x40;  // header only
  EXPECT_EQ(console_.EnableMasterData().Enabled(kData), false);
  // With SRP set, only the header goes out: the frame is the ID alone.
  EXPECT_EQ(console_.MasterFrame(), Bytes{0x30});
}

TEST_F(LinConsoleTest, SendQueuesTheFrameWithoutAChecksumOnlyWhileRunningAndFree) {
  // While stopped, Send raises a box and queues nothing.
  UiUpdate update = console_.OnBnClickedSend();
  ASSERT_EQ(update.boxes.size(), 1u);
  EXPECT_EQ(update.boxes[0].caption, "Device Not Connect");
  EXPECT_EQ(g_SendFrameRequest.load(), 0);

  g_ProtocolRunning.store(1);
  console_.OnBnClickedSend();
  ASSERT_EQ(g_SendFrameRequest.load(), 1);
  // The two bytes after 0x57 0x3F are a little-endian count of the bytes that follow (11). The
  // next word is the header count, 9 for the ID plus 8 data bytes. The ID and data come last, with
  // no checksum.
  const Bytes expected{0x57, 0x3F, 11, 0, 9, 0, 0x30, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Bytes(g_TxFramePacket, g_TxFramePacket + expected.size()), expected);

  // Header only: the count is 1 and only the ID follows.
  g_SendFrameRequest.store(0);
  console_.image.idTable[0x30] |= 0x40;
  console_.OnBnClickedSend();
  const Bytes header{0x57, 0x3F, 3, 0, 1, 0, 0x30};
  EXPECT_EQ(Bytes(g_TxFramePacket, g_TxFramePacket + header.size()), header);

  // Nothing new while a packet waits.
  console_.image.idTable[0x30] &= 0xBF;
  console_.OnBnClickedSend();
  EXPECT_EQ(Bytes(g_TxFramePacket, g_TxFramePacket + header.size()), header);
}

TEST_F(LinConsoleTest, SetQueuesOneBlockWriteAtATime) {
  console_.OnTextChanged(kLackb[2], "C0 C1 C2 C3 C4 C5 C6 C7");
  console_.OnButton(1213);  // SET of LACKB2
  // The request flag is raised only after the packet is complete in g_RegCmdPacket.
  ASSERT_EQ(g_RegWriteRequest.load(), 1);
  const Bytes expected{0x54, 0x32, 8, 0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
  EXPECT_EQ(Bytes(g_RegCmdPacket, g_RegCmdPacket + expected.size()), expected);
  console_.OnBnClickedSetLackb(0);  // a second press before the worker's pass does nothing
  EXPECT_EQ(Bytes(g_RegCmdPacket, g_RegCmdPacket + expected.size()), expected);
}

TEST_F(LinConsoleTest, DoubleClickOnTheListIsRefusedWhileRunning) {
  UiUpdate update;
  EXPECT_TRUE(console_.MayOpenEditorFromList(update));
  g_ProtocolRunning.store(1);
  // While running, the editor stays shut, and the update gets the box explaining why.
  EXPECT_FALSE(console_.MayOpenEditorFromList(update));
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Please Stop VQ2640, then  Modify ID table"});
}

TEST_F(LinConsoleTest, LabCheckBoxIsBitFiveOfTheStartMode) {
  console_.OnClicked(kAutoBaudSlave, true);
  // The check box sets bit 5 of the start mode: 0x82|0x20 = 0xA2. Clearing the box takes it back
  // to 0x82.
  EXPECT_EQ(console_.StartMode(), 0xA2);
  console_.OnClicked(kAutoBaudSlave, false);
  EXPECT_EQ(console_.StartMode(), 0x82);
  console_.OnClicked(kline_ids::kBusK2, true);
  EXPECT_EQ(console_.image.kline.pinsel, 0x05);
}

}  // namespace
}  // namespace vq
