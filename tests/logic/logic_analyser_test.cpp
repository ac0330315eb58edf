#include "logic/logic_analyser.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

using namespace logic_ids;

TEST(LogicAnalyser, ChoicesSetTheDecodersTimes) {
  LogicAnalyser analyser;
  EXPECT_EQ(analyser.Timing().frameTime, 961);
  analyser.OnClicked(kOddParity, true);
  EXPECT_EQ(analyser.Timing().frameTime, 1057);
  EXPECT_EQ(analyser.Timing().frameTimeMax, 1088);
  EXPECT_EQ(analyser.Timing().frameTimeMin, 1025);
  analyser.OnClicked(kNoParity, true);
  EXPECT_EQ(analyser.Timing().frameTime, 961);
  EXPECT_EQ(analyser.Timing().frameTimeMax, 989);
  EXPECT_EQ(analyser.Timing().frameTimeMin, 932);
  analyser.OnSelectionChanged(kBaud, 6);
  EXPECT_EQ(analyser.Timing().baud, 19200);
  analyser.OnSelectionChanged(kBaud, 7);  // not in the list: ignored
  EXPECT_EQ(analyser.Timing().baud, 19200);
  analyser.OnSelectionChanged(kTimeScale, 8);
  EXPECT_EQ(analyser.TimeScale(), 10000);
  analyser.OnClicked(kLin, true);

  const UiUpdate shown = analyser.ShowChoices();
  EXPECT_EQ(shown.Selection(kBaud), 6);
  EXPECT_EQ(shown.Selection(kTimeScale), 8);
  EXPECT_EQ(shown.Checked(kLin), true);

  // A new opening: 50 us, 10400 baud, no parity.
  analyser.ResetChoices();
  EXPECT_EQ(analyser.TimeScale(), 50);
  EXPECT_EQ(analyser.Timing().baud, 10400);
  EXPECT_EQ(analyser.DataFormat(), kLogicNoParity);
}

TEST(LogicAnalyser, ScrollingStartsOnAnEvenEdgeAndTheTimerBlinksTheCount) {
  LogicAnalyser analyser;
  analyser.SetViewSize(820, 427);
  std::vector<uint32_t> stamps(10000);
  for (size_t i = 0; i < stamps.size(); ++i) stamps[i] = static_cast<uint32_t>(i * 60);
  analyser.Capture().Assign(stamps.data(), static_cast<int>(stamps.size()));
  const int maximum = analyser.ScrollMaximum();
  ASSERT_GT(maximum, 2);
  analyser.ScrollTo(maximum);
  EXPECT_EQ(analyser.ScrollPosition(), maximum);
  EXPECT_EQ(analyser.FirstIndex() % 2, 0);
  EXPECT_LE(analyser.FirstIndex(), 10000);
  EXPECT_EQ(analyser.Picture().leadInY, 10);
  analyser.ScrollTo(-5);
  EXPECT_EQ(analyser.FirstIndex(), 0);

  // No capture runs: the tick shows the count steadily and reports the end.
  const LogicAnalyser::Tick tick = analyser.OnTimer();
  EXPECT_TRUE(tick.repaint);
  EXPECT_TRUE(tick.ended);
  EXPECT_EQ(tick.countText, "10000");
  EXPECT_EQ(tick.count, 10000);
  EXPECT_FALSE(analyser.OnTimer().repaint);
}

TEST(LogicAnalyser, ScrollPositionsMapOnTheRangeTheScrollBarWasGiven) {
  // 6,000 edges one bit apart, then 2,000 ten bits apart: far fewer edges fit the lanes at the
  // end of the capture than at its start.
  std::vector<uint32_t> stamps(8000);
  for (size_t i = 1; i < stamps.size(); ++i) stamps[i] = stamps[i - 1] + (i < 6000 ? 60u : 600u);
  LogicAnalyser analyser;
  analyser.SetViewSize(820, 427);
  analyser.Capture().Assign(stamps.data(), static_cast<int>(stamps.size()));
  const int maximum = analyser.ScrollMaximum();  // the range the bar shows: 0..maximum
  ASSERT_GT(maximum, 3);
  const int step = 8000 / (maximum + 1);

  // Every position of the bar shows the same part of the capture, wherever the view was before.
  analyser.ScrollTo(maximum);
  EXPECT_EQ(analyser.FirstIndex(), (maximum * step) & ~1);
  analyser.Picture();  // painted at the end, where few edges fit
  analyser.ScrollTo(maximum - 1);
  EXPECT_EQ(analyser.ScrollPosition(), maximum - 1);
  EXPECT_EQ(analyser.FirstIndex(), ((maximum - 1) * step) & ~1);
  analyser.Picture();
  analyser.ScrollTo(maximum);
  EXPECT_EQ(analyser.FirstIndex(), (maximum * step) & ~1);
}

}  // namespace
}  // namespace vq
