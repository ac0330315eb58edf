// The console logic base: the shared panel answers its own controls first, and updates posted
// from a worker thread reach the window's poster in order, or nowhere once it has gone.
#include "app/console_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vq {
namespace {

// A panel owning controls 10 and 11; every event it gets becomes a text "panel".
class TwoControlPanel : public ControlPanel {
 public:
  bool Owns(int id) const override { return id == 10 || id == 11; }
  UiUpdate ShowAll() const override { return UiUpdate(); }
  UiUpdate OnTextChanged(int id, const std::string&) override { return Mark(id); }
  UiUpdate OnFocusLost(int id, const std::string&) override { return Mark(id); }
  UiUpdate OnClicked(int id, bool) override { return Mark(id); }
  UiUpdate OnSelectionChanged(int id, int) override { return Mark(id); }

 private:
  static UiUpdate Mark(int id) { return UiUpdate().SetText(id, "panel"); }
};

class TestLogic : public ConsoleLogic {
 public:
  explicit TestLogic(ConsoleTimers& timers) : ConsoleLogic(timers) { SetPanel(&panel_); }
  UiUpdate UpdateControls() override { return UiUpdate(); }
  bool DownloadRegisters() override { return true; }
  StartCommandBytes StartCommand() const override { return {}; }
  WorkerBody Worker() override { return WorkerBody(); }

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string&) override { return Own(id); }
  UiUpdate OnOwnFocusLost(int id, const std::string&) override { return Own(id); }
  UiUpdate OnOwnClicked(int id, bool) override { return Own(id); }
  UiUpdate OnOwnSelectionChanged(int id, int) override { return Own(id); }

 private:
  static UiUpdate Own(int id) { return UiUpdate().SetText(id, "own"); }
  TwoControlPanel panel_;
};

TEST(ConsoleLogic, PanelControlsGoToThePanelOthersToTheConsole) {
  FakeConsoleTimers timers;
  TestLogic logic(timers);
  for (int id : {10, 11, 12}) {
    const std::string expected = id == 12 ? "own" : "panel";
    EXPECT_EQ(logic.OnTextChanged(id, "1").Text(id), expected) << id;
    EXPECT_EQ(logic.OnFocusLost(id, "1").Text(id), expected) << id;
    EXPECT_EQ(logic.OnClicked(id, true).Text(id), expected) << id;
    EXPECT_EQ(logic.OnSelectionChanged(id, 0).Text(id), expected) << id;
  }
}

TEST(ConsoleLogic, PostsFromAWorkerThreadReachThePosterInOrderAndNothingOnceDetached) {
  FakeConsoleTimers timers;
  TestLogic logic(timers);
  logic.PostUiUpdate(UiUpdate().SetText(1, "before any window"));  // dropped, no crash

  RecordingUiPoster poster;
  logic.SetUiPoster(&poster);
  std::thread worker([&logic] {
    for (int i = 0; i < 100; ++i) logic.PostUiUpdate(UiUpdate().SetText(1, std::to_string(i)));
  });
  worker.join();
  logic.SetUiPoster(nullptr);
  logic.PostUiUpdate(UiUpdate().SetText(1, "after"));

  const std::vector<UiUpdate> updates = poster.Updates();
  ASSERT_EQ(updates.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(updates[i].Text(1), std::to_string(i));
}

}  // namespace
}  // namespace vq
