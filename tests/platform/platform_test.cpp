#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/worker_thread.h"

namespace vq {
namespace {

struct BoxCase {
  bool appLevel;
  std::string caption;
  unsigned flags;
  std::string shownCaption;
  unsigned shownFlags;
};

TEST(MessageBox, CaptionAndIconRules) {
  const BoxCase cases[] = {
      // A window's box shows exactly what it is given; no caption means the application's name.
      {false, "", kMbOk, "VQ2640 Developer Kits V1.00", kMbOk},
      {false, "Error", kMbOk | kMbIconExclamation, "Error", kMbOk | kMbIconExclamation},
      // The application-level box adds the exclamation icon to a plain OK box only.
      {true, "", kMbOk, "VQ2640 Developer Kits V1.00", kMbOk | kMbIconExclamation},
      {true, "", kMbOk | kMbIconInformation, "VQ2640 Developer Kits V1.00", kMbOk | kMbIconInformation},
      {true, "", kMbYesNo, "VQ2640 Developer Kits V1.00", kMbYesNo},
  };
  for (const auto& c : cases) {
    ScopedMessageBoxRecorder boxes;
    if (c.appLevel) {
      AppMessageBox("text", c.flags);
    } else {
      ShowMessageBox("text", c.caption, c.flags);
    }
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].caption, c.shownCaption);
    EXPECT_EQ(boxes->Calls()[0].flags, c.shownFlags);
  }
}

TEST(Clock, ManualClockHoldsUntilReleased) {
  SetManualClock(0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  UseSystemClock();
  const uint32_t a = timeGetTime();
  const uint32_t b = timeGetTime();
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);
}

class CountingPump : public EventPump {
 public:
  void Pump() override {
    ++pumped;
    if (pumped == 3) release->store(true);
    PlainEventPump().Pump();
  }
  std::atomic<bool>* release = nullptr;
  int pumped = 0;
};

std::atomic<bool> g_release{false};
std::atomic<int> g_ran{0};

uint32_t WaitForRelease(void*) {
  while (!g_release.load()) std::this_thread::yield();
  g_ran.store(1);
  return 0;
}

TEST(WorkerThread, JoinKeepsPumpingUntilTheWorkerEnds) {
  g_release = false;
  g_ran = 0;
  WorkerThread worker;
  ASSERT_TRUE(worker.Start(&WaitForRelease, nullptr, true));
  EXPECT_FALSE(worker.Start(&WaitForRelease, nullptr, true)) << "one thread per object";
  CountingPump pump;
  pump.release = &g_release;
  worker.Join(pump);
  EXPECT_GE(pump.pumped, 3);
  EXPECT_EQ(g_ran.load(), 1);
  EXPECT_FALSE(worker.Started());
  EXPECT_TRUE(worker.Finished());
}

// The user-interface thread's wait pumps its events, and an event handler (the main dialog's list
// timer) may itself join a worker that has just ended. The outer wait must then return quietly.
class ReentrantJoinPump : public EventPump {
 public:
  explicit ReentrantJoinPump(WorkerThread& worker) : worker_(worker) {}
  void Pump() override {
    if (++pumped == 1) {
      g_release.store(true);
      while (!worker_.Finished()) std::this_thread::yield();
      PlainEventPump inner;
      worker_.Join(inner);
    }
  }
  int pumped = 0;

 private:
  WorkerThread& worker_;
};

TEST(WorkerThread, JoinSurvivesAHandlerThatJoinedTheWorkerWhileItPumped) {
  g_release = false;
  g_ran = 0;
  WorkerThread worker;
  ASSERT_TRUE(worker.Start(&WaitForRelease, nullptr, false));
  ReentrantJoinPump pump(worker);
  EXPECT_NO_THROW(worker.Join(pump));
  EXPECT_EQ(pump.pumped, 1);
  EXPECT_EQ(g_ran.load(), 1);
  EXPECT_FALSE(worker.Started());
  // The object is ready for the next worker.
  g_release = true;
  ASSERT_TRUE(worker.Start(&WaitForRelease, nullptr, false));
  PlainEventPump plain;
  worker.Join(plain);
  EXPECT_FALSE(worker.Started());
}

}  // namespace
}  // namespace vq
