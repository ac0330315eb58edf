#include "device/frame_layouts.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

TEST(CanFrameImage, EncodesTheObdRequestIdentifiers) {
  const auto ext = CanFrameImage::Extended(0x18DB33F1, 8, nullptr);
  EXPECT_EQ(ext.word0, 0x18D9);
  EXPECT_EQ(ext.word1, 0x0CCF);
  EXPECT_EQ(ext.word2, 0xC408);
  EXPECT_EQ(ext.Identifier(), 0x18DB33F1u);
  const auto std = CanFrameImage::Standard(0x7DF, 8, nullptr);
  EXPECT_EQ(std.word0, 0x1F7C);
  EXPECT_EQ(std.word1, 0x0000);
  EXPECT_EQ(std.word2, 0x0008);
}

}  // namespace
}  // namespace vq
