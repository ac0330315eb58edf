// The simulator console's logic: the bus choice with its summary and chip mode, the list rows,
// Delete, the file commands with the modified flag, and Start's refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/usb_link.h"
#include "platform/message_box.h"
#include "simulator/obd_simu.h"
#include "simulator/sim_file.h"
#include "simulator/sim_responses.h"

namespace vq::test {
namespace {

using namespace obd_simu_ids;

// Starts from the defaults a new list item gets, then sets a two-byte request of service sid and
// PID pid.
EcuSimItem Item(uint8_t sid, uint8_t pid) {
  EcuSimItem item{};
  SetNewItemValues(item);
  item.request[0] = sid;
  item.request[1] = pid;
  item.requestLength = 2;
  return item;
}

class ObdSimuLogicTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary directory. The parameters are zeroed before the default file
  // loads, so nothing left by an earlier test leaks into the bus settings, and update_ keeps the
  // control state that the load produced.
  void SetUp() override {
    char pattern[] = "/tmp/obd_simu_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::memset(&g_EcuSimParams, 0, sizeof g_EcuSimParams);
    logic_.LoadDefaultFile(VQ_OBD2_DEFAULT_FILE);
    update_ = logic_.UpdateControls();
  }
  void TearDown() override {
    // Removes the directory and empties the item table, since the table is global and would carry
    // into the next test.
    std::system(("rm -rf " + dir_).c_str());
    g_EcuSimItemCount = 0;
  }

  std::string dir_;
  FakeConsoleTimers timers_;
  // Declared after timers_, so the timers already exist when logic_ is built from them.
  ObdSimuLogic logic_{timers_};
  UiUpdate update_;
};

TEST_F(ObdSimuLogicTest, TheDefaultFileOpensOnBus0WithItsSummary) {
  EXPECT_EQ(update_.Selection(kBus), 0);
  EXPECT_EQ(update_.Checked(kNegativeRespond), true);
  EXPECT_EQ(update_.Text(kStatus), "Stop");
  EXPECT_EQ(update_.Text(kSummary),
            "ECU as ISO9141-2   Baudrate: 10400   5Baudrate InitAddress: 0x33\n"
            "Req.Header: 68 6A F1    Ack.Header: 48 6B 10");
  // Bus 0 sets only bit 0 of the bus mask.
  EXPECT_EQ(g_EcuSimBusMask.load(), 1u);
  EXPECT_GT(g_EcuSimItemCount.load(), 0);
  EXPECT_FALSE(logic_.Modified());
}

TEST_F(ObdSimuLogicTest, EveryBusHasItsSummary) {
  const char* expected[] = {
      nullptr,
      "ECU as ISO14230 SlowInit   Baudrate: 10400   5Baudrate InitAddress: 0x33\nReq.Func_Address: 0x33 "
      "Req.Phys_Address: 0x10   Key Word: EF 8F  Target Addr: F1",
      "ECU as ISO14230 Fastinit   Baudrate: 10400   LowPuls Time: 25 ms\nReq.Func_Address: 0x33     "
      "Req.Phys_Address: 0x10      Target Address: 0xF1",
      "FunctionReqHeader:  68 6A F1     Function Repond Header: 48 6B 10\n PhysicalReqHeader:  6C 10 F1      "
      "Physical Repond Header: 6C F1 10      < J1850 VPW 10.4KBPS >",
      "FunctionReqHeader:  61 6A F1     Function Repond Header: 41 6B 10\n PhysicalReqHeader:  64 10 F1      "
      "Physical Repond Header: 64 F1 10      < J1850 PWM 41.6KBPS >",
      "ECU as CAN 11bits   Baudrate: 500kpbs   \n Function Req ID: 0x7DF    Physical Req.ID: 0x7E0    "
      "Ack.Respobd ID: 0x7E8",
      "ECU as CAN 29bits   Baudrate: 500kpbs   \n Function Req ID: 0x18DB33F1    Physical Req ID: 0x18DA10F1    "
      "Ack.Respobd ID: 0x18DAF110",
  };
  // Index 0 is never read, because the loop starts at bus 1; each choice must set exactly its own
  // bit in the mask.
  for (int bus = 1; bus < kEcuSimBusCount; ++bus) {
    EXPECT_EQ(logic_.OnCbnSelchangeBus(bus).Text(kSummary), expected[bus]) << bus;
    EXPECT_EQ(g_EcuSimBusMask.load(), 1u << bus);
  }
  // After the loop ends on the last CAN bus, the standard-ID flag is 0; it becomes 1 only when CAN
  // 11-bit is chosen.
  EXPECT_EQ(g_EcuSimParams.canStandardIds, 0);
  logic_.OnCbnSelchangeBus(kBusCan11);
  EXPECT_EQ(g_EcuSimParams.canStandardIds, 1);
}

TEST_F(ObdSimuLogicTest, ABus4FileReopensOnPwm) {
  logic_.OnCbnSelchangeBus(kBusJ1850Pwm);
  EXPECT_EQ(g_EcuSimParams.j1850Pwm, 1);
  logic_.SetModified(true);
  // The save adds the .sim extension, which is why the load below opens pwm.sim.
  ASSERT_TRUE(logic_.SaveToFile(dir_ + "/pwm"));
  EXPECT_FALSE(logic_.Modified());
  logic_.OnCbnSelchangeBus(kBusJ1850Vpw);
  EXPECT_EQ(g_EcuSimParams.j1850Pwm, 0);
  UiUpdate update;
  ASSERT_TRUE(logic_.LoadFromFile(dir_ + "/pwm.sim", &update));
  EXPECT_EQ(update.Selection(kBus), kBusJ1850Pwm);
  EXPECT_EQ(g_EcuSimParams.j1850Pwm, 1);
}

TEST_F(ObdSimuLogicTest, OnlyASaveThatWroteItsFileClearsModified) {
  logic_.SetModified(true);
  ScopedMessageBoxRecorder boxes;
  // The directory does not exist, so the save fails, shows its error box and leaves the modified
  // flag set.
  EXPECT_FALSE(logic_.SaveToFile(dir_ + "/missing/x.sim"));
  EXPECT_TRUE(logic_.Modified());
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Save file error!"});

  // A refused load changes nothing, neither the bus nor the table.
  const int32_t count = g_EcuSimItemCount.load();
  UiUpdate update;
  EXPECT_FALSE(logic_.LoadFromFile(dir_ + "/missing.sim", &update));
  EXPECT_TRUE(update.Empty());
  EXPECT_EQ(logic_.Bus(), 0);
  EXPECT_EQ(g_EcuSimItemCount.load(), count);
  EXPECT_TRUE(logic_.Modified());
}

TEST_F(ObdSimuLogicTest, DeleteLeavesTheOtherItemsSorted) {
  g_EcuSimItemCount = 0;
  for (uint8_t pid = 0; pid < 5; ++pid) g_EcuSimItems[pid] = Item(0x01, pid);
  g_EcuSimItemCount = 5;
  // The indices come unordered, 3 before 1; the rows left must still run 00, 02, 04 in the PID
  // column.
  logic_.DeleteItems({3, 1});
  const auto rows = logic_.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][2], "00");
  EXPECT_EQ(rows[1][2], "02");
  EXPECT_EQ(rows[2][2], "04");
  EXPECT_TRUE(logic_.Modified());
}

