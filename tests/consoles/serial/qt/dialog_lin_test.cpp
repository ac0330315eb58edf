// The LIN console end to end: the frame window and its main dialog on the emulated board with its
// LIN slave node, the console opened from its button, Set and Run, headers answered by the node,
// master frames with their checksum, slave responses, the ID-table editor and its change reaching
// the chip at the next Start.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <memory>

#include "app/hex_text.h"
#include "app/qt/list_message.h"
#include "consoles/serial/lin_id_table.h"
#include "consoles/serial/qt/dialog_lin.h"
#include "consoles/serial/qt/edit_id_table.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"
#include "usb/emulated/lin_slave_peer.h"
#include "usb/emulated/mode_peers.h"

namespace vq::test {
namespace {

constexpr int kLinButton = 1160;

class DialogLinTest : public UartDialogTest<CDiaglogLin> {
 protected:
  CDiaglogLin* Open() { return UartDialogTest::Open(kLinButton); }

  template <typename W = QWidget>
  W* EditorControl(int id) {
    return console_->IdTableEditor()->findChild<W*>(QString::number(id));
  }
  void ClickEditor(int id) { EditorControl<QPushButton>(id)->click(); }
  QString Cell(int row, int column) { return console_->IdList()->item(row, column)->text(); }

  // The node the last start packet put on the bus.
  static std::shared_ptr<emu::LinSlavePeer> Node() {
    auto modes = std::dynamic_pointer_cast<emu::ModePeers>(emu::Board().Peer());
    return modes ? std::dynamic_pointer_cast<emu::LinSlavePeer>(modes->Active()) : nullptr;
  }

  // The newest record in the ring whose first data byte is `id` and whose direction is given.
  static const MessageRecord* FindRecord(uint8_t id, uint8_t direction) {
    for (int32_t row = g_TraceCount.load() - 1; row >= 0; --row) {
      const MessageRecord& r = g_TraceRecords[TraceRowToIndex(row)];
      if (r.data[0] == id && r.direction == direction) return &r;
    }
    return nullptr;
  }
};

TEST_F(DialogLinTest, ControlsListAndDefaults) {
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->windowTitle(), "LIN -- No device Connected ");
  for (int id : {1110, 1106, 1107, 1030, 1111, 1064, 1033, 1034, 1016, 1017, 1018, 1216, 1011, 1012,
                 1013, 1019, 1211, 1212, 1213, 1214, 1215, 1024, 1023, 1021, 1040, 1039, 1061, 1059,
                 1063, 1060, 1062, 1014, 1003, 1015, 2}) {
    ASSERT_NE(Control(id), nullptr) << id;
  }
  // Edits and lists are named after their labels.
  for (int id : {1016, 1017, 1018, 1030, 1111, 1011, 1019, 1215, 1023, 1021, 1061, 1059, 1063, 1060, 1062}) {
    EXPECT_FALSE(Control(id)->accessibleName().isEmpty()) << id;
  }
  EXPECT_EQ(Control(1061)->accessibleName(), "Master ID:");
  EXPECT_EQ(Control(1023)->accessibleName(), "Slave row 1 ID:");
  EXPECT_EQ(Control(1039)->accessibleName(), "Slave row 8 Data:");
  EXPECT_EQ(Control(1062)->accessibleName(), "CS");
  for (int id : {1014, 1003, 1015}) EXPECT_FALSE(Control(id)->isEnabled()) << id;
  EXPECT_TRUE(Control(1024)->isEnabled());

