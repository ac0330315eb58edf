// The simulator's windows on the emulated board: the console opened from "OBD Simu" with the
// default items, its controls by number, Start/STOP against the emulated OBD tester, a worker that
// ends by itself, the file commands, and the three modal editors worked through their controls.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <cstring>
#include <memory>

#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "simulator/qt/dialog_obd_simu.h"
#include "simulator/qt/sim_editors.h"
#include "simulator/sim_file.h"
#include "simulator/sim_responses.h"
#include "tests/support/accessibility.h"
#include "tests/support/app_fixture.h"
#include "usb/emulated/can_obd_tester.h"
#include "usb/emulated/obd_tester_peer.h"

namespace vq::test {
namespace {

// Returns everything up to and including the last '/'; with no slash, rfind gives npos, npos + 1
// wraps to 0, and the result is the empty string.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Stands in for the file dialogs: each save or open request takes the next scripted answer in
// order, so a test sets answers just before the click that will ask.
class ScriptedSimChooser : public SimFileChooser {
 public:
  bool ChooseSaveFile(std::string& path) override { return Take(path); }
  bool ChooseOpenFile(std::string& path) override { return Take(path); }
  // Consumed front to back, one per request; an empty list also answers as a cancel.
  std::vector<std::string> answers;  // "" cancels

 private:
  // Pops the front answer into path. Returns false when no answer is left (path untouched) or when
  // the answer is "" (path set to ""), so both read as a cancelled dialog.
  bool Take(std::string& path) {
    if (answers.empty()) return false;
    path = answers.front();
    answers.erase(answers.begin());
    return !path.empty();
  }
};

class SimDialogsTest : public AppQtTest {
 protected:
  // The default folder and the chooser are installed before the frame exists, and the item count
  // is zeroed, so the console built on Open starts from the default file rather than from items an
  // earlier test left behind.
  void SetUp() override {
    AppQtTest::SetUp();
    SetDefaultSimFileFolder(FolderOf(VQ_OBD2_DEFAULT_FILE));
    SetSimFileChooser(&simChooser_);
    g_EcuSimItemCount = 0;
    frame_ = std::make_unique<CMainFrame>();
    RegisterSimulatorConsoles(*frame_->MainDialog());
    frame_->show();
  }
  // Undoes SetUp in reverse: any run still going is stopped before the frame and its console are
  // destroyed, then the modal runner, chooser and folder hooks are cleared so no later test sees
  // this test's lambdas or paths.
  void TearDown() override {
    StopWorker(UiEventPump());
    SetModalRunner(nullptr);
    frame_.reset();
    SetSimFileChooser(nullptr);
    SetDefaultSimFileFolder("");
    g_EcuSimItemCount = 0;
    AppQtTest::TearDown();
  }

  // Clicks the main dialog's button 1015 and fetches the console registered under the same number;
  // qobject_cast yields nullptr if that console is not a CDialogObdSimu, which every test asserts
  // against.
  CDialogObdSimu* Open() {
    frame_->MainDialog()->Button(1015)->click();
    dialog_ = qobject_cast<CDialogObdSimu*>(frame_->MainDialog()->Console(1015));
    return dialog_;
  }
  template <typename W = QWidget>
  W* Control(int id) const {
    return dialog_->findChild<W*>(QString::number(id));
  }
  QPushButton* Start() const { return Control<QPushButton>(obd_simu_ids::kStart); }

