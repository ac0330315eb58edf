// The J1850 and CAN matchers and frame builders over the examples of their frames: J1850
// functional and physical headers, CAN Single Frames in both DLC modes, the 20-byte First Frame
// with 14 bytes for the long buffer, the 258-byte cap, and requests that are not answered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "simulator/sim_responses.h"
#include "tests/simulator/sim_test_items.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;


class J1850CanResponsesTest : public MatcherTest {
 protected:
  // A received J1850 record: flags, length nibble = header + data + CRC, kind 2.
  static Bytes J1850Request(const Bytes& headerAndData, uint8_t flags = 0x80) {
    Bytes record(16, 0);
    record[0] = flags;
    record[1] = static_cast<uint8_t>(headerAndData.size() + 1);
    record[3] = 0x20;
    std::copy(headerAndData.begin(), headerAndData.end(), record.begin() + 4);
    return record;
  }
  static Bytes CanRequest(Bytes data, uint8_t dlc = 8) {
    data.resize(8);  // the image takes eight data bytes
    const auto bytes = CanFrameImage::Standard(0x7DF, dlc, data.data()).Bytes();
    return Bytes(bytes.begin(), bytes.end());
  }
  // Pending J1850 record i: its length nibble's frame (header, data; the CRC is the chip's).
  static Bytes J1850Frame(int i) {
    const uint8_t* r = g_EcuSimRspFrames[i];
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(g_EcuSimRspFrameLengths[i], 16);
    return Bytes(r + 4, r + 4 + (r[1] & 0x0F) - 1);
  }
  static CanFrameImage CanFrame(int i) { return CanFrameImage::Decode(g_EcuSimCanTxFrames[i]); }
  static Bytes CanData(int i) {
    const CanFrameImage frame = CanFrame(i);
    return Bytes(frame.data.begin(), frame.data.begin() + frame.Dlc());
  }
};

TEST_F(J1850CanResponsesTest, J1850AnswersWithTheHeaderOfTheRequestsAddressing) {
  g_EcuSimBusMask = 1u << kBusJ1850Vpw;
  Add(MakeItem({0x01, 0x00}, {0x41, 0x00}, {0xBE, 0x1F, 0xB8, 0x10}));
  Bytes request = J1850Request({0x68, 0x6A, 0xF1, 0x01, 0x00});
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  ASSERT_EQ(g_EcuSimRspCount, 1);
  EXPECT_EQ(J1850Frame(0), (Bytes{0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10}));
  EXPECT_EQ(g_SendFrameRequest.load(), 1);

  EXPECT_FALSE(MatchJ1850Request(request.data()));  // a response is pending
  g_SendFrameRequest = 0;
  request = J1850Request({0x6C, 0x10, 0xF1, 0x01, 0x00});  // physical: bit 2 of the first byte
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  EXPECT_EQ(J1850Frame(0), (Bytes{0x6C, 0xF1, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10}));
  g_SendFrameRequest = 0;

  g_EcuSimParams.j1850Pwm = 1;
  g_EcuSimBusMask = 1u << kBusJ1850Pwm;
  request = J1850Request({0x61, 0x6A, 0xF1, 0x22, 0x00});  // unknown: negative response
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  EXPECT_EQ(J1850Frame(0), (Bytes{0x41, 0x6B, 0x10, 0x7F, 0x22, 0x11}));
  EXPECT_EQ(g_EcuSimRspFrames[0][1], 7);
  g_SendFrameRequest = 0;
  // With the chip's in-frame response after the CRC (IFR count 1): answered on the frame alone.
  request = J1850Request({0x61, 0x6A, 0xF1, 0x01, 0x00});
  request[1] |= 0x10;
  request[10] = 0x10;  // after the CRC in byte 9
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  EXPECT_EQ(J1850Frame(0), (Bytes{0x41, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10}));
  g_SendFrameRequest = 0;

  // Not requests: a sent frame echoed by the board, a VPW header in PWM mode, a short frame.
  for (const Bytes& other : {J1850Request({0x61, 0x6A, 0xF1, 0x01, 0x00}, 0x01),
                             J1850Request({0x68, 0x6A, 0xF1, 0x01, 0x00}), J1850Request({0x61, 0x6A, 0xF1})}) {
    EXPECT_FALSE(MatchJ1850Request(other.data()));
  }
}

