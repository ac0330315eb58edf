// The editors' logic: the response-item editor's input rules, grouping and checks; loading an
// item from the monitor (CAN First Frame and Consecutive Frames, K-line, J1850, refusals, a ring
// that has wrapped); the ECU parameter editor's fields; the table's sort and its 1000-item bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "platform/message_box.h"
#include "simulator/ack_from_list.h"
#include "simulator/ecu_params_editor.h"
#include "simulator/respond_frame_editor.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace respond_frame_ids;

// Copies only the first requestLength bytes of the request array. Bytes past the length, such as a
// 0xEE or 0x99 fill, never enter a comparison.
Bytes RequestOf(const EcuSimItem& item) { return Bytes(item.request, item.request + item.requestLength); }

// Each test gets an editor whose item was filled with 0xEE before OnInitDialog ran. Any byte that
// is compared without the editor having written it shows up as 0xEE rather than as zero.
class RespondFrameEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&editor_.m_Item, 0xEE, sizeof editor_.m_Item);  // a new item keeps its byte arrays
    editor_.OnInitDialog();
  }
  RespondFrameEditor editor_;
};

// A local editor is used here instead of the fixture's, so the start values are seen without the
// 0xEE fill. The frame length combo index is the length minus one: index 6 is length 7, and later
// index 3 is length 4 and index 0 is length 1.
TEST_F(RespondFrameEditorTest, ANewItemStartsWithTheNewItemValues) {
  RespondFrameEditor editor;
  const UiUpdate update = editor.OnInitDialog();
  EXPECT_EQ(update.Enabled(kModify), false);
  EXPECT_EQ(update.Selection(kEnable), 0);
  EXPECT_EQ(update.Selection(kFrameLength), 6);  // frame length 7
  EXPECT_EQ(update.Selection(kMessageCount), 0);
  for (int id : kProtocols) EXPECT_EQ(update.Checked(id), true);
  EXPECT_EQ(update.Text(kNote), "Note");
  EXPECT_EQ(update.Text(kRequestLength), "Request All Data Length: 0");
}

// While the text stays within seven bytes, the request is stored and the edit is left as typed.
// Here "01 02 03 04 05 06 07 0" holds seven whole bytes and a stray digit. Only seven bytes are
// kept, the edit is rewritten to them with a trailing space, and one box names the limit.
TEST_F(RespondFrameEditorTest, RequestTakesAtMostSevenBytes) {
  UiUpdate update = editor_.OnTextChanged(kRequest, "01 0C");
  EXPECT_EQ(RequestOf(editor_.m_Item), (Bytes{0x01, 0x0C}));
  EXPECT_EQ(update.Text(kRequestLength), "Request All Data Length: 2");
  EXPECT_FALSE(update.Text(kRequest).has_value());  // typing is not rewritten

  update = editor_.OnTextChanged(kRequest, "01 02 03 04 05 06 07 0");
  EXPECT_EQ(editor_.m_Item.requestLength, 7);
  EXPECT_EQ(update.Text(kRequest), "01 02 03 04 05 06 07 ");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Data Length Maximum: 7 bytes"});

  // A single last digit makes a byte; losing the focus shows the stored bytes.
  editor_.OnTextChanged(kRequest, "1\r\n0c 5");
  // Digits pair up across spaces and line breaks: 1, 0, c and 5 make 0x10 and 0xC5.
  EXPECT_EQ(RequestOf(editor_.m_Item), (Bytes{0x10, 0xC5}));
  // Five digits give 01 and 0C, and the lone last 5 becomes 0x05.
  editor_.OnTextChanged(kRequest, "010C5");
  EXPECT_EQ(RequestOf(editor_.m_Item), (Bytes{0x01, 0x0C, 0x05}));
  // On losing the focus, each stored byte is shown as two uppercase hex digits and a space.
  EXPECT_EQ(editor_.OnFocusLost(kRequest, "010C5").Text(kRequest), "01 0C 05 ");
}

// With a 2-byte ACK and the default frame length 7, each frame carries 7 - 2 = 5 message bytes. So
// 12 bytes group as 5, 5 and 2, two groups to a line, with CRLF only after a full line.
TEST_F(RespondFrameEditorTest, MessagesShowOneGroupPerFrameAndTwoGroupsALine) {
  editor_.OnTextChanged(kAck, "41 0C");
  const UiUpdate update = editor_.OnTextChanged(kMessage1, "01 02 03 04 05 06 07 08 09 0A 0B 0C");
  EXPECT_EQ(update.Text(kMessage1Length), "12");
  EXPECT_EQ(editor_.OnFocusLost(kMessage1, "").Text(kMessage1),
            "01 02 03 04 05     06 07 08 09 0A \r\n0B 0C ");
  // ACK and frame length change the groups; a frame no longer than the ACK shows nothing new.
  EXPECT_EQ(editor_.OnSelectionChanged(kFrameLength, 3).Text(kMessage1),  // frame length 4
            "01 02     03 04 \r\n05 06     07 08 \r\n09 0A     0B 0C \r\n");
  // The new length 1 is still stored, but the message text is not regrouped and a box names the
  // problem.
  const UiUpdate small = editor_.OnSelectionChanged(kFrameLength, 0);  // frame length 1 < ACK 2
  EXPECT_FALSE(small.Text(kMessage1).has_value());
  EXPECT_EQ(small.BoxTexts(), std::vector<std::string>{"Frame Length is small too."});
  EXPECT_EQ(editor_.m_Item.frameLength, 1);
}