  std::unique_ptr<CMainFrame> frame_;
  CDialogObdSimu* dialog_ = nullptr;
  ScriptedSimChooser simChooser_;
};

TEST_F(SimDialogsTest, OpensWithTheDefaultItemsOnBus0) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(dialog_->windowTitle(), "ECU Simulator --  No device Connected");
  auto* list = Control<QTableWidget>(obd_simu_ids::kItemList);
  ASSERT_NE(list, nullptr);
  // The list holds one row per loaded item, so the row count must follow the global count the
  // default file set.
  EXPECT_EQ(list->rowCount(), g_EcuSimItemCount.load());
  // Column 2 shows the second request byte (compare the "1F" search below), so the third default
  // row is the 01 0C item.
  EXPECT_EQ(list->item(2, 2)->text(), "0C");
  EXPECT_EQ(Control<QComboBox>(obd_simu_ids::kBus)->currentIndex(), 0);
  // Seven bus choices, indexes 0 to 6; the file codec refuses bus index 7 for the same reason.
  EXPECT_EQ(Control<QComboBox>(obd_simu_ids::kBus)->count(), 7);
  EXPECT_TRUE(Control<QLabel>(obd_simu_ids::kSummary)->text().startsWith("ECU as ISO9141-2"));
  EXPECT_TRUE(Control<QCheckBox>(obd_simu_ids::kNegativeRespond)->isChecked());
  // Each of these numbered controls must exist and carry a non-empty name for assistive
  // technology.
  for (int id : {1200, 2, 1201, 1203, 1276, 1274, 1275, 1013, 1014, 5, 6, 1016}) {
    QWidget* control = Control(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_FALSE(AnnouncedName(control).empty()) << id;
  }
  EXPECT_LE(dialog_->sizeHint().height(), 720);
  // At the size the window opens with, the list shows every column without scrolling sideways.
  QCoreApplication::processEvents();
  EXPECT_LE(dialog_->width(), 1366);
  EXPECT_LE(dialog_->height(), 720);
  // A maximum of 0 means the table's columns fit and there is nothing to scroll sideways.
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(SimDialogsTest, StartAnswersTheTesterAndStopEndsTheRun) {
  ConnectBoard();
  ASSERT_NE(Open(), nullptr);
  auto tester = std::make_shared<emu::ObdTesterPeer>();
  emu::Board().SetPeer(tester);
  Start()->click();
  // While running, the toggle reads STOP, the run flag is 1, and the bus and ECU settings are
  // locked so they cannot change under the worker.
  EXPECT_EQ(Start()->text(), "STOP");
  EXPECT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_FALSE(Control(obd_simu_ids::kConfigEcu)->isEnabled());
  EXPECT_FALSE(Control(obd_simu_ids::kBus)->isEnabled());
  // Waits up to 10000 for the emulated tester to finish its script; the four exchanges are its
  // requests each answered once.
  ASSERT_TRUE(PumpUntil([&] { return tester->Done(); }, 10000));
  EXPECT_EQ(tester->Exchanges().size(), 4u);
  ASSERT_TRUE(PumpUntil([&] { return Control<QLabel>(obd_simu_ids::kStatus)->text() == "Waiting Requst..."; }));

  // The same button now stops: it clears the run flag at once, while the status label reaches
  // "Stop" only after further event pumping.
  Start()->click();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(Start()->text(), "START");
  EXPECT_TRUE(Control(obd_simu_ids::kConfigEcu)->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return Control<QLabel>(obd_simu_ids::kStatus)->text() == "Stop"; }));
}

// Through assistive technology alone: the toggle is announced by its caption ("STOP" while
// running), the status line and the summary by what they show, and the negative-respond box and the
// editor's protocol boxes ticked that way change the settings.
TEST_F(SimDialogsTest, AssistiveTechnologyReadsWhatTheWindowShowsAndItsTogglesCount) {
  ConnectBoard();
  ASSERT_NE(Open(), nullptr);
  auto tester = std::make_shared<emu::ObdTesterPeer>();
  emu::Board().SetPeer(tester);
  auto* status = Control<QLabel>(obd_simu_ids::kStatus);
  auto* summary = Control<QLabel>(obd_simu_ids::kSummary);
  EXPECT_EQ(AnnouncedName(status), "Stop");
  EXPECT_EQ(status->accessibleDescription(), "Status");
  EXPECT_EQ(AnnouncedName(summary), summary->text().toStdString());
  EXPECT_EQ(AnnouncedName(summary).rfind("ECU as ISO9141-2   Baudrate: 10400", 0), 0u);
  EXPECT_EQ(summary->accessibleDescription(), "Summary");

  auto* negative = Control<QCheckBox>(obd_simu_ids::kNegativeRespond);
  // The box starts ticked (flag 1), so the first accessible toggle clears the flag and the second
  // sets it again, proving each toggle reaches the settings.
  ASSERT_TRUE(ToggleByAccessibility(negative));
  EXPECT_EQ(g_EcuSimNegativeRespond.load(), 0);
  ASSERT_TRUE(ToggleByAccessibility(negative));
  EXPECT_EQ(g_EcuSimNegativeRespond.load(), 1);

  EXPECT_EQ(AnnouncedName(Start()), "Start");
  ASSERT_TRUE(DoAccessibleAction(Start(), QAccessibleActionInterface::pressAction()));
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 1; }));
  EXPECT_EQ(AnnouncedName(Start()), "STOP");
  ASSERT_TRUE(PumpUntil([&] { return tester->Done(); }, 10000));
  ASSERT_TRUE(PumpUntil([&] { return AnnouncedName(status) == "Waiting Requst..."; }));
  ASSERT_TRUE(DoAccessibleAction(Start(), QAccessibleActionInterface::pressAction()));
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  EXPECT_EQ(AnnouncedName(Start()), "START");

  int protocolBits = -1;
  // Runs the editor in place of its modal loop: initialises it, toggles boxes 1282 and 1290
  // through accessibility, records the resulting bits and rejects, so nothing is added.
  SetModalRunner([&](QDialog& dialog) {
    auto* editor = qobject_cast<CDialogEitRepondFrame*>(&dialog);
    editor->OnInitDialog();
    EXPECT_EQ(editor->Logic().m_Item.protocolBits, 127);
    for (int id : {1282, 1290}) EXPECT_TRUE(ToggleByAccessibility(editor->findChild<QCheckBox*>(QString::number(id))));
    protocolBits = editor->Logic().m_Item.protocolBits;
    return static_cast<int>(QDialog::Rejected);
  });
  Control<QPushButton>(obd_simu_ids::kAddReponds)->click();
  // 127 is all seven bits; clearing 0x01 and 0x40 leaves 62.
  EXPECT_EQ(protocolBits, 127 & ~0x01 & ~0x40);  // ISO9141-2 and ISO15765_29Bits off
}