  // The list: 64 rows, L.M as the ranges define it.
  ASSERT_EQ(console_->IdList()->rowCount(), 64);
  EXPECT_EQ(console_->IdList()->horizontalHeaderItem(3)->text(), "L.M");
  EXPECT_EQ(Cell(0, 0), "00-0X00");
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Cell(0, 3), "1");
  EXPECT_EQ(Cell(42, 0), "42-0X2A");
  EXPECT_EQ(Cell(48, 3), "3");
  EXPECT_EQ(Cell(61, 3), "3");
  EXPECT_EQ(Cell(63, 0), "63-0X3F");
  EXPECT_EQ(Cell(63, 3), "0");

  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "E3");
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "8");
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "8");
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(Control<QComboBox>(1030)->currentText(), "9600   BPS");
  EXPECT_EQ(Control<QLineEdit>(1111)->text(), "259");
  EXPECT_EQ(Control<QLineEdit>(1064)->text(), "9615");
  EXPECT_TRUE(Control<QRadioButton>(1110)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(1106)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(1019)->text(), "B0 B1 B2 B3 B4 B5 B6 B7 ");

  // It fits a 1366 x 768 screen.
  EXPECT_LE(console_->sizeHint().height(), 720);
  EXPECT_LE(console_->sizeHint().width(), 1366);

  ConnectBoard(0);
  Main().UpdateConsolesDeviceStatus();
  EXPECT_EQ(console_->windowTitle(), "LIN-- Device( 0 ) Connected");
  EXPECT_TRUE(Control(1014)->isEnabled());
}

TEST_F(DialogLinTest, ClampedEntriesShowTheirBoxOnce) {
  console_ = Open();
  boxes_->Clear();
  Control<QLineEdit>(1061)->setText("300");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Valid ID : 0-63"});
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "63");
  EXPECT_EQ(console_->Logic().masterId, 63);
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "0");

  boxes_->Clear();
  Control<QLineEdit>(1013)->setText("01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Length must <=8"});
  EXPECT_EQ(Control<QLineEdit>(1013)->text(), "01 02 03 04 05 06 07 08 ");
}

TEST_F(DialogLinTest, EditorSingleRangeAndBulkFromTheConsole) {
  console_ = Open();
  Click(1024);
  CDialogEditIDTable* editor = console_->IdTableEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "ID TABLE Modify");
  EXPECT_FALSE(editor->testAttribute(Qt::WA_QuitOnClose)) << "it never keeps the program running";
  EXPECT_EQ(EditorControl<QLabel>(1217)->text(), "0 (0x00)");
  // Assistive technology reads the ID shown, labelled by its caption.
  EXPECT_EQ(AnnouncedName(EditorControl(1217)), "0 (0x00)");
  EXPECT_EQ(LabelledBy(EditorControl(1217)), std::vector<std::string>{"Current ID:"});

  // A click on a row retargets the shown editor; the combos follow.
  console_->OnNMClickIdTable(48);
  EXPECT_EQ(EditorControl<QLabel>(1217)->text(), "48 (0x30)");
  EXPECT_EQ(AnnouncedName(EditorControl(1217)), "48 (0x30)");
  EXPECT_EQ(EditorControl<QComboBox>(1026)->currentText(), "1: Slave Enable");
  EXPECT_EQ(EditorControl<QComboBox>(1027)->currentText(), "0: M Send Data ,S not Respond");
  EXPECT_EQ(EditorControl<QComboBox>(1028)->currentText(), "3: 8bytes");
  EXPECT_EQ(EditorControl<QComboBox>(1029)->currentText(), "0: classic checksum");
  EXPECT_EQ(EditorControl<QComboBox>(1030)->currentText(), "0: AutoFrame Respond Disable");
  EXPECT_EQ(EditorControl<QComboBox>(1031)->currentText(), "0");

  // SRP on the master ID: OK disables the master data at once and selects the row.
  EditorControl<QComboBox>(1027)->setCurrentIndex(1);
  EXPECT_TRUE(Control(1060)->isEnabled()) << "the combos alone change nothing";
  ClickEditor(1);
  EXPECT_FALSE(Control(1060)->isEnabled());
  EXPECT_EQ(Cell(48, 2), "1");
  EXPECT_EQ(console_->IdList()->currentRow(), 48);

  // The mode chosen through assistive technology: FROM and TO follow it.
  ASSERT_TRUE(ToggleByAccessibility(EditorControl(1009)));
  EXPECT_TRUE(EditorControl(1011)->isEnabled());
  ASSERT_TRUE(ToggleByAccessibility(EditorControl(1008)));
  EXPECT_FALSE(EditorControl(1011)->isEnabled());

  // A range: FROM and TO enabled only in multi mode; TO above 63 is 63.
  EXPECT_FALSE(EditorControl(1011)->isEnabled());
  EditorControl<QRadioButton>(1009)->click();
  EXPECT_TRUE(EditorControl(1011)->isEnabled());
  boxes_->Clear();
  EditorControl<QLineEdit>(1011)->setText("60");
  EditorControl<QLineEdit>(1012)->setText("70");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Valid ID : 0-63"});
  EXPECT_EQ(EditorControl<QLineEdit>(1012)->text(), "63");
  EditorControl<QComboBox>(1029)->setCurrentIndex(1);
  ClickEditor(1);
  for (int id = 60; id <= 63; ++id) EXPECT_EQ(Cell(id, 4), "1") << id;
  EXPECT_EQ(Cell(59, 4), "0");

  // TO below FROM: refused.
  boxes_->Clear();
  EditorControl<QLineEdit>(1012)->setText("10");
  ClickEditor(1);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"the End ID must >= the Start ID!"});

  // The bulk buttons apply at once.
  ClickEditor(1013);
  for (int id : {0, 31, 63}) EXPECT_EQ(Cell(id, 1), "0") << id;
  ClickEditor(1014);
  EXPECT_EQ(Cell(7, 1), "1");
  console_->Logic().image.idTable[5] = 0x80;
  ClickEditor(1015);
  EXPECT_EQ(Cell(5, 3), "1");
  EXPECT_EQ(Cell(61, 4), "1") << "CSM kept";

  // Cancel hides it; a click then does not bring it back.
  ClickEditor(2);
  EXPECT_FALSE(editor->isVisible());
  console_->OnNMClickIdTable(3);
  EXPECT_FALSE(editor->isVisible());
  console_->OnNMDblclkIdTable(3);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(EditorControl<QLabel>(1217)->text(), "3 (0x03)");

  // Exit closes the editor with its console; FROM, TO and the mode stay as the user left them.
  Click(2);
  EXPECT_FALSE(console_->isVisible());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(Open(), console_);
  Click(1024);
  EXPECT_EQ(EditorControl<QLineEdit>(1011)->text(), "60");
  EXPECT_TRUE(EditorControl<QRadioButton>(1009)->isChecked());
}