// The cases run in turn on the same editor, and each writes both fields. The count is 0 without
// message 1, 1 with message 1 only, and 2 with both. Message 2 alone still counts 0.
TEST_F(RespondFrameEditorTest, MessageCountFollowsTheLengths) {
  struct Case {
    const char* message1;
    const char* message2;
    int count;
  } cases[] = {{"", "", 0}, {"01", "", 1}, {"01", "02", 2}, {"", "02", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message1) + "|" + c.message2);
    editor_.OnTextChanged(kMessage1, c.message1);
    const UiUpdate update = editor_.OnTextChanged(kMessage2, c.message2);
    EXPECT_EQ(editor_.m_Item.messageCount, c.count);
    EXPECT_EQ(update.Selection(kMessageCount), c.count);
  }
}

// 257 copies of "AB " make 257 bytes. The stored length stops at 256, the length field shows 256
// and a single box names the limit.
TEST_F(RespondFrameEditorTest, AMessageTakesAtMost256Bytes) {
  std::string text;
  for (int i = 0; i < 257; ++i) text += "AB ";
  const UiUpdate update = editor_.OnTextChanged(kMessage2, text);
  EXPECT_EQ(editor_.m_Item.message2Length, 256);
  EXPECT_EQ(update.Text(kMessage2Length), "256");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Maximum Data Length : 256 Bytes"});
}

// The refusals come in a fixed order: no request first, then message 2 without message 1, then an
// ACK too long for a message. Modify and Add word the ACK refusal differently.
TEST_F(RespondFrameEditorTest, ModifyAndAddNewItemCheckInOrder) {
  struct Case {
    const char* request;
    const char* ack;
    const char* message1;
    const char* message2;
    const char* modifyRefusal;  // nullptr: accepted
    const char* addRefusal;
  } cases[] = {
      {"", "41", "01", "", respond_frame_texts::kNoRequest, respond_frame_texts::kNoRequest},
      {"01", "41", "", "02", respond_frame_texts::kMessage1First, respond_frame_texts::kMessage1First},
      {"01", "41 0C 00 00", "01", "", respond_frame_texts::kAckTooLongModify,
       respond_frame_texts::kAckTooLongAdd},
      {"01", "41 0C 00 00", "", "", nullptr, nullptr},  // ACK alone may be 7 bytes
      {"01 0C", "41 0C", "1A F8", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + "|" + c.ack + "|" + c.message1 + "|" + c.message2);
    editor_.OnTextChanged(kRequest, c.request);
    editor_.OnTextChanged(kAck, c.ack);
    editor_.OnTextChanged(kMessage1, c.message1);
    editor_.OnTextChanged(kMessage2, c.message2);
    // 7 is set before each click so that an untouched value can be told apart from the 0 and 1 the
    // clicks leave.
    editor_.m_ReplaceItem = 7;
    UiUpdate modify;
    EXPECT_EQ(editor_.OnBnClickedModify(&modify), c.modifyRefusal == nullptr);
    UiUpdate add;
    const bool added = editor_.OnBnClickedAddNewItem(&add);
    EXPECT_EQ(added, c.addRefusal == nullptr);
    if (c.modifyRefusal) {
      EXPECT_EQ(modify.BoxTexts(), std::vector<std::string>{c.modifyRefusal});
      EXPECT_EQ(add.BoxTexts(), std::vector<std::string>{c.addRefusal});
      EXPECT_EQ(editor_.m_ReplaceItem, 7);
    } else {
      EXPECT_EQ(editor_.m_ReplaceItem, 0);
    }
  }
  UiUpdate modify;
  // An accepted Modify with no Add after it leaves 1.
  ASSERT_TRUE(editor_.OnBnClickedModify(&modify));
  EXPECT_EQ(editor_.m_ReplaceItem, 1);
}

// Enable index 1 stores enable 0. Clearing boxes 0 and 6 from all seven bits, 0x7F, drops bits
// 0x01 and 0x40 and leaves 0x3E, so box i maps to bit i.
TEST_F(RespondFrameEditorTest, ControlsSetEnableProtocolsAndNote) {
  editor_.OnSelectionChanged(kEnable, 1);
  EXPECT_EQ(editor_.m_Item.enable, 0);
  editor_.OnClicked(kProtocols[0], false);
  editor_.OnClicked(kProtocols[6], false);
  EXPECT_EQ(editor_.m_Item.protocolBits, 0x3E);
  editor_.OnTextChanged(kNote, std::string(200, 'n'));
  // A 200-character note is cut to 127 characters.
  EXPECT_EQ(ItemNote(editor_.m_Item), std::string(127, 'n'));
  // Clear All restores all seven protocol bits and the Note placeholder.
  const UiUpdate cleared = editor_.OnBnClickedClearAll();
  EXPECT_EQ(editor_.m_Item.protocolBits, 0x7F);
  EXPECT_EQ(cleared.Text(kNote), "Note");
}

// ---- Loading from the monitor ------------------------------------------------------------------

class AckFromListTest : public ::testing::Test {
 protected:
  // The trace ring is global, so it is emptied before and after each test so no records carry over
  // into another test.
  void SetUp() override { ResetTrace(); }
  void TearDown() override { ResetTrace(); }