TEST_F(SimDialogsTest, StartOnCanAnswersTheCanTester) {
  ConnectBoard();
  ASSERT_NE(Open(), nullptr);
  // Choosing the 11-bit CAN bus before Start means the run uses the CAN responder; the tester bus
  // is scripted with two requests, 01 0D and 09 02.
  Control<QComboBox>(obd_simu_ids::kBus)->setCurrentIndex(kBusCan11);
  auto bus = emu::MakeCanTesterBus(false, {{0x01, 0x0D}, {0x09, 0x02}});
  emu::Board().SetPeer(bus.engine);
  Start()->click();
  ASSERT_EQ(Start()->text(), "STOP");
  // Checks only the most recent packet sent starting with 0xB1, which Start must produce for this
  // bus.
  EXPECT_EQ(PacketsOf(0xB1).back(), (std::vector<uint8_t>{0xB1, 0x00, 0x01, 0x00}));
  ASSERT_TRUE(PumpUntil([&] { return bus.tester->Done(); }, 10000));
  const auto exchanges = bus.tester->Exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  EXPECT_EQ(exchanges[0].message, (std::vector<uint8_t>{0x41, 0x0D, 0x32}));
  // The VIN answer is one 20-byte message, matching the default CAN item whose ACK and Message 1
  // lengths sum to 20.
  EXPECT_EQ(exchanges[1].message.size(), 20u);
  ASSERT_TRUE(PumpUntil([&] { return Control<QLabel>(obd_simu_ids::kStatus)->text() == "Waiting Request..."; }));
  Start()->click();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
}

TEST_F(SimDialogsTest, StopAfterTheWorkerEndedByItselfDoesNotRestartIt) {
  ConnectBoard();
  ASSERT_NE(Open(), nullptr);
  Start()->click();
  ASSERT_EQ(Start()->text(), "STOP");
  // Ends the worker from the board side, not from the button, so the run flag drops while the
  // toggle may still read STOP.
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"WM5810  K Protection, Stop!"});
  // The number of 0xB1 packets before the second click; an unchanged count below proves that click
  // did not start a new run.
  const size_t starts = PacketsOf(0xB1).size();
  Start()->click();  // meant as STOP
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB1).size(), starts);
  EXPECT_EQ(Start()->text(), "START");
  EXPECT_TRUE(Control(obd_simu_ids::kLoadFromFile)->isEnabled());
}

TEST_F(SimDialogsTest, StartWithoutADeviceOrABusLeavesTheRunFlagClear) {
  ASSERT_NE(Open(), nullptr);
  // With no device the click only shows a box; the caption is checked on the recorded call.
  Start()->click();  // no device
  EXPECT_EQ(boxes_->Calls().back().caption, "Device not Connect");
  ConnectBoard();
  // Applies the logic's answer for bus -1, leaving no bus selected; Start must then refuse without
  // sending any 0xB1 packet.
  dialog_->Apply(dialog_->Logic().OnCbnSelchangeBus(-1));  // what a file could leave: no bus
  Start()->click();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(Start()->text(), "START");
  EXPECT_TRUE(PacketsOf(0xB1).empty());
}

