// Start-up, the frame's menus, Connect and DisConnenct, and the close refusal.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "app/qt/application.h"
#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "app/qt/select_device.h"
#include "tests/app/qt/app_fixture.h"

namespace vq::test {
namespace {

class MainFrameTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
  }
  void TearDown() override {
    StopWorker(UiEventPump());
    frame_.reset();
    AppQtTest::TearDown();
  }

  // Runs Connect; the device choice is answered by `answer` once it is shown.
  void ConnectWith(const std::function<void(CSelectDeive&)>& answer) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* choice = qobject_cast<CSelectDeive*>(QApplication::activeModalWidget())) {
        answered = true;
        answer(*choice);
      }
    });
    poll.start();
    frame_->Command("32771")->trigger();
    poll.stop();
    choiceShown_ = answered;
  }

  QString Title() const { return frame_->windowTitle(); }

  std::unique_ptr<CMainFrame> frame_;
  bool choiceShown_ = false;
};

TEST_F(MainFrameTest, FrameSizeTitleAndMenus) {
  EXPECT_EQ(Title(), "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(frame_->size(), QSize(1300, 760));

  const std::vector<std::pair<const char*, const char*>> commands = {
      {"32771", "Connect[&C]"}, {"32772", "DisConnenct[Q]"}, {"3", "Save to File"},
      {"32774", "Open File"},   {"4", "Empty Item"}};
  for (const auto& [id, text] : commands) {
    QAction* action = frame_->Command(id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_EQ(action->text(), QString::fromUtf8(text)) << id;
  }
  EXPECT_EQ(frame_->Command("32774")->statusTip(), "Open a Item file");
  QStringList menus;
  for (QAction* menu : frame_->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"Operate", "View(&V)", "Help(&H)"}));
  QStringList operate;
  for (QAction* item : frame_->OperateMenu()->actions()) operate << item->text();
  EXPECT_EQ(operate, (QStringList{"Connect[&C]", "DisConnenct[Q]", "", "Save to File", "Open File",
                                  "", "Empty Item", "Exit(&X)"}));

  // Disconnected: Connect on, DisConnenct off; record commands on while no worker runs.
  EXPECT_TRUE(frame_->Command("32771")->isEnabled());
  EXPECT_FALSE(frame_->Command("32772")->isEnabled());
  g_ProtocolRunning.store(1);
  emit frame_->OperateMenu()->aboutToShow();
  for (const char* id : {"3", "32774", "4"}) EXPECT_FALSE(frame_->Command(id)->isEnabled()) << id;
  g_ProtocolRunning.store(0);
  emit frame_->OperateMenu()->aboutToShow();
  for (const char* id : {"3", "32774", "4"}) EXPECT_TRUE(frame_->Command(id)->isEnabled()) << id;
}

TEST_F(MainFrameTest, ConnectToTheSecondOfTwoBoardsShowsItsIdentity) {
  emu::AttachBoard();
  emu::Board(1).SetIdentity(0x4A, 0x03);
  QStringList entries;
  ConnectWith([&entries](CSelectDeive& choice) {
    for (int i = 0; i < choice.Combo()->count(); ++i) entries << choice.Combo()->itemText(i);
    EXPECT_EQ(choice.windowTitle(), "Please Select Device Number");
    EXPECT_EQ(g_DeviceNumber.load(), 0);
    choice.Combo()->setCurrentIndex(1);
    choice.accept();
  });
  ASSERT_TRUE(choiceShown_);
  EXPECT_EQ(entries, (QStringList{"VQ2640 USB Device 0", "VQ2640 USB Device 1"}));
  EXPECT_EQ(Title(), "RU2640Zede -- Device(1) Connected. VQ2640 ID: 0x4A VER: 0x03");
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  EXPECT_EQ(g_DeviceNumber.load(), 1);
  EXPECT_TRUE(boxes_->Calls().empty());
  // The identity request went to board 1 only: one byte, CMD_GET_ID.
  EXPECT_EQ(emu::Board(1).WrittenPackets(), (std::vector<std::vector<uint8_t>>{{0x00}}));
  EXPECT_EQ(emu::Board(0).WrittenCount(), 0u);
  EXPECT_FALSE(frame_->Command("32771")->isEnabled());
  EXPECT_TRUE(frame_->Command("32772")->isEnabled());

  frame_->Command("32772")->trigger();
  EXPECT_EQ(Title(), "RU2640Zede - None Device");
  EXPECT_EQ(g_DeviceConnected.load(), 0);
  EXPECT_EQ(emu::OpenHandleCount(), 0u);
  EXPECT_TRUE(frame_->Command("32771")->isEnabled());
  EXPECT_FALSE(frame_->Command("32772")->isEnabled());
}