  // Fills one record between BeginTraceAppend and CommitTraceAppend. The data array is zeroed
  // first, so bytes past the given ones read 0.
  static void Append(uint8_t direction, uint8_t busType, uint16_t info, const Bytes& data) {
    MessageRecord& record = BeginTraceAppend();
    record.direction = direction;
    record.busType = busType;
    record.info = info;
    std::memset(record.data, 0, sizeof record.data);
    std::copy(data.begin(), data.end(), record.data);
    CommitTraceAppend();
  }
  // The payload is padded with zeros to eight bytes, while dlc may be smaller. This lets a test
  // build a frame whose declared length and DLC disagree.
  static void AppendCan(uint8_t direction, Bytes payload, uint8_t dlc = 8) {
    payload.resize(8);  // the image takes eight data bytes
    const CanFrameImage frame = CanFrameImage::Standard(0x7E8, dlc, payload.data());
    const auto bytes = frame.Bytes();
    Append(direction, kBusCan, 0, Bytes(bytes.begin(), bytes.end()));
  }
  static void AppendKLine(const Bytes& frame, uint8_t initKind = kInitNone) {
    // Always a received frame (direction 1), and its header carries the frame's byte count and
    // init kind.
    Append(1, kBusUart, KLineFrameHeader::Make(static_cast<uint16_t>(frame.size()), initKind).word, frame);
  }

  // Runs OK over the range; the refusal text or "" when the dialog closes.
  std::string Load(const std::string& from, const std::string& to, int shared = 2) {
    // The shared count is picked before From and To are typed. Each call returns "" on success,
    // the first box text on a refusal, or "?" for a refusal that shows no box.
    list_.OnSelectionChanged(ack_from_list_ids::kSharedCount, shared);
    list_.OnTextChanged(ack_from_list_ids::kFrom, from);
    list_.OnTextChanged(ack_from_list_ids::kTo, to);
    UiUpdate update;
    if (list_.OnOK(&update)) return "";
    return update.BoxTexts().empty() ? "?" : update.BoxTexts()[0];
  }
  Bytes Ack() const {
    // Ack and Data copy the collected response and cut each array at its own length.
    const CollectedResponse c = list_.Collected();
    return Bytes(c.ack, c.ack + c.ackLength);
  }
  Bytes Data() const {
    const CollectedResponse c = list_.Collected();
    return Bytes(c.data, c.data + c.dataLength);
  }

  AckFromList list_;
};

TEST_F(AckFromListTest, ACanFirstFrameAndItsConsecutiveFramesMakeOneMessage) {
  for (int i = 0; i < 4; ++i) AppendCan(1, {0x02, 0x01, 0x00});            // SN 1-4
  // 0x10 0x14 declares a total of 0x014 = 20 bytes. With 2 shared, 49 02 becomes the ACK and the
  // frame's other four bytes start the data.
  AppendCan(1, {0x10, 0x14, 0x49, 0x02, 0x01, 0x31, 0x47, 0x31});           // 5: First Frame
  AppendCan(0, {0x30, 0x00, 0x00, 0, 0, 0, 0, 0});                          // 6: flow control
  AppendCan(1, {0x21, 'J', 'C', '5', '4', '4', '4', 'R'});                  // 7
  // A received flow control adds nothing, and neither does the sent one before it. Frames 7 and 9
  // add 7 bytes each, so 4 + 7 + 7 = 18 = 20 - 2.
  AppendCan(1, {0x30, 0x00, 0x00, 0, 0, 0, 0, 0});                          // 8: received FC, skipped
  AppendCan(1, {0x22, '7', '2', '5', '2', '3', '6', '7'});                  // 9
  AppendCan(1, {0x23, 'X', 'X', 'X', 'X', 'X', 'X', 'X'});                  // 10: past the total

  ASSERT_EQ(Load("5", "10"), "");
  EXPECT_EQ(Ack(), (Bytes{0x49, 0x02}));
  EXPECT_EQ(Data(), (Bytes{0x01, 0x31, 0x47, 0x31, 'J', 'C', '5', '4', '4', '4', 'R', '7', '2', '5', '2',
                           '3', '6', '7'}));  // 20 - 2 shared bytes

  // From 5 to 7 gives only 4 + 7 = 11 bytes, with nothing left over from the previous load.
  ASSERT_EQ(Load("5", "7"), "");  // a fresh start on every OK
  EXPECT_EQ(Data().size(), 11u);
}

TEST_F(AckFromListTest, ACanSingleFrameAndItsLimits) {
  // A length of 4 takes 41 0C 1A F8: 41 0C is shared and 1A F8 is the data. The 0x55 padding past
  // the length is ignored.
  AppendCan(1, {0x04, 0x41, 0x0C, 0x1A, 0xF8, 0x55, 0x55, 0x55});  // 1
  AppendCan(1, {0x07, 0x41, 0x0C, 0x1A}, 4);                        // 2: length past its DLC
  AppendCan(1, {0x01, 0x41}, 2);                                    // 3: shorter than the ACK
  AppendCan(1, {0x10, 0x14, 0x49}, 3);                              // 4: FF with one data byte
  AppendCan(1, {0x21, 0x01});                                       // 5: not SF or FF
  ASSERT_EQ(Load("1", ""), "");  // To empty: From alone
  EXPECT_EQ(Ack(), (Bytes{0x41, 0x0C}));
  EXPECT_EQ(Data(), (Bytes{0x1A, 0xF8}));
  // Frame 2 declares 7 bytes but has DLC 4. Frame 3 has 1 byte, fewer than the 2 shared. Frame 4
  // has DLC 3, leaving one data byte after 10 14. Frame 5 starts 0x21, a consecutive frame.
  EXPECT_EQ(Load("2", ""), ack_from_list_texts::kFrameTooLong);
  EXPECT_EQ(Load("3", ""), ack_from_list_texts::kFrameTooShort);
  EXPECT_EQ(Load("4", ""), ack_from_list_texts::kFrameTooShort);
  EXPECT_EQ(Load("5", ""), ack_from_list_texts::kNotSfOrFf);
}

