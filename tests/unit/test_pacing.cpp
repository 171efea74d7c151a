// Vertical blanks: the 16 ms limiter, the lateness test and the frame-skip scheme it drives
// together with the list walker and the presentation, SHIFT, the interlace field and the
// interlaced presentation, and a clock that wraps.
#include "tests/unit/present_support.h"

namespace {

class PacingTest : public PresentTest {
 protected:
  // One vertical blank at time t; the sleeps it asked for.
  static std::vector<uint32_t> blank_at(uint32_t t) {
    const size_t before = SIM_Sleeps().size();
    SIM_SetTime(t);
    GPUupdateLace();
    return std::vector<uint32_t>(SIM_Sleeps().begin() + std::ptrdiff_t(before), SIM_Sleeps().end());
  }

  // One frame of a game: a display list with a flat rectangle, a flip of the display start
  // (which presents), then the vertical blank `interval` ms after the previous one. Whether
  // the rectangle was drawn.
  bool frame(uint32_t interval) {
    HandlerProbe probe({0x60});
    ram.node(0x100, 0xFFFFFF, {0x60FFFFFFu, 0x00100010u, 0x00100010u});
    GPUdmaChain(ram.data(), 0x100);
    flip = !flip;
    GPUwriteStatus(0x05000000u | (flip ? 240u << 10 : 0u));
    blank_at(pacing.previousLaceTime + interval);
    return !HandlerProbe::calls().empty();
  }

  HostRam ram;
  bool flip = false;
};

// A steady emulation: `gap` ms of work between the end of one blank and the next. With the
// limiter on, each blank ends at least 16 ms after the one before (62.5 per second at most),
// a blank more than 16 ms after the previous one's end is late, and none of it depends on
// whether the blank before had to sleep.
TEST_F(PacingTest, BlanksAreHeldToOnePerPeriod) {
  struct Case {
    uint32_t gap;
    int32_t vsync, frameSkip;
    uint32_t sleep;  // of every blank after the first
    int state;       // FrameSkipState after every such blank
    uint32_t period;  // from the end of one blank to the end of the next
  } cases[] = {
      {0, 1, 1, 16, kSkipInStep, 16},  {5, 1, 1, 11, kSkipInStep, 16}, {15, 1, 1, 1, kSkipInStep, 16},
      {16, 1, 1, 0, kSkipInStep, 16},  {17, 1, 1, 0, kSkipLate, 17},   {20, 1, 1, 0, kSkipLate, 20},
      {0, 0, 1, 0, kSkipInStep, 0},    {5, 0, 1, 0, kSkipInStep, 5},   {20, 0, 1, 0, kSkipLate, 20},
      {0, 1, 0, 16, kSkipInStep, 16},  {5, 1, 0, 11, kSkipInStep, 16}, {20, 1, 0, 0, kSkipInStep, 20},
      {5, 0, 0, 0, kSkipInStep, 5},
  };
  constexpr int kBlanks = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", VSync " << c.vsync << ", frame skip " << c.frameSkip);
    gpuConfig.enableVSync = c.vsync;
    gpuConfig.enableFrameSkip = c.frameSkip;
    pacing.FrameSkipState = kSkipInStep;
    // The first blank follows time 0: late, never held.
    EXPECT_TRUE(blank_at(10000).empty());
    const uint32_t start = PLAT_TimeMs();
    int wrongSleeps = 0, wrongStates = 0;
    for (int i = 0; i < kBlanks; ++i) {
      const std::vector<uint32_t> slept = blank_at(PLAT_TimeMs() + c.gap);
      wrongSleeps += slept != (c.sleep ? std::vector<uint32_t>{c.sleep} : std::vector<uint32_t>{});
      wrongStates += pacing.FrameSkipState != c.state;
    }
    EXPECT_EQ(wrongSleeps, 0);
    EXPECT_EQ(wrongStates, 0);
    EXPECT_EQ(PLAT_TimeMs() - start, kBlanks * c.period);
  }
}

TEST_F(PacingTest, VSyncOffNeverSleeps) {
  gpuConfig.enableVSync = 0;
  blank_at(10000);
  EXPECT_TRUE(blank_at(10001).empty());
  EXPECT_TRUE(blank_at(10002).empty());
}