TEST_F(ObdSimuLogicTest, ListRowsShowEveryColumn) {
  EcuSimItem item = Item(0x09, 0x02);
  item.request[2] = 0xAB;
  item.request[3] = 0xCD;
  item.requestLength = 4;
  item.protocolBits = 0x41;
  item.ack[0] = 0x49;
  item.ackLength = 1;
  item.message1[0] = 0x01;
  item.message1Length = 1;
  item.messageCount = 1;
  item.enable = 0;
  SetItemNote(item, "VIN");
  // The protocol bits 0x41 show in binary as 1000001, and a disabled item shows N.
  const std::array<std::string, 12> expected = {"N", "09", "02", "ABCD", "1000001", "49 ", "1", "1", "01 ",
                                                "0", "-",  "VIN"};
  EXPECT_EQ(EcuSimItemRow(item), expected);
  // With only the service byte in the request, the PID column and the extra-bytes column both show
  // "-".
  item.requestLength = 1;
  EXPECT_EQ(EcuSimItemRow(item)[2], "-");
  EXPECT_EQ(EcuSimItemRow(item)[3], "-");
}

TEST_F(ObdSimuLogicTest, ControlsChooseTheBusAndTheNegativeResponse) {
  EXPECT_EQ(logic_.OnSelectionChanged(kBus, kBusCan29).Selection(kBus), kBusCan29);
  EXPECT_EQ(g_EcuSimBusMask.load(), 1u << kBusCan29);
  logic_.OnClicked(kNegativeRespond, false);
  EXPECT_EQ(g_EcuSimNegativeRespond.load(), 0);
  logic_.OnClicked(kNegativeRespond, true);
  EXPECT_EQ(g_EcuSimNegativeRespond.load(), 1);
}

TEST_F(ObdSimuLogicTest, LoadAndExitAskOnlyAfterAChange) {
  ScopedMessageBoxRecorder boxes;
  // Cancel is the answer to every question, but no box may appear while nothing is modified.
  boxes->SetAnswer(kIdCancel);
  EXPECT_TRUE(logic_.ConfirmLoad());
  EXPECT_TRUE(logic_.ConfirmExit());
  EXPECT_TRUE(boxes->Calls().empty());
  logic_.SetModified(true);
  EXPECT_FALSE(logic_.ConfirmLoad());
  EXPECT_FALSE(logic_.ConfirmExit());
  EXPECT_TRUE(logic_.Modified());
  // OK on the exit question allows the exit and clears the flag; the three boxes were the load
  // question, then the exit question twice.
  boxes->SetAnswer(kIdOk);
  EXPECT_TRUE(logic_.ConfirmExit());
  EXPECT_FALSE(logic_.Modified());
  ASSERT_EQ(boxes->Calls().size(), 3u);
  EXPECT_EQ(boxes->Calls()[0].text, obd_simu_texts::kLoadQuestion);
  EXPECT_EQ(boxes->Calls()[1].text, obd_simu_texts::kExitQuestion);
  EXPECT_EQ(boxes->Calls()[1].caption, "Information");
}

TEST_F(ObdSimuLogicTest, StartNeedsABus) {
  // With bus -1, CanStart is false and DownloadRegisters writes nothing; choosing a real bus makes
  // Start possible again.
  logic_.OnCbnSelchangeBus(-1);  // a bus no file may leave: nothing starts
  EXPECT_FALSE(logic_.CanStart());
  EXPECT_FALSE(logic_.DownloadRegisters());
  logic_.OnCbnSelchangeBus(kBusIso14230Fast);
  EXPECT_TRUE(logic_.CanStart());
}

}  // namespace
}  // namespace vq::test