// Untouched defaults: Set and Run, Send: the master publishes ID 0x30 with its own data, the node
// takes it in and nothing follows it. The one step that gets the node's answer: SRP 1 for ID 48 in
// the ID-table editor, OK; Set and Run and Send then put the header alone on the bus, and the
// node's data follows it in the monitor.
TEST_F(DialogLinTest, DefaultFrameIsTakenInAndAHeaderAloneIsAnswered) {
  ConnectBoard(0);
  console_ = Open();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  auto node = Node();
  ASSERT_NE(node, nullptr);
  Click(1015);
  ASSERT_TRUE(PumpUntil([&] { return node->Consumed().size() == 1; }));
  EXPECT_EQ(node->Consumed()[0].data, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("OUT", "30 00 01 02 03 04 05 06 07 "); }));
  // Polls after the frame read whatever the bus carried: nothing.
  ASSERT_TRUE(emu::Board().WaitForWriteCount(emu::Board().WrittenCount() + 4, 3000));
  EXPECT_TRUE(node->Answered().empty());
  EXPECT_EQ(FindRecord(0x30, 1), nullptr);
  EXPECT_EQ(g_TraceCount.load(), 1);
  Click(1003);

  // The editor on ID 48 from a double-click on its row, as a user opens it.
  QTableWidget* list = console_->IdList();
  list->scrollToItem(list->item(48, 0));
  // A double-click as the window system delivers it: the first click, then the second press.
  const QPoint row48 = list->visualItemRect(list->item(48, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row48);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row48);
  ASSERT_NE(console_->IdTableEditor(), nullptr);
  ASSERT_TRUE(console_->IdTableEditor()->isVisible());
  EXPECT_EQ(EditorControl<QLabel>(1217)->text(), "48 (0x30)");
  auto* srp = EditorControl<QComboBox>(1027);
  srp->setCurrentIndex(srp->findText("1: M olny Header ,S Respond"));
  ClickEditor(1);
  EXPECT_FALSE(Control(1060)->isEnabled()) << "the master sends the header alone";

  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  node = Node();
  ASSERT_NE(node, nullptr);
  Click(1015);
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("OUT", "30 "); }));
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("IN", "30 C0 C1 C2 C3 C4 C5 C6 C7 DD "); }));
  // The header alone goes out first, the node's data comes in after it.
  auto rowOf = [this](const QString& direction, const QString& data) {
    for (int row = 0; row < Main().List()->rowCount(); ++row) {
      const QStringList cells = Row(row);
      if (cells[1] == direction && cells[6] == data) return row;
    }
    return -1;
  };
  const int header = rowOf("OUT", "30 ");
  EXPECT_GE(header, 0);
  EXPECT_LT(header, rowOf("IN", "30 C0 C1 C2 C3 C4 C5 C6 C7 DD "));
  EXPECT_TRUE(node->Consumed().empty());
  EXPECT_EQ(node->Answered().size(), 1u);
  Click(1003);
}