TEST_F(MainFrameTest, CancelledChoiceLeavesTitleAndConnection) {
  ConnectWith([](CSelectDeive& choice) { choice.reject(); });
  ASSERT_TRUE(choiceShown_);
  EXPECT_EQ(Title(), "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(g_DeviceConnected.load(), 0);
  EXPECT_EQ(emu::OpenHandleCount(), 0u);
}

TEST_F(MainFrameTest, ConnectFailures) {
  // No board at all: the message and the no-device title, no choice shown.
  emu::Board(0).Unplug();
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  EXPECT_FALSE(choiceShown_);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Can not Find MCP USB device!"});
  EXPECT_EQ(boxes_->Calls()[0].flags, unsigned{kMbOk});
  EXPECT_EQ(Title(), "RU2640Zede - None Device");
  EXPECT_EQ(g_DeviceConnected.load(), 0);

  // The identity read fails: the message; connected, title unchanged.
  emu::Board(0).Plug();
  boxes_->Clear();
  frame_->setWindowTitle("before");
  emu::Board(0).FailRead(1, emu::FaultKind::kFailAtOnce);
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"fail to Read Device ID."});
  EXPECT_EQ(Title(), "before");
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  EXPECT_TRUE(frame_->Command("32772")->isEnabled());
}

TEST_F(MainFrameTest, CloseAndDisconnectRefusedWhileRunning) {
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  ASSERT_EQ(g_DeviceConnected.load(), 1);
  g_ProtocolRunning.store(1);  // a console runs

  EXPECT_FALSE(frame_->close());
  EXPECT_TRUE(frame_->isVisible());
  frame_->Command("32772")->trigger();
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  const auto calls = boxes_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(calls[0].caption, "Please Stop the Device");
  EXPECT_EQ(calls[0].flags, kMbOk | kMbIconExclamation);
  EXPECT_EQ(calls[1].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(calls[1].caption, "Please Stop");

  g_ProtocolRunning.store(0);
  EXPECT_TRUE(frame_->close());
}

TEST(ApplicationStartTest, WithoutTheUsbLibraryShowsTheMessageAndEnds) {
  EnsureQApplication();
  ScopedMessageBoxRecorder boxes;
  Application application;
  EXPECT_NE(application.Start([] { return 0; }, nullptr), 0);
  EXPECT_EQ(application.Frame(), nullptr);
  const auto calls = boxes->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "mpusbapi.dll file not fond！");
  EXPECT_EQ(calls[0].caption, "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(calls[0].flags, unsigned{kMbOk});
}

TEST(ApplicationStartTest, WithTheLibraryShowsTheFrameWithItsConsoles) {
  EnsureQApplication();
  ScopedMessageBoxRecorder boxes;
  Application application;
  bool registered = false;
  ASSERT_EQ(application.Start(
                [] {
                  BindUsbEntryPoints(emu::EntryPoints());
                  return 1;
                },
                [&registered](CDialogMainA&) { registered = true; }),
            0);
  ASSERT_NE(application.Frame(), nullptr);
  EXPECT_TRUE(application.Frame()->isVisible());
  EXPECT_TRUE(registered);
  EXPECT_TRUE(boxes->Calls().empty());
  // VQ_SCREENSHOT=/path.png: a picture of the frame with a few records, to look at the layout.
  if (const char* path = std::getenv("VQ_SCREENSHOT")) {
    ResetTrace();
    for (int i = 0; i < 60; ++i) {
      MessageRecord& record = BeginTraceAppend();
      record.time = 5000u + 37u * static_cast<uint32_t>(i);
      record.direction = static_cast<uint8_t>(i % 3 != 0);
      record.busType = static_cast<uint8_t>(i % 7 == 6 ? 3 : i % 5 == 4 ? 0 : 1);
      record.info = 0x0005;
      const uint8_t bytes[] = {0xC1, 0x33, 0xF1, 0x81, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00};
      std::copy(std::begin(bytes), std::end(bytes), record.data);
      CommitTraceAppend();
    }
    application.Frame()->MainDialog()->OnTimer();
    application.Frame()->grab().save(QString::fromLocal8Bit(path));
    ResetTrace();
  }
}

}  // namespace
}  // namespace vq::test