TEST_F(AckFromListTest, KLineFramesShareTheirFirstBytesAndLeaveOutTheChecksum) {
  // Both frames skip the three header bytes 48 6B 10 and share 49 02. The data runs up to the
  // checksum 0xCC, which is left out: 01 00 00 00 31, then 02 47 31 4A 43.
  AppendKLine({0x48, 0x6B, 0x10, 0x49, 0x02, 0x01, 0x00, 0x00, 0x00, 0x31, 0xCC});  // 1
  AppendKLine({0x48, 0x6B, 0x10, 0x49, 0x02, 0x02, 0x47, 0x31, 0x4A, 0x43, 0xCC});  // 2
  // Record 3 is skipped inside a range, but loaded alone it is refused as a sent frame.
  Append(0, kBusUart, KLineFrameHeader::Make(5, 0).word, {0x68, 0x6A, 0xF1, 0x01, 0xCC});  // 3: sent
  // First byte 0x80 with a separate length byte 03 moves the data one byte on, so 41 0C 1A is read
  // after it.
  AppendKLine({0x80, 0xF1, 0x10, 0x03, 0x41, 0x0C, 0x1A, 0xCC});                    // 4: length byte
  AppendKLine({0xC1, 0x33, 0xF1, 0x81, 0xCC}, kInitFast);                          // 5
  AppendKLine({0x48, 0x6B, 0x10, 0xCC});                                          // 6: too short
  // A header length of 0x1FF, that is 511, is past 260, so the record is refused whatever data it
  // holds.
  Append(1, kBusUart, KLineFrameHeader::Make(0x1FF, 0).word, {0x48});             // 7: past 260

  ASSERT_EQ(Load("1", "3"), "");
  EXPECT_EQ(Ack(), (Bytes{0x49, 0x02}));
  EXPECT_EQ(Data(), (Bytes{0x01, 0x00, 0x00, 0x00, 0x31, 0x02, 0x47, 0x31, 0x4A, 0x43}));
  ASSERT_EQ(Load("4", ""), "");
  EXPECT_EQ(Ack(), (Bytes{0x41, 0x0C}));
  EXPECT_EQ(Data(), (Bytes{0x1A}));
  EXPECT_EQ(Load("5", ""), ack_from_list_texts::kInitFrame);
  EXPECT_EQ(Load("6", ""), ack_from_list_texts::kFrameTooShort);
  EXPECT_EQ(Load("7", ""), ack_from_list_texts::kFrameTooLong);
  EXPECT_EQ(Load("3", ""), ack_from_list_texts::kOutFrame);
}

TEST_F(AckFromListTest, J1850FramesLeaveOutHeaderAndCrc) {
  // Flags received, length 8 (3 header + 4 data + CRC), kind 2.
  Append(1, kBusJ1850, 0, {0x80, 0x08, 0x00, 0x20, 0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8, 0xCC});
  Append(1, kBusJ1850, 0, {0x80, 0x0F, 0x00, 0x20, 0x48, 0x6B, 0x10});  // length 15 past the record
  // A record from the error bus is refused as not a data frame.
  Append(1, kBusError, 0, {0x00, 0x00, 0x00, 0x30});
  // A VIN answer in two frames: the sent request between them is skipped, every frame's first
  // bytes are the shared ones (the last frame's are kept), its CRC is left out.
  Append(1, kBusJ1850, 0, {0x80, 0x0B, 0x00, 0x20, 0x48, 0x6B, 0x10, 0x49, 0x02, 0x01, 0x00, 0x00, 0x00, 0x31, 0xCC});
  Append(0, kBusJ1850, 0, {0x00, 0x06, 0x00, 0x20, 0x68, 0x6A, 0xF1, 0x09, 0x02, 0xCC});
  Append(1, kBusJ1850, 0, {0x80, 0x0B, 0x00, 0x20, 0x48, 0x6B, 0x10, 0x49, 0x03, 0x02, 0x56, 0x58, 0x32, 0x36, 0xCC});
  ASSERT_EQ(Load("1", ""), "");
  EXPECT_EQ(Ack(), (Bytes{0x41, 0x0C}));
  EXPECT_EQ(Data(), (Bytes{0x1A, 0xF8}));
  EXPECT_EQ(Load("2", ""), ack_from_list_texts::kFrameTooLong);
  EXPECT_EQ(Load("3", ""), ack_from_list_texts::kNotDataFrame);
  // Frames 4 and 6 each drop their shared pair from the data, and the ACK keeps the last frame's
  // 49 03.
  ASSERT_EQ(Load("4", "6"), "");
  EXPECT_EQ(Ack(), (Bytes{0x49, 0x03}));
  EXPECT_EQ(Data(), (Bytes{0x01, 0x00, 0x00, 0x00, 0x31, 0x02, 0x56, 0x58, 0x32, 0x36}));
  // With nothing shared, the data start right after the header and include 49 02. The sent frame 5
  // is skipped, so only frame 4 counts.
  EXPECT_EQ(Load("4", "5", 0), "");
  EXPECT_EQ(Data(), (Bytes{0x49, 0x02, 0x01, 0x00, 0x00, 0x00, 0x31}));
}