TEST_F(SimDialogsTest, SaveLoadAndTheModifiedFlag) {
  ASSERT_NE(Open(), nullptr);
  char pattern[] = "/tmp/sim_dialogs_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  dialog_->Logic().SetModified(true);
  // A cancelled save must leave the modified flag set.
  simChooser_.answers = {""};  // cancelled
  Control<QPushButton>(obd_simu_ids::kSaveToFile)->click();
  EXPECT_TRUE(dialog_->Logic().Modified());
  Control<QComboBox>(obd_simu_ids::kBus)->setCurrentIndex(kBusJ1850Pwm);
  // Saved without an extension; the load below names "pwm.sim", so the save appended ".sim".
  simChooser_.answers = {dir + "/pwm"};
  Control<QPushButton>(obd_simu_ids::kSaveToFile)->click();
  EXPECT_FALSE(dialog_->Logic().Modified());

  Control<QComboBox>(obd_simu_ids::kBus)->setCurrentIndex(kBusIso9141);
  dialog_->Logic().SetModified(true);
  // The load question is answered OK because the settings are marked modified; after loading, the
  // bus combo and the J1850 PWM parameter come from the file and the flag is cleared.
  boxes_->SetAnswer(kIdOk);
  simChooser_.answers = {dir + "/pwm.sim"};
  Control<QPushButton>(obd_simu_ids::kLoadFromFile)->click();
  EXPECT_EQ(boxes_->Texts().back(), obd_simu_texts::kLoadQuestion);
  EXPECT_EQ(Control<QComboBox>(obd_simu_ids::kBus)->currentText(), "J1850PWM - 41.6kbps");
  EXPECT_EQ(g_EcuSimParams.j1850Pwm, 1);
  EXPECT_FALSE(dialog_->Logic().Modified());
  // Removes the temporary folder and the saved file.
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(SimDialogsTest, AddThroughTheEditorAndDeleteTheSelection) {
  ASSERT_NE(Open(), nullptr);
  const int count = g_EcuSimItemCount.load();
  // Fills a new item in the editor: Modify (button 1) is off because nothing is being edited,
  // request 01 1F gives a request length of 2, and button 3 adds it, closing the dialog with its
  // own result.
  SetModalRunner([](QDialog& dialog) {
    auto* editor = qobject_cast<CDialogEitRepondFrame*>(&dialog);
    editor->OnInitDialog();
    EXPECT_FALSE(editor->findChild<QPushButton*>("1")->isEnabled());  // Modify: a new item
    editor->findChild<QLineEdit*>("1011")->setText("01 1F");
    editor->findChild<QLineEdit*>("1014")->setText("41 1F");
    editor->findChild<QPlainTextEdit*>("1012")->setPlainText("00 8C");
    EXPECT_EQ(editor->findChild<QLabel*>("1281")->text(), "Request All Data Length: 2");
    editor->findChild<QPushButton*>("3")->click();  // Add New Item
    return dialog.result();
  });
  Control<QPushButton>(obd_simu_ids::kAddReponds)->click();
  auto* list = Control<QTableWidget>(obd_simu_ids::kItemList);
  ASSERT_EQ(list->rowCount(), count + 1);
  EXPECT_TRUE(dialog_->Logic().Modified());
  int added = -1;
  // Searches for the row rather than assuming the last one, since rows are not taken to follow
  // insertion order.
  for (int r = 0; r < list->rowCount(); ++r) {
    if (list->item(r, 2)->text() == "1F") added = r;
  }
  ASSERT_GE(added, 0);
  // Column 8 shows Message 1 as spaced hex bytes, each followed by a space.
  EXPECT_EQ(list->item(added, 8)->text(), "00 8C ");

  // Cancel answers the boxes below: with no selection the delete only warns, and with one row
  // selected the confirmation is refused and the row stays.
  boxes_->SetAnswer(kIdCancel);
  Control<QPushButton>(obd_simu_ids::kDeleteItem)->click();
  EXPECT_EQ(boxes_->Texts().back(), "Please Select Items !");
  list->selectRow(added);
  Control<QPushButton>(obd_simu_ids::kDeleteItem)->click();
  EXPECT_EQ(boxes_->Texts().back(), "Are you sure to Delete 1 Items?");
  EXPECT_EQ(list->rowCount(), count + 1);
  boxes_->SetAnswer(kIdOk);
  Control<QPushButton>(obd_simu_ids::kDeleteItem)->click();
  EXPECT_EQ(list->rowCount(), count);
}

TEST_F(SimDialogsTest, ExitAndCloseAskWhenModifiedAndRefuseWhileRunning) {
  ConnectBoard();
  ASSERT_NE(Open(), nullptr);
  // Modified and answered Cancel: both Exit and close() ask the same question and keep the window
  // open.
  dialog_->Logic().SetModified(true);
  boxes_->SetAnswer(kIdCancel);
  Control<QPushButton>(obd_simu_ids::kExit)->click();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(boxes_->Texts().back(), obd_simu_texts::kExitQuestion);
  EXPECT_FALSE(dialog_->close());
  EXPECT_TRUE(dialog_->isVisible());

  // From here boxes answer OK, so after stopping the run the close asks and proceeds; while
  // running, close is refused with its own caption.
  boxes_->SetAnswer(kIdOk);
  Start()->click();
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_FALSE(dialog_->close());
  EXPECT_EQ(boxes_->Calls().back().caption, "Please Stop , then Exit");
  Start()->click();
  EXPECT_TRUE(dialog_->close());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->Logic().Modified());
  // Closing the console enables the main dialog's button that opens it again.
  EXPECT_TRUE(frame_->MainDialog()->Button(1015)->isEnabled());
}