// The master frame follows the table at once: ID_LEN, DLC, the data and CS never show what the
// entry of the master ID said before the editor changed it.
TEST_F(DialogLinTest, MasterFrameFollowsTheTableTheEditorChanges) {
  console_ = Open();
  console_->OnNMDblclkIdTable(48);
  EditorControl<QComboBox>(1029)->setCurrentIndex(1);  // enhanced
  EditorControl<QComboBox>(1028)->setCurrentIndex(1);  // two bytes
  ClickEditor(1);
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "2");
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "2");
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "00 01 ");
  const uint8_t data[2] = {0x00, 0x01};
  EXPECT_EQ(Control<QLineEdit>(1062)->text().toStdString(), HexByteText(LinEnhancedChecksum(0x30, data, 2)));

  // A bulk button: the LIN lengths again, the data back to eight bytes.
  ClickEditor(1015);
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "8");
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "F2");
}

TEST_F(DialogLinTest, RunHeadersMasterFramesSlaveResponsesAndTheEditorAtTheNextStart) {
  ConnectBoard(0);
  console_ = Open();
  emu::Board().ClearLog();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_EQ(emu::Board().EngineMode(), 0x82);
  EXPECT_EQ(emu::Board().EngineFamily(), 2);
  const auto starts = PacketsOf(0xB1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (Bytes{0xB1, 0x82, 0x02, 0x00}));
  const auto tables = PacketsOf(0x57);
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tables[0][1], 0x2F);
  EXPECT_EQ(tables[0].size(), 4u + 64u);
  auto node = Node();
  ASSERT_NE(node, nullptr) << "the LIN slave node serves this start";
  EXPECT_FALSE(Control(1014)->isEnabled());
  EXPECT_TRUE(Control(1015)->isEnabled());
  EXPECT_TRUE(Main().TraceTimerActive());

  // A master frame with data (the diagnostic master request, the master's own ID): the node gets
  // it with the checksum the console shows.
  Control<QLineEdit>(1061)->setText("60");
  Click(1015);
  ASSERT_TRUE(PumpUntil([&] { return node->Consumed().size() == 1; }));
  EXPECT_EQ(node->Consumed()[0].id, 0x3C);
  EXPECT_EQ(node->Consumed()[0].data, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(QStringLiteral("%1").arg(node->Consumed()[0].checksum, 2, 16, QChar('0')).toUpper(),
            Control<QLineEdit>(1062)->text());

  // The editor while running (from the button; a double-click is refused): SRP for ID 0x10,
  // so the master sends its header alone and the node publishes the answer.
  boxes_->Clear();
  console_->OnNMDblclkIdTable(16);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Please Stop VQ2640, then  Modify ID table"});
  EXPECT_EQ(console_->IdTableEditor(), nullptr);
  Click(1024);
  console_->OnNMClickIdTable(16);
  EditorControl<QComboBox>(1027)->setCurrentIndex(1);
  ClickEditor(1);
  Control<QLineEdit>(1061)->setText("16");
  EXPECT_FALSE(Control(1060)->isEnabled());
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return FindRecord(0x10, 1) != nullptr; }));
  const MessageRecord* answer = FindRecord(0x10, 1);
  EXPECT_EQ(answer->info & 0x1FF, 4);
  EXPECT_EQ(Bytes(answer->data, answer->data + 4), (Bytes{0x10, 0x40, 0x41, 0x7E}));
  const MessageRecord* header = FindRecord(0x10, 0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->info, 1);
  // Both in the monitor: the header as sent, the node's answer as received.
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("IN", "10 40 41 7E "); }));
  EXPECT_TRUE(MonitorShows("OUT", "10 "));

  // A header from a master elsewhere on the bus, handed to the host: answered from row 2 (ID 12), listed as sent.
  node->InjectHeader(emu::Board(), 12);
  ASSERT_TRUE(PumpUntil([&] { return node->SlaveResponses().size() == 1; }));
  EXPECT_EQ(node->SlaveResponses()[0], (Bytes{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}));
  ASSERT_TRUE(PumpUntil([] { return FindRecord(12, 0) != nullptr; }));
  EXPECT_EQ(FindRecord(12, 0)->info, 0x8009);
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("OUT", "0C 20 21 22 23 24 25 26 27 "); }));

  // A SET button writes its buffer in the worker's next pass.
  Control<QLineEdit>(1011)->setText("55 66");
  Click(1211);
  ASSERT_TRUE(PumpUntil([] { return emu::Board().Block(0x30) == Bytes{0x55, 0x66, 0, 0, 0, 0, 0, 0}; }));

  // Enhanced checksum for ID 0x30 while running: it reaches the chip at the next Start only.
  console_->OnNMClickIdTable(48);
  EditorControl<QComboBox>(1029)->setCurrentIndex(1);
  ClickEditor(1);
  Control<QLineEdit>(1061)->setText("48");
  Control<QPlainTextEdit>(1060)->setPlainText("00 01 02 03 04 05 06 07");
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "F2");
  EXPECT_EQ(emu::LinSlavePeer::TableEntry(emu::Board(), 0x30), 0xB0);
  Click(1003);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);

  emu::Board().ClearLog();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  node = Node();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(emu::LinSlavePeer::TableEntry(emu::Board(), 0x30), 0xB8);
  EXPECT_EQ(emu::LinSlavePeer::TableEntry(emu::Board(), 0x10), 0xD0);
  EXPECT_EQ(emu::Board().Block(0x30), (Bytes{0x55, 0x66, 0, 0, 0, 0, 0, 0}));
  // The node follows the chip's new table: the master's frame for 0x30 went on the bus with the
  // enhanced checksum the console shows, and (SRP 0) nothing answered it.
  Click(1015);
  ASSERT_TRUE(PumpUntil([&] { return node->Consumed().size() == 1; }));
  EXPECT_EQ(node->Consumed()[0].checksum, 0xF2);
  EXPECT_TRUE(node->Answered().empty());
  EXPECT_TRUE(PumpUntil([this] { return MonitorShows("OUT", "30 00 01 02 03 04 05 06 07 "); }));
  Click(1003);
  EXPECT_TRUE(Control(1014)->isEnabled());
}

TEST_F(DialogLinTest, ChecksumErrorFromTheNodeIsShownAsReceived) {
  ConnectBoard(0);
  console_ = Open();
  console_->Logic().image.idTable[0x3D] |= 0x40;  // header only
  Click(1014);
  auto node = Node();
  ASSERT_NE(node, nullptr);
  node->ScriptChecksumError();
  Control<QLineEdit>(1061)->setText("61");
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return FindRecord(0x3D, 1) != nullptr; }));
  const MessageRecord* answer = FindRecord(0x3D, 1);
  EXPECT_TRUE(KLineFrameHeader{answer->info}.ChecksumStatus());
  EXPECT_EQ(answer->info & 0x1FF, 10);
  Click(1003);
}

}  // namespace
}  // namespace vq::test