TEST_F(PacingTest, LatenessIsMoreThanSixteenMilliseconds) {
  struct Case {
    uint32_t interval;
    int state;
  } cases[] = {{16, kSkipInStep}, {17, kSkipLate}, {0, kSkipInStep}, {20, kSkipLate}, {5, kSkipInStep}};
  blank_at(10000);
  EXPECT_EQ(pacing.FrameSkipState, kSkipLate);  // the first blank is late by definition
  for (const Case& c : cases) {
    blank_at(pacing.previousLaceTime + c.interval);
    EXPECT_EQ(pacing.FrameSkipState, c.state) << c.interval;
  }
  // Lateness is not judged while a frame is being skipped.
  pacing.FrameSkipState = kSkipSkipping;
  blank_at(pacing.previousLaceTime + 40);
  EXPECT_EQ(pacing.FrameSkipState, kSkipSkipping);
  // With frame skip off it is not judged at all.
  gpuConfig.enableFrameSkip = 0;
  pacing.FrameSkipState = kSkipInStep;
  blank_at(pacing.previousLaceTime + 40);
  EXPECT_EQ(pacing.FrameSkipState, kSkipInStep);
}

// What one blank does to the frame-skip record: with frame skip on it judges the blank late
// or in step, unless a frame is being skipped; a blank in step ends any skip but the key's,
// a late one leaves the skip to the next list. Frame skip off, nothing changes. The count of
// skipped frames is never the blank's.
TEST_F(PacingTest, EachBlanksVerdictOnTheFrameSkipRecord) {
  struct Case {
    int32_t frameSkip;
    int state;
    bool key, skip;
    uint32_t interval;
    int stateAfter;
    bool skipAfter;
  } cases[] = {
      {1, kSkipInStep, false, true, 10, kSkipInStep, false},    {1, kSkipLate, false, true, 10, kSkipInStep, false},
      {1, kSkipInStep, false, false, 10, kSkipInStep, false},   {1, kSkipInStep, true, true, 10, kSkipInStep, true},
      {1, kSkipInStep, false, true, 40, kSkipLate, true},       {1, kSkipLate, false, false, 40, kSkipLate, false},
      {1, kSkipLate, true, true, 40, kSkipLate, true},          {1, kSkipSkipping, false, true, 10, kSkipSkipping, true},
      {1, kSkipSkipping, false, true, 40, kSkipSkipping, true}, {0, kSkipInStep, false, true, 10, kSkipInStep, true},
      {0, kSkipLate, false, true, 10, kSkipLate, true},         {0, kSkipInStep, false, false, 40, kSkipInStep, false},
  };
  gpuConfig.enableVSync = 0;
  blank_at(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame skip " << c.frameSkip << " state " << c.state << " key " << c.key
                                    << " skip " << c.skip << " after " << c.interval << " ms");
    gpuConfig.enableFrameSkip = c.frameSkip;
    pacing.FrameSkipState = c.state;
    pacing.skipKeyFlag = c.key;
    pacing.skipFlag = c.skip;
    pacing.skippedFrames = 3;
    blank_at(pacing.previousLaceTime + c.interval);
    EXPECT_EQ(pacing.FrameSkipState, c.stateAfter);
    EXPECT_EQ(pacing.skipFlag, c.skipAfter);
    EXPECT_EQ(pacing.skipKeyFlag, c.key);
    EXPECT_EQ(pacing.skippedFrames, 3);
  }
}

// Both switches are on for any nonzero value, whatever its low byte: a registry value such as
// 0x100 or a string read as its bytes counts as on.
TEST_F(PacingTest, AnyNonzeroValueSwitchesLimiterAndSkipOn) {
  for (int32_t value : {1, 0x100, int32_t(0x80000000u), -1, 0x30}) {
    gpuConfig.enableVSync = value;
    gpuConfig.enableFrameSkip = value;
    blank_at(20000);
    EXPECT_EQ(blank_at(20005), std::vector<uint32_t>{11}) << value;
    pacing.FrameSkipState = kSkipInStep;
    blank_at(pacing.previousLaceTime + 40);
    EXPECT_EQ(pacing.FrameSkipState, kSkipLate) << value;
  }
}

TEST_F(PacingTest, AtTwentyMillisecondsFramesAlternateSkippedAndDrawn) {
  open();
  program(0x01, 240);
  blank_at(10000);
  std::vector<bool> drawn;
  for (int i = 0; i < 6; ++i) drawn.push_back(frame(20));
  EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true, false, true}));
  // In time again: every frame drawn.
  drawn.clear();
  frame(10);
  for (int i = 0; i < 3; ++i) drawn.push_back(frame(10));
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, true}));
}