TEST_F(SimDialogsTest, AddAt1000ItemsSaysSoWithoutOpeningTheEditor) {
  ASSERT_NE(Open(), nullptr);
  // Marks the table full; the Add button must show the full-table text and never reach the modal
  // runner.
  g_EcuSimItemCount = kEcuSimMaxItems;
  bool opened = false;
  SetModalRunner([&](QDialog&) {
    opened = true;
    return int(QDialog::Rejected);
  });
  Control<QPushButton>(obd_simu_ids::kAddReponds)->click();
  EXPECT_FALSE(opened);
  EXPECT_EQ(boxes_->Texts().back(), kTableFullText);
}

TEST_F(SimDialogsTest, ConfigEcuDefaultsThenCancelChangesNothing) {
  ASSERT_NE(Open(), nullptr);
  // A non-default value, so the editor showing 1234 proves it reads the globals and the default
  // button visibly changes the field to 5000.
  g_EcuSimParams.testerPresentMs = 1234;
  const EcuSimParams before = g_EcuSimParams;
  SetModalRunner([](QDialog& dialog) {
    auto* editor = qobject_cast<CDialogSetEcuPara*>(&dialog);
    editor->UpdateControls();
    EXPECT_EQ(editor->findChild<QLineEdit*>("1038")->text(), "1234");
    editor->findChild<QPushButton*>("1278")->click();  // OBD2 Default
    EXPECT_EQ(editor->findChild<QLineEdit*>("1038")->text(), "5000");
    editor->findChild<QComboBox*>("1029")->setCurrentIndex(1);
    // Combo index 1 changes the editor's own copy only: klineBrg becomes 259 there.
    EXPECT_EQ(editor->Logic().m_Params.klineBrg, 259);
    // Cancel after changes asks whether to exit; the OK answer closes without writing, so the
    // globals compare equal byte for byte and the flag stays clear.
    editor->findChild<QPushButton*>("2")->click();  // Cancel, answered OK
    return dialog.result();
  });
  boxes_->SetAnswer(kIdOk);
  Control<QPushButton>(obd_simu_ids::kConfigEcu)->click();
  EXPECT_EQ(boxes_->Texts().back(), "Do you want to Exit?");
  EXPECT_EQ(std::memcmp(&g_EcuSimParams, &before, sizeof before), 0);
  EXPECT_FALSE(dialog_->Logic().Modified());

  SetModalRunner([](QDialog& dialog) {
    auto* editor = qobject_cast<CDialogSetEcuPara*>(&dialog);
    editor->UpdateControls();
    // The spaced hex header "68 6A F0" is parsed into 0x686AF0, shown in the summary, and marks
    // the settings modified.
    editor->findChild<QLineEdit*>("1043")->setText("68 6A F0");
    editor->findChild<QPushButton*>("1")->click();  // OK
    return dialog.result();
  });
  Control<QPushButton>(obd_simu_ids::kConfigEcu)->click();
  EXPECT_EQ(g_EcuSimParams.iso9141RequestHeader, 0x686AF0u);
  EXPECT_TRUE(Control<QLabel>(obd_simu_ids::kSummary)->text().contains("68 6A F0"));
  EXPECT_TRUE(dialog_->Logic().Modified());
}