// A K-line frame with a separate length byte moves the data one byte on, for every later frame too.
TEST_F(AckFromListTest, AKLineLengthByteShiftsEveryFrame) {
  // Each frame has the length byte 04 after the 80 F1 10 header, so 49 02 is shared and 01 31,
  // then 02 32, are the data.
  AppendKLine({0x80, 0xF1, 0x10, 0x04, 0x49, 0x02, 0x01, 0x31, 0xCC});
  AppendKLine({0x80, 0xF1, 0x10, 0x04, 0x49, 0x02, 0x02, 0x32, 0xCC});
  ASSERT_EQ(Load("1", "2"), "");
  EXPECT_EQ(Ack(), (Bytes{0x49, 0x02}));
  EXPECT_EQ(Data(), (Bytes{0x01, 0x31, 0x02, 0x32}));
}

TEST_F(AckFromListTest, TheSnRangeIsChecked) {
  // With no records at all, any From is refused before the range is checked.
  EXPECT_EQ(Load("1", ""), "No Monitor Data!");
  for (int i = 0; i < 3; ++i) AppendCan(1, {0x02, 0x41, 0x00});
  EXPECT_EQ(Load("0", "2"), "Minimum SN is 1, No.0 SN is not used");
  EXPECT_EQ(Load("", ""), "Minimum SN is 1, No.0 SN is not used");
  EXPECT_EQ(Load("4", ""), "SN is over !");
  EXPECT_EQ(Load("1", "4"), "SN is over !");
  EXPECT_EQ(Load("3", "2"), "Start SN must <= End SN");
  // An eleven-digit SN is refused as over the range.
  EXPECT_EQ(Load("99999999999", ""), "SN is over !");
}

TEST_F(AckFromListTest, AfterTheRingWrapsAnSnNamesItsOwnRecord) {
  // 100005 records: numbers 1 to 5 are gone, 6 is the oldest, at ring index 5.
  for (int i = 0; i < kTraceCapacity + 5; ++i) AppendCan(1, {0x02, 0x41, static_cast<uint8_t>(i)});
  EXPECT_EQ(TraceIndexOfNumber(5), -1);
  EXPECT_EQ(TraceIndexOfNumber(6), 5);
  EXPECT_EQ(TraceIndexOfNumber(100005), 4);
  EXPECT_EQ(TraceIndexOfNumber(100006), -1);
  EXPECT_EQ(Load("5", ""), "SN is over !");
  // A shared count of 1 makes 41 the ACK and leaves that one byte as the data.
  ASSERT_EQ(Load("100005", "", 1), "");
  EXPECT_EQ(Ack(), (Bytes{0x41}));
  EXPECT_EQ(Data(), (Bytes{static_cast<uint8_t>(100004)}));
}

// An SN is looked up at its own slot, (n - 1) mod 100000, and nowhere else: no search through the
// ring, so a long range takes time in proportion to its length. A record carrying a number that
// does not belong to its slot is not found under that number.
TEST_F(AckFromListTest, AnSnIsLookedUpAtItsOwnSlotOnly) {
  for (int i = 0; i < 3; ++i) AppendCan(1, {0x02, 0x41, static_cast<uint8_t>(i)});
  // Slot 2 now says 7. Number 7 is not found because its own slot, index 6, lies past the three
  // records. Number 3 is not found because slot 2 no longer carries 3.
  g_TraceRecords[2].number = 7;
  EXPECT_EQ(TraceIndexOfNumber(7), -1);
  EXPECT_EQ(TraceIndexOfNumber(3), -1);
  EXPECT_EQ(TraceIndexOfNumber(2), 1);
  // A slot past the count keeps a record from before Empty Item: not held.
  ResetTrace();
  AppendCan(1, {0x02, 0x41, 0x00});
  // Slot 1 keeps an old record whose number is set to 2, but the count is 1, so number 2 is not
  // held.
  g_TraceRecords[1].number = 2;
  EXPECT_EQ(TraceIndexOfNumber(2), -1);
  EXPECT_EQ(Load("2", ""), ack_from_list_texts::kSnOver);
}

// Across the numbers' wrap every SN the monitor shows names its own record.
TEST_F(AckFromListTest, AfterTheNumbersWrapAnSnNamesItsOwnRecord) {
  TraceRingState full;
  // A full ring is set up whose next append takes the number kTraceLastNumber - 1. The start and
  // write index sit at that number's own slot.
  full.count = kTraceCapacity;
  full.sequence = kTraceLastNumber - 1;
  full.startIndex = full.writeIndex = (full.sequence - 1) % kTraceCapacity;
  StoreTraceState(full);
  for (int i = 0; i < 4; ++i) AppendCan(1, {0x02, 0x41, static_cast<uint8_t>(0xA0 + i)});
  // After kTraceLastNumber, numbering goes on at kTraceCapacity + 1. The four appends are expected
  // under these four numbers with data A0 to A3.
  const int32_t numbers[] = {kTraceLastNumber - 1, kTraceLastNumber, kTraceCapacity + 1, kTraceCapacity + 2};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Load(std::to_string(numbers[i]), "", 1), "") << numbers[i];
    EXPECT_EQ(Data(), (Bytes{static_cast<uint8_t>(0xA0 + i)})) << numbers[i];
  }
  // The records before the wrap that the appends overwrote are gone.
  EXPECT_EQ(Load(std::to_string(kTraceLastNumber - kTraceCapacity + 2), "", 1), ack_from_list_texts::kSnOver);
}

