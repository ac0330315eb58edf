// The emulated board's J1850 engine and its OBD ECU: the header filter and the in-frame responses
// follow the downloaded image, the engine reports received frames with their CRC, and the ECU
// answers functional and physical requests.
#include "usb/emulated/j1850_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "consoles/serial/j1850_registers.h"
#include "tests/support/j1850_board_fixture.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RecordBytes;
using test::WithCrc;
using J1850EngineTest = test::J1850BoardTest;

// One image is downloaded and a PWM engine is built from the board, so every case below is judged
// against the same header filter, IDBUFF and in-frame controls set up here.
TEST_F(J1850EngineTest, HeaderFilterAndInFrameResponsesFollowTheImage) {
  J1850RegisterImage image = J1850SettingImage(kJ1850Obd2Default, true);
  image.idbuff = {0xF1, 0x22, 0, 0, 0, 0, 0, 0};
  image.yzzcon[5] = IfrControl{1, 1, 0, 1}.Encode();   // physical, ZZ 01: type 1, IDBUFF[1]
  image.yzzcon[3] = IfrControl{3, 0, 1, 0}.Encode();   // type 3 from IFR3_B1
  image.ifr3B1 = {0xA1, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0};
  image.ifr3B1Length = 3;                              // two bytes and the CRC
  // The one-byte header 0x33 gets its own entry in the header filter and its own control, so a
  // frame starting 0x33 is accepted and answered with IDBUFF[1] (0x22), while 0x34, which has no
  // entry, is rejected.
  image.hdfilter[0x33] = kHdFilterHeaderId;
  image.idifrcon[0x33] = IfrControl{2, 1, 0, 0}.Encode();
  Download(image);
  // The engine reads the board as it is after Download, so it has to be built after the image is
  // in place.
  const emu::J1850Engine pwm(Board());
  EXPECT_TRUE(pwm.Pwm());

  const struct {
    const char* name;
    Bytes wire;
    bool accepted;
    Bytes ifr;
  } cases[] = {
      {"functional to 6B, K clear, ZZ 01", WithCrc({0x41, 0x6B, 0x10, 0x41, 0x00}), true, {0xF1}},
      {"functional to 6B, K set", WithCrc({0x48, 0x6B, 0x10, 0x41, 0x00}), true, {}},
      {"functional to 6A is filtered", WithCrc({0x61, 0x6A, 0xF1, 0x01, 0x00}), false, {}},
      {"physical to F1, YZZ 101", WithCrc({0x45, 0xF1, 0x10, 0x41}), true, {0x22}},
      {"physical to F1, YZZ 011 is functional", WithCrc({0x43, 0xF1, 0x10, 0x41}), false, {}},
      {"functional to 6B, type 3 with CRC", WithCrc({0x43, 0x6B, 0x10, 0x41}), true, WithCrc({0xA1, 0xA2})},
      {"one-byte header in the filter", WithCrc({0x33, 0x01}), true, {0x22}},
      {"one-byte header not in the filter", WithCrc({0x34, 0x01}), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pwm.Accepts(c.wire), c.accepted);
    // nb is cleared before every case and is written only through InFrameResponse, which runs only
    // for accepted frames; for PWM it must stay false either way.
    bool nb = false;
    if (c.accepted) {
      EXPECT_EQ(pwm.InFrameResponse(c.wire, nb), c.ifr);
    }
    EXPECT_FALSE(nb);  // PWM has no normalisation bit
  }
  // A physical frame the filter accepts: the report carries the received bytes with their CRC and
  // the same IFR, 0x22, that the table expects for this frame.
  const auto report = pwm.ReceivedReport(WithCrc({0x45, 0xF1, 0x10, 0x41}));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(RecordBytes(*report), RecordBytes(emu::J1850EventRecord(0x81, WithCrc({0x45, 0xF1, 0x10, 0x41}), {0x22})));
  EXPECT_EQ((*report)[1], 0x15);

  // VPW sends the normalisation bit the control asks for.
  image.mode = 0x7E;
  // Only the mode changes, so the filter and the IFR controls stay as they were. A new engine is
  // built because the PWM one was made from the earlier download.
  Download(image);
  const emu::J1850Engine vpw(Board());
  bool nb = false;
  EXPECT_EQ(vpw.InFrameResponse(WithCrc({0x45, 0xF1, 0x10, 0x41}), nb), Bytes{0x22});
  EXPECT_TRUE(nb);
  // Apart from the nb flag, the VPW report differs from the PWM one in its first byte, 0x84 where
  // PWM gave 0x81.
  EXPECT_EQ((*vpw.ReceivedReport(WithCrc({0x45, 0xF1, 0x10, 0x41})))[0], 0x84);
}

// The ECU is exercised through static calls on the wire bytes alone, with no board or image.
TEST_F(J1850EngineTest, EcuAnswersFunctionalAndPhysicalRequests) {
  const struct {
    const char* name;
    Bytes request;
    Bytes answer;
    Bytes ifr;
  } cases[] = {
      {"VPW functional", {0x68, 0x6A, 0xF1, 0x01, 0x00}, {0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10, 0x58}, {}},
      {"PWM functional asks for an IFR", {0x61, 0x6A, 0xF1, 0x01, 0x00},
       {0x41, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10, 0x32}, {0x10}},
      {"physical", {0x6C, 0x10, 0xF1, 0x01, 0x0C}, WithCrc({0x4C, 0xF1, 0x10, 0x41, 0x0C, 0x1A, 0xF8}), {}},
      {"other service echoes its parameters", {0x6C, 0x10, 0xF1, 0x09, 0x02}, WithCrc({0x4C, 0xF1, 0x10, 0x49, 0x02}), {}},
      {"physical to another node", {0x6C, 0x18, 0xF1, 0x01, 0x00}, {}, {}},
      {"a response is not answered", {0x48, 0x6A, 0xF1, 0x41, 0x00}, {}, {}},
      {"one-byte header", {0x78, 0x6A, 0xF1, 0x01}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The CRC is appended here, so the table holds requests without it, while expected answers
    // either use WithCrc or are written out with their final byte.
    const Bytes wire = WithCrc(c.request);
    EXPECT_EQ(emu::J1850EcuPeer::AnswerRequest(wire), c.answer);
    EXPECT_EQ(emu::J1850EcuPeer::InFrameResponse(wire), c.ifr);
  }
  // Flipping the lowest bit of the CRC byte must be enough for the ECU to drop a request that it
  // would otherwise answer.
  Bytes badCrc = WithCrc({0x68, 0x6A, 0xF1, 0x01, 0x00});
  badCrc.back() ^= 1;
  EXPECT_TRUE(emu::J1850EcuPeer::AnswerRequest(badCrc).empty());
}

}  // namespace
}  // namespace vq