TEST_F(PacingTest, WithFrameSkipOffLatenessNeverSkipsButShiftDoes) {
  open(Settings{.enableFrameSkip = 0});
  program(0x01, 240);
  blank_at(10000);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(frame(40)) << i;
  SIM_SetKeyDown(PLAT_VK_SHIFT, true);
  frame_present();  // SHIFT is sampled at a presentation
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(40)) << i;
}

TEST_F(PacingTest, HoldingShiftSkipsEveryListAndKeepsTheLastPicture) {
  open();
  fill(0, 0, 320, 240, kPsxRed);
  program(0x01, 240);
  blank_at(10000);
  frame(10);
  ASSERT_TRUE(frame(10));
  const uint32_t picture = client_pixel(100, 100);
  EXPECT_EQ(picture, k565Red);
  SIM_SetKeyDown(PLAT_VK_SHIFT, true);
  frame_present();
  // Three frames, each with a new picture in the video memory and a presentation.
  for (int i = 0; i < 3; ++i) {
    fill(0, 0, 320, 240, i % 2 ? kPsxBlue : kPsxGreen);
    fill(0, 240, 320, 240, i % 2 ? kPsxBlue : kPsxGreen);
    EXPECT_FALSE(frame(10)) << i;
    EXPECT_TRUE(pacing.skipFlag);  // presentations do not end this skip
    EXPECT_EQ(client_pixel(100, 100), picture) << i;
  }
}

TEST_F(PacingTest, DrawingResumesAfterShiftIsReleasedWhileTheEmulationKeepsTime) {
  // The key is sampled at presentations, so the frame after the release still skips; the
  // blanks in time must not leave the key's skip in force after that.
  for (int32_t frameSkip : {1, 0}) {
    SCOPED_TRACE(frameSkip);
    open(Settings{.enableFrameSkip = frameSkip});
    program(0x01, 240);
    blank_at(10000);
    frame(10);
    frame(10);
    SIM_SetKeyDown(PLAT_VK_SHIFT, true);
    frame_present();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(10));
    SIM_SetKeyDown(PLAT_VK_SHIFT, false);
    std::vector<bool> drawn;
    for (int i = 0; i < 5; ++i) drawn.push_back(frame(10));
    // Frame skip on: the blank after the release ends the key's skip. Off: the next list
    // applies the count rule (a skipped frame ended before the key was pressed).
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, true, true, true}));
    GPUclose();
  }
}

TEST_F(PacingTest, InterlacedBlanksPresentBeforeLatenessIsJudged) {
  open();
  program(0x21, 240);
  blank_at(10000);
  const uint32_t before = presenter.presentationCount;
  const int field = displayState.interlaceField;
  pacing.FrameSkipState = kSkipSkipping;
  pacing.skipFlag = true;
  blank_at(10040);
  EXPECT_EQ(presenter.presentationCount, before + 1);
  EXPECT_EQ(displayState.interlaceField, field ^ 1);
  // The presentation ended the skip, then the late blank was judged.
  EXPECT_EQ(pacing.FrameSkipState, kSkipLate);
  EXPECT_FALSE(pacing.skipFlag);
}

TEST_F(PacingTest, InterlacedWithoutASizeFlipsTheFieldButPresentsNothing) {
  open();
  GPUwriteStatus(0x08000021);
  const uint32_t before = presenter.presentationCount;
  for (int i = 0; i < 3; ++i) {
    const int field = displayState.interlaceField;
    blank_at(10000 + 20 * uint32_t(i));
    EXPECT_EQ(displayState.interlaceField, field ^ 1);
  }
  EXPECT_EQ(presenter.presentationCount, before);
}

TEST_F(PacingTest, AWrappingClockKeepsTheInterval) {
  blank_at(0xFFFFFFF8u);
  EXPECT_EQ(blank_at(0x00000002u), std::vector<uint32_t>{6});
  EXPECT_EQ(pacing.FrameSkipState, kSkipInStep);
}

TEST_F(PacingTest, AFirstBlankOnAMachineUpForWeeksIsLateAndNeverAWait) {
  EXPECT_TRUE(blank_at(0x90000000u).empty());
  EXPECT_EQ(pacing.FrameSkipState, kSkipLate);
  EXPECT_EQ(blank_at(0x90000004u), std::vector<uint32_t>{12});
}

}  // namespace