// The shared count is the combo's index, 0 to 3; any other index takes at most the three bytes
// the ACK may hold with a message, never more than its eight-byte field.
TEST_F(AckFromListTest, TheSharedCountStaysWithinItsChoices) {
  // After the 48 6B 10 header come 11 bytes, 49 02 01 31 to 38, then the checksum.
  AppendKLine({0x48, 0x6B, 0x10, 0x49, 0x02, 0x01, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0xCC});
  // Index 9 takes three shared bytes, 49 02 01, which leaves 11 - 3 = 8 data bytes.
  ASSERT_EQ(Load("1", "", 9), "");
  EXPECT_EQ(list_.Collected().ackLength, 3);
  EXPECT_EQ(Ack(), (Bytes{0x49, 0x02, 0x01}));
  EXPECT_EQ(Data().size(), 8u);
  ASSERT_EQ(Load("1", "", -1), "");  // no selection: nothing shared
  EXPECT_EQ(list_.Collected().ackLength, 0);
  EXPECT_EQ(Data().size(), 11u);
}

// Each frame is 200 bytes plus the checksum. After 3 header bytes and 2 shared bytes, it gives 195
// data bytes, so two frames would give 390, and the data stop at 256.
TEST_F(AckFromListTest, DataStopAt256Bytes) {
  Bytes frame = {0x48, 0x6B, 0x10, 0x49, 0x02};
  frame.resize(200, 0x77);
  frame.push_back(0xCC);
  AppendKLine(frame);
  AppendKLine(frame);
  ASSERT_EQ(Load("1", "2"), "");
  EXPECT_EQ(Data().size(), 256u);
}

// ---- The ECU parameter editor -------------------------------------------------------------------

class EcuParamsEditorTest : public ::testing::Test {
 protected:
  // Every test starts from the OBD2 default parameters with the controls filled from them.
  void SetUp() override {
    LoadObd2DefaultParams(editor_.m_Params);
    editor_.UpdateControls();
  }
  EcuParamsEditor editor_;
};

TEST_F(EcuParamsEditorTest, HeaderFieldsStoreTheirBytes) {
  using namespace ecu_params_ids;
  // The target is zeroed first, so the check shows that the request write itself sets the target
  // from the request's middle byte.
  editor_.m_Params.vpwFunctionalTarget = 0;
  const UiUpdate vpw = editor_.OnTextChanged(kVpwFunctionalRequest, "68 6A F1");
  EXPECT_EQ(editor_.m_Params.vpwFunctionalRequest, 0x686AF1u);
  EXPECT_EQ(editor_.m_Params.vpwFunctionalTarget, 0x6A);
  EXPECT_EQ(vpw.Text(kVpwSummary), "VPW: ECU Respond for Functional Addr: 0x6A and Physical Addr 0x10");
  // Only the PWM physical address changes, to 05. The functional address 0x6A comes from the
  // defaults.
  EXPECT_EQ(editor_.OnTextChanged(kPwmPhysicalRequest, "64 05 F1").Text(kPwmSummary),
            "PWM: ECU Respond for Functional Addr: 0x6A and Physical Addr 0x05");

  editor_.OnTextChanged(kRespondHeader, "48 6B 10");
  // The raw offsets follow the layout of EcuSimParams. The header's second and third bytes sit at
  // offsets 15 and 14, in that order.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&editor_.m_Params);
  EXPECT_EQ(raw[13], 0x48);
  EXPECT_EQ(raw[15], 0x6B);
  EXPECT_EQ(raw[14], 0x10);
  editor_.OnTextChanged(kReceiveHeader, "11 68 6A F1");  // wider than the field: low 24 bits
  EXPECT_EQ(editor_.m_Params.iso9141RequestHeader, 0x686AF1u);
  editor_.OnTextChanged(kSlowKeyWords, "EF 8F");
  EXPECT_EQ(raw[19], 0xEF);
  EXPECT_EQ(raw[20], 0x8F);
  editor_.OnTextChanged(kCan29Response, "18 DA F1 10");
  EXPECT_EQ(editor_.m_Params.can29PhysicalResponse, 0x18DAF110u);
  // An empty entry stores 0, and 9999 is stored as typed.
  editor_.OnTextChanged(kTesterPresent, "");
  EXPECT_EQ(editor_.m_Params.testerPresentMs, 0u);
  editor_.OnTextChanged(kTesterPresent, "9999");
  EXPECT_EQ(editor_.m_Params.testerPresentMs, 9999u);
}