// The J1850 node summaries as the window shows them: a one-digit and a zero address read as two hex
// digits, after a typed request header and when the controls are filled.
TEST_F(SimDialogsTest, ParameterEditorSummariesShowTwoHexDigits) {
  struct Case {
    const char* header;
    const char* address;
  };
  // The functional address is the middle header byte, shown with two hex digits even when it is 05
  // or 00.
  for (const Case& c : {Case{"68 05 F1", "05"}, Case{"61 00 F1", "00"}}) {
    SCOPED_TRACE(c.header);
    CDialogSetEcuPara params;
    LoadObd2DefaultParams(params.Logic().m_Params);
    params.UpdateControls();
    auto* vpw = params.findChild<QLabel*>("1279");
    auto* pwm = params.findChild<QLabel*>("1280");
    const QString functional = QStringLiteral("ECU Respond for Functional Addr: 0x%1 and Physical Addr 0x10").arg(c.address);
    params.findChild<QLineEdit*>("1021")->setText(c.header);  // VPW functional request header
    EXPECT_EQ(vpw->text(), "VPW: " + functional);
    params.findChild<QLineEdit*>("1025")->setText(c.header);  // PWM functional request header
    EXPECT_EQ(pwm->text(), "PWM: " + functional);
    // Refilling the controls from the parameters must give the same address text as typing the
    // header did.
    params.UpdateControls();
    EXPECT_EQ(vpw->text(), "VPW:" + functional);
    EXPECT_EQ(pwm->text(), "PWM: " + functional);
  }
}

TEST_F(SimDialogsTest, EditorsFitTheScreenAndNameTheirControls) {
  CDialogEitRepondFrame item;
  CDialogAddAckFromList list;
  CDialogSetEcuPara params;
  for (QDialog* dialog : std::initializer_list<QDialog*>{&item, &list, &params}) {
    EXPECT_LE(dialog->sizeHint().height(), 720) << dialog->windowTitle().toStdString();
    EXPECT_LE(dialog->sizeHint().width(), 1366) << dialog->windowTitle().toStdString();
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
      bool numbered = false;
      // toInt sets numbered only when the whole object name is a decimal number, so named helpers
      // are skipped; labels are skipped too, since they are announced by their text.
      control->objectName().toInt(&numbered);
      if (numbered && !qobject_cast<QLabel*>(control)) {
        EXPECT_FALSE(AnnouncedName(control).empty()) << control->objectName().toStdString();
      }
    }
  }
  EXPECT_EQ(params.windowTitle(), "Set ECU Simulation Parameter");
  EXPECT_EQ(item.windowTitle(), "Edit Repond Frame Data");
  EXPECT_EQ(list.windowTitle(), "Load Data From ItemList");
}

TEST_F(SimDialogsTest, InputFromTheMonitorFillsAckAndMessage) {
  // SN 1: a received K-line answer 48 6B 10 41 0C 1A F8 and its checksum.
  MessageRecord& record = BeginTraceAppend();
  record.direction = 1;
  record.busType = 1;
  record.info = 8;
  const uint8_t frame[] = {0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8, 0x00};
  std::memcpy(record.data, frame, sizeof frame);
  CommitTraceAppend();

  CDialogEitRepondFrame editor;
  editor.OnInitDialog();
  // The list dialog refuses SN 0 with a box and stays open, then accepts SN 1 and closes.
  SetModalRunner([](QDialog& dialog) {
    auto* list = qobject_cast<CDialogAddAckFromList*>(&dialog);
    list->findChild<QLineEdit*>("1011")->setText("0");
    list->findChild<QPushButton*>("1")->click();  // refused, stays open
    list->findChild<QLineEdit*>("1011")->setText("1");
    list->findChild<QPushButton*>("1")->click();
    return dialog.result();
  });
  editor.findChild<QPushButton*>("5")->click();
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Minimum SN is 1, No.0 SN is not used"});
  // The frame's first three bytes do not reach the editor: ACK takes 41 0C and the message 1A F8.
  EXPECT_EQ(editor.findChild<QLineEdit*>("1014")->text(), "41 0C ");
  EXPECT_EQ(editor.findChild<QPlainTextEdit*>("1012")->toPlainText(), "1A F8 ");
  EXPECT_EQ(editor.Logic().m_Item.messageCount, 1);
}

}  // namespace
}  // namespace vq::test