TEST_F(J1850CanResponsesTest, J1850SplitsLongAnswers) {
  g_EcuSimBusMask = 1u << kBusJ1850Vpw;
  Add(MakeItem({0x09, 0x02}, {0x49, 0x02}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  const Bytes request = J1850Request({0x68, 0x6A, 0xF1, 0x09, 0x02});
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  ASSERT_EQ(g_EcuSimRspCount, 3);
  EXPECT_EQ(g_EcuSimRspFrames[0][1], 7 + 4);  // f + 4 for a full frame
  EXPECT_EQ(J1850Frame(2), (Bytes{0x48, 0x6B, 0x10, 0x49, 0x02, 11, 12}));
  g_SendFrameRequest = 0;

  // A frame length past what a J1850 frame carries (a file may hold one): frames of 8 data bytes,
  // and no message byte lost.
  g_EcuSimItems[0].frameLength = 12;
  ASSERT_TRUE(MatchJ1850Request(request.data()));
  ASSERT_EQ(g_EcuSimRspCount, 2);
  EXPECT_EQ(J1850Frame(0), (Bytes{0x48, 0x6B, 0x10, 0x49, 0x02, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(J1850Frame(1), (Bytes{0x48, 0x6B, 0x10, 0x49, 0x02, 7, 8, 9, 10, 11, 12}));
}

TEST_F(J1850CanResponsesTest, CanSingleFramesInBothDlcModes) {
  g_EcuSimBusMask = 1u << kBusCan11;
  g_EcuSimParams.canStandardIds = 1;
  g_EcuSimParams.canFillByte = 0xAA;
  Add(MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x1A, 0xF8}));
  const Bytes request = CanRequest({0x02, 0x01, 0x0C, 0, 0, 0, 0, 0});
  ASSERT_TRUE(MatchCanRequest(request.data()));
  ASSERT_EQ(g_EcuSimRspCount, 1);
  EXPECT_EQ(CanFrame(0).Identifier(), 0x7E8u);
  EXPECT_FALSE(CanFrame(0).IsExtended());
  EXPECT_EQ(CanData(0), (Bytes{0x04, 0x41, 0x0C, 0x1A, 0xF8, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(g_EcuSimCanLongFrame[0], 0);
  EXPECT_FALSE(MatchCanRequest(request.data()));  // a response is pending
  g_SendFrameRequest = 0;

  g_EcuSimParams.canFixedDlc = 0;
  g_EcuSimParams.canStandardIds = 0;
  g_EcuSimBusMask = 1u << kBusCan29;
  ASSERT_TRUE(MatchCanRequest(request.data()));
  EXPECT_EQ(CanData(0), (Bytes{0x04, 0x41, 0x0C, 0x1A, 0xF8}));
  EXPECT_TRUE(CanFrame(0).IsExtended());
  EXPECT_EQ(CanFrame(0).Identifier(), 0x18DAF110u);
  g_SendFrameRequest = 0;

  const Bytes unknown = CanRequest({0x02, 0x22, 0xF1}, 3);
  ASSERT_TRUE(MatchCanRequest(unknown.data()));
  EXPECT_EQ(CanData(0), (Bytes{0x03, 0x7F, 0x22, 0x11}));
}

TEST_F(J1850CanResponsesTest, ATwentyByteAnswerIsAFirstFrameAndFourteenBytesForTheLongBuffer) {
  g_EcuSimBusMask = 1u << kBusCan11;
  g_EcuSimParams.canStandardIds = 1;
  Bytes vin = {0x01};
  for (char c : std::string("1VX2640EMU0000001")) vin.push_back(static_cast<uint8_t>(c));
  Add(MakeItem({0x09, 0x02}, {0x49, 0x02}, vin));
  const Bytes request = CanRequest({0x02, 0x09, 0x02, 0, 0, 0, 0, 0});
  ASSERT_TRUE(MatchCanRequest(request.data()));
  ASSERT_EQ(g_EcuSimRspCount, 1);
  EXPECT_EQ(CanData(0), (Bytes{0x10, 0x14, 0x49, 0x02, 0x01, '1', 'V', 'X'}));
  EXPECT_EQ(g_EcuSimCanLongFrame[0], 1);
  EXPECT_EQ(g_EcuSimRspFrameLengths[0], 14);
  EXPECT_EQ(Bytes(g_EcuSimRspFrames[0], g_EcuSimRspFrames[0] + 16),
            (Bytes{'2', '6', '4', '0', 'E', 'M', 'U', '0', '0', '0', '0', '0', '0', '1', 0x00, 0x00}));
  g_SendFrameRequest = 0;

  // "Fixed 8 Byte": the 14 bytes are followed by fill bytes up to 21 (the next multiple of 7 above
  // 14) and one more; nothing past them changes. Variable length adds none.
  g_EcuSimParams.canFillByte = 0xAA;
  std::memset(g_EcuSimRspFrames[0], 0x00, kEcuSimResponseSlot);
  ASSERT_TRUE(MatchCanRequest(request.data()));
  EXPECT_EQ(CanData(0), (Bytes{0x10, 0x14, 0x49, 0x02, 0x01, '1', 'V', 'X'}));
  EXPECT_EQ(Bytes(g_EcuSimRspFrames[0] + 14, g_EcuSimRspFrames[0] + 23), (Bytes{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x00}));
  g_SendFrameRequest = 0;
  g_EcuSimParams.canFixedDlc = 0;
  std::memset(g_EcuSimRspFrames[0], 0x00, kEcuSimResponseSlot);
  ASSERT_TRUE(MatchCanRequest(request.data()));
  EXPECT_EQ(g_EcuSimRspFrames[0][14], 0x00);
  g_SendFrameRequest = 0;
  g_EcuSimParams.canFixedDlc = 1;

  // Past 258 bytes: announced as 258.
  Bytes big(256, 0x33);
  g_EcuSimItems[0] = MakeItem({0x09, 0x02}, {0x49, 0x02, 0x01}, big);
  ASSERT_TRUE(MatchCanRequest(request.data()));
  EXPECT_EQ(CanData(0)[0], 0x11);
  EXPECT_EQ(CanData(0)[1], 0x02);
  EXPECT_EQ(g_EcuSimRspFrameLengths[0], 258 - 6);
}

TEST_F(J1850CanResponsesTest, CanFramesThatAreNotRequests) {
  g_EcuSimBusMask = 1u << kBusCan11;
  Add(MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x1A, 0xF8}));
  const Bytes notRequests[] = {
      CanRequest({0x02, 0x01, 0x0C}, 2),               // length not under the DLC
      CanRequest({0x10, 0x14, 0x01, 0x0C, 0, 0, 0, 0}),  // First Frame
      CanRequest({0x21, 0x01, 0x0C, 0, 0, 0, 0, 0}),     // Consecutive Frame
      CanRequest({0x30, 0x00, 0x00, 0, 0, 0, 0, 0}),     // Flow Control
      CanRequest({0x00, 0x01}, 2),                       // empty Single Frame
  };
  for (const Bytes& record : notRequests) {
    EXPECT_FALSE(MatchCanRequest(record.data()));
    EXPECT_EQ(g_SendFrameRequest.load(), 0);
  }
  Bytes error = CanRequest({0x02, 0x01, 0x0C, 0, 0, 0, 0, 0});
  error[3] = 0x30;  // an error report
  EXPECT_FALSE(MatchCanRequest(error.data()));
}

}  // namespace
}  // namespace vq::test