// The node summaries show each address as two hex digits, one-digit and zero addresses included:
// after a request header changed (VPW and PWM) and when the controls are filled.
TEST_F(EcuParamsEditorTest, NodeSummariesShowTwoHexDigitsPerAddress) {
  using namespace ecu_params_ids;
  struct Case {
    const char* header;  // a request header whose middle byte is the address
    const char* address;
  };
  const Case cases[] = {{"68 05 F1", "05"}, {"68 00 F1", "00"}, {"68 6A F1", "6A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Reloading the defaults in each case keeps the other address at 0x10 until the physical
    // request is written.
    LoadObd2DefaultParams(editor_.m_Params);  // both physical addresses 10
    const std::string functional = std::string("ECU Respond for Functional Addr: 0x") + c.address;
    EXPECT_EQ(editor_.OnTextChanged(kVpwFunctionalRequest, c.header).Text(kVpwSummary),
              "VPW: " + functional + " and Physical Addr 0x10");
    EXPECT_EQ(editor_.OnTextChanged(kPwmFunctionalRequest, c.header).Text(kPwmSummary),
              "PWM: " + functional + " and Physical Addr 0x10");
    // Filling the controls from the stored parameters rebuilds both summaries from the same
    // addresses.
    const UiUpdate filled = editor_.UpdateControls();
    EXPECT_EQ(filled.Text(kVpwSummary), "VPW:" + functional + " and Physical Addr 0x10");
    EXPECT_EQ(filled.Text(kPwmSummary), "PWM: " + functional + " and Physical Addr 0x10");
    const std::string both = functional + " and Physical Addr 0x" + c.address;
    EXPECT_EQ(editor_.OnTextChanged(kVpwPhysicalRequest, c.header).Text(kVpwSummary), "VPW: " + both);
    EXPECT_EQ(editor_.OnTextChanged(kPwmPhysicalRequest, c.header).Text(kPwmSummary), "PWM: " + both);
  }
}

// The millisecond fields are one byte each: an entry above 255 is clamped (its low eight bits
// would be a time nobody typed), the edit shows the stored value and the limit is named once.
TEST_F(EcuParamsEditorTest, ByteTimesAreClampedTo255) {
  using namespace ecu_params_ids;
  struct Case {
    int id;
    // A pointer to a member lets one loop check each one-byte time field against its control.
    uint8_t EcuSimParams::*field;
  } cases[] = {{kP1, &EcuSimParams::p1SendMs},
               {kP2, &EcuSimParams::p2SendMs},
               {kFastInitLow, &EcuSimParams::fastInitLowMs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // 255 is stored as typed and needs no change to the screen.
    UiUpdate update = editor_.OnTextChanged(c.id, "255");
    EXPECT_EQ(editor_.m_Params.*c.field, 255);
    EXPECT_TRUE(update.Empty());
    // 300 stores 255, rewrites the edit to 255 and shows one box. An empty entry stores 0 with no
    // update.
    update = editor_.OnTextChanged(c.id, "300");
    EXPECT_EQ(editor_.m_Params.*c.field, 255);
    EXPECT_EQ(update.Text(c.id), "255");
    EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Maximum: 255ms!"});
    update = editor_.OnTextChanged(c.id, "");
    EXPECT_EQ(editor_.m_Params.*c.field, 0);
    EXPECT_TRUE(update.Empty());
  }
}

TEST_F(EcuParamsEditorTest, CombosStoreTheirValues) {
  using namespace ecu_params_ids;
  // Baud index 1 stores klineBrg 259, and filling the controls selects index 1 again, so the value
  // maps back to its index.
  editor_.OnSelectionChanged(kBaudrate, 1);
  EXPECT_EQ(editor_.m_Params.klineBrg, 259);
  EXPECT_EQ(editor_.UpdateControls().Selection(kBaudrate), 1);
  // For DLC format and frame length, index 1 stores 0. The CAN baud index 1 stores 250. The frame
  // format index is stored as it stands.
  editor_.OnSelectionChanged(kDlcFormat, 1);
  EXPECT_EQ(editor_.m_Params.canFixedDlc, 0);
  editor_.OnSelectionChanged(kCanBaudrate, 1);
  EXPECT_EQ(editor_.m_Params.canKbps, 250);
  editor_.OnSelectionChanged(ecu_params_ids::kFrameLength, 1);
  EXPECT_EQ(editor_.m_Params.iso9141FrameLimited, 0);
  editor_.OnSelectionChanged(kFrameFormat, 2);
  EXPECT_EQ(editor_.m_Params.iso14230FrameFormat, 2);
}

TEST_F(EcuParamsEditorTest, FlowControlDataTakeAtMostEightBytes) {
  using namespace ecu_params_ids;
  // "30 00 0" gives three bytes, the last from a lone digit, and causes no update. Nine bytes are
  // cut to eight, the edit is rewritten and one box names the limit.
  EXPECT_TRUE(editor_.OnTextChanged(kFlowControl, "30 00 0").Empty());
  EXPECT_EQ(editor_.m_Params.flowControlLength, 3);
  const UiUpdate update = editor_.OnTextChanged(kFlowControl, "30 01 02 03 04 05 06 07 08");
  EXPECT_EQ(editor_.m_Params.flowControlLength, 8);
  EXPECT_EQ(update.Text(kFlowControl), "30 01 02 03 04 05 06 07 ");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Data Maximum Length : 8 Bytes"});
}

TEST_F(EcuParamsEditorTest, DefaultsShowEveryFieldAndCancelAsksFirst) {
  using namespace ecu_params_ids;
  // With everything zeroed except j1850Pwm and canStandardIds, the defaults button is shown to
  // fill the other fields and leave those two as they were.
  std::memset(&editor_.m_Params, 0, sizeof editor_.m_Params);
  editor_.m_Params.j1850Pwm = 1;
  editor_.m_Params.canStandardIds = 1;
  const UiUpdate update = editor_.OnBnClickedObd2Default();
  EXPECT_EQ(editor_.m_Params.j1850Pwm, 1);       // stays
  EXPECT_EQ(editor_.m_Params.canStandardIds, 1);  // stays
  EXPECT_EQ(editor_.m_Params.testerPresentMs, 5000u);
  const std::pair<int, const char*> texts[] = {
      {kP1, "0"},          {kP2, "30"},           {kTesterPresent, "5000"},  {kReceiveHeader, "68 6A F1"},
      {kRespondHeader, "48 6B 10"}, {kFiveBaudAddress, "33"}, {kKeyWords, "08 08"}, {kFunctionalAddress, "33"},
      {kPhysicalAddress, "10"}, {kTargetAddress, "F1"}, {kInitAddress, "33"}, {kSlowKeyWords, "EF 8F"},
      {kFastInitLow, "25"}, {kVpwPhysicalResponse, "6C F1 10"}, {kPwmFunctionalRequest, "61 6A F1"},
      {kCan11Functional, "7DF"}, {kCan11Response, "7E8"}, {kCan29Functional, "18 DB 33 F1"},
      {kFillByte, "00"}, {kFlowControl, "30 00 00 00 00 00 00 00 "},
      {kVpwSummary, "VPW:ECU Respond for Functional Addr: 0x6A and Physical Addr 0x10"},
      {kPwmSummary, "PWM: ECU Respond for Functional Addr: 0x6A and Physical Addr 0x10"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(update.Text(id), text) << id;
  EXPECT_EQ(update.Selection(kBaudrate), 0);
  EXPECT_EQ(update.Selection(ecu_params_ids::kFrameLength), 0);
  EXPECT_EQ(update.Selection(kFrameFormat), 0);
  EXPECT_EQ(update.Selection(kCanBaudrate), 0);
  EXPECT_EQ(update.Selection(kDlcFormat), 0);

  // The recorder answers each box. Cancel returns false when the answer is Cancel and true when it
  // is OK, with one box per click.
  ScopedMessageBoxRecorder boxes;
  boxes->SetAnswer(kIdCancel);
  EXPECT_FALSE(editor_.OnBnClickedCancel());
  boxes->SetAnswer(kIdOk);
  EXPECT_TRUE(editor_.OnBnClickedCancel());
  ASSERT_EQ(boxes->Calls().size(), 2u);
  EXPECT_EQ(boxes->Calls()[0].text, "Do you want to Exit?");
  EXPECT_EQ(boxes->Calls()[0].caption, "Information");
  EXPECT_EQ(boxes->Calls()[0].flags, kMbOkCancel | kMbIconExclamation);
}

// ---- The table ----------------------------------------------------------------------------------

EcuSimItem WithRequest(const Bytes& request) {
  EcuSimItem item{};
  SetNewItemValues(item);
  std::memset(item.request, 0x99, sizeof item.request);  // bytes past the length do not count
  std::copy(request.begin(), request.end(), item.request);
  item.requestLength = static_cast<int32_t>(request.size());
  return item;
}

// Requests sort byte by byte, and a request that is a prefix of another comes first: 01 before 01
// 0C. The notes tell the two equal 01 0C items apart.
TEST(EcuSimTableTest, SortOrdersByRequestBytesThenLength) {
  EcuSimItem items[] = {WithRequest({0x09, 0x02}), WithRequest({0x01, 0x0D}), WithRequest({0x01, 0x0C}),
                        WithRequest({0x01}), WithRequest({0x01, 0x0C})};
  SetItemNote(items[2], "first 01 0C");
  SetItemNote(items[4], "second 01 0C");
  SortEcuSimItems(items, 5);
  std::vector<Bytes> order;
  for (const EcuSimItem& item : items) order.push_back(RequestOf(item));
  EXPECT_EQ(order, (std::vector<Bytes>{{0x01}, {0x01, 0x0C}, {0x01, 0x0C}, {0x01, 0x0D}, {0x09, 0x02}}));
  EXPECT_EQ(ItemNote(items[1]), "first 01 0C");  // equal keys keep their order
}

// Starting one below kEcuSimMaxItems, the first append fills the table and the second is refused
// with the count unchanged and one box. The count is a global, so it is set back to 0 for the
// tests after this one.
TEST(EcuSimTableTest, AppendAddsNothingAt1000ItemsAndSaysSo) {
  g_EcuSimItemCount = kEcuSimMaxItems - 1;
  ScopedMessageBoxRecorder boxes;
  EXPECT_TRUE(AppendEcuSimItem(WithRequest({0x01})));
  EXPECT_EQ(g_EcuSimItemCount.load(), kEcuSimMaxItems);
  EXPECT_FALSE(AppendEcuSimItem(WithRequest({0x02})));
  EXPECT_EQ(g_EcuSimItemCount.load(), kEcuSimMaxItems);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{kTableFullText});
  g_EcuSimItemCount = 0;
}

}  // namespace
}  // namespace vq::test
