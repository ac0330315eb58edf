// The Qt message box service and event pump: a worker's box is shown on the user-interface thread
// while the worker waits, and Stop's wait keeps that box answerable.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/qt/qt_services.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

// Answers every message box that becomes modal with the button `answer`, and remembers it.
class BoxAnswerer {
 public:
  // Ticks every millisecond from whatever event loop runs on the creating thread. Each tick that
  // finds a visible modal QMessageBox records its title, text, icon and buttons, then clicks
  // `answer` to close it.
  explicit BoxAnswerer(QMessageBox::StandardButton answer) {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Ticks with no modal box, or one not shown yet, do nothing, so a box is recorded only once
      // it is up.
      if (!box || !box->isVisible()) return;
      titles.push_back(box->windowTitle());
      texts.push_back(box->text());
      icons.push_back(box->icon());
      buttons.push_back(box->standardButtons());
      box->button(answer)->click();
    });
    timer_.start();
  }
  // The four vectors grow in step, one entry per box answered. Tests check a size of 1 to show
  // exactly one box appeared.
  std::vector<QString> titles, texts;
  std::vector<QMessageBox::Icon> icons;
  std::vector<QMessageBox::StandardButtons> buttons;

 private:
  // Declared last, so it is destroyed before the vectors its callback writes to.
  QTimer timer_;
};

class QtServicesTest : public ::testing::Test {
 protected:
  // Installs the Qt service for each test and keeps the previous one so TearDown can restore it.
  // The QApplication must exist before any widget is made.
  void SetUp() override {
    EnsureQApplication();
    previous_ = GetMessageBoxService();
    SetMessageBoxService(&service_);
  }
  void TearDown() override { SetMessageBoxService(previous_); }

  QtMessageBoxService service_;
  QtEventPump pump_;
  MessageBoxService* previous_ = nullptr;
};

TEST_F(QtServicesTest, BoxShowsCaptionIconAndButtonsOfTheFlags) {
  struct Case {
    unsigned flags;
    QMessageBox::StandardButton click;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    int result;
  };
  // Each case pairs flags with the button to click and the expected icon, buttons and return ID.
  // For example, kMbYesNo | kMbIconError answered with No expects Critical, Yes | No and kIdNo.
  const Case cases[] = {
      {kMbOk, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, kIdOk},
      {kMbOk | kMbIconExclamation, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok, kIdOk},
      {kMbOkCancel | kMbIconQuestion, QMessageBox::Cancel, QMessageBox::Question,
       QMessageBox::Ok | QMessageBox::Cancel, kIdCancel},
      {kMbYesNo | kMbIconError, QMessageBox::No, QMessageBox::Critical,
       QMessageBox::Yes | QMessageBox::No, kIdNo},
      {kMbYesNo | kMbIconInformation, QMessageBox::Yes, QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No, kIdYes},
  };
  for (const Case& c : cases) {
    // A fresh answerer per case, so its vectors hold only this case's box.
    BoxAnswerer answerer(c.click);
    EXPECT_EQ(ShowMessageBox("the text", "the caption", c.flags), c.result) << c.flags;
    ASSERT_EQ(answerer.titles.size(), 1u);
    EXPECT_EQ(answerer.titles[0], "the caption");
    EXPECT_EQ(answerer.texts[0], "the text");
    EXPECT_EQ(answerer.icons[0], c.icon) << c.flags;
    EXPECT_EQ(answerer.buttons[0], c.buttons) << c.flags;
  }
}

TEST_F(QtServicesTest, WorkerBoxIsShownOnTheUiThreadWhileTheWorkerWaits) {
  BoxAnswerer answerer(QMessageBox::Cancel);
  // -1 marks "not returned yet". No result of ShowMessageBox is expected to equal it.
  std::atomic<int> result{-1};
  std::thread worker([&result] {
    result = ShowMessageBox("from the worker", "Worker", kMbOkCancel | kMbIconExclamation);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result.load() == -1 && std::chrono::steady_clock::now() < deadline) pump_.Pump();
  worker.join();
  EXPECT_EQ(result.load(), kIdCancel);
  ASSERT_EQ(answerer.titles.size(), 1u);
  EXPECT_EQ(answerer.texts[0], "from the worker");
}

// Shows a box, then spins until g_ProtocolRunning is cleared; the test expects StopWorker to clear
// it.
uint32_t BoxThenWaitProc() {
  ShowMessageBox("Device Error! Read 1", std::string(), kMbOk | kMbIconExclamation);
  while (g_ProtocolRunning.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST_F(QtServicesTest, StopWaitsForAWorkerThatShowsABoxWithoutBlocking) {
  BoxAnswerer answerer(QMessageBox::Ok);
  ASSERT_TRUE(StartWorker(&BoxThenWaitProc, false));
  StopWorker(pump_);  // the box is answered while Stop waits
  EXPECT_FALSE(WorkerThreadObject().Started());
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  ASSERT_EQ(answerer.texts.size(), 1u);
  EXPECT_EQ(answerer.texts[0], "Device Error! Read 1");
  EXPECT_EQ(answerer.titles[0], "VQ2640 Developer Kits V1.00");
}

}  // namespace
}  // namespace vq
