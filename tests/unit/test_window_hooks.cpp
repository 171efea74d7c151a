// The hook on the host window: client alignment with its move guard, black painting, the
// class cursor, giving the display up when minimised or hidden and bringing it back on
// restore or show (never inside a set-up), the hot keys, and every message reaching the
// host's own procedure.
#include "tests/unit/present_support.h"

namespace {

// The tests drive the hook by sending window messages or by moving and showing the window. They
// then compare two things: the plugin's own state (presentState, presenter, windowHook) and the
// messages the simulated platform recorded as reaching the host.
class WindowHookTest : public PresentTest {
 protected:
  // Tests read the flags straight after this call, so they rely on the key being handled before it
  // returns. Only the key code is passed; lparam is 0.
  intptr_t key(int32_t code) { return SIM_SendMessage(window, PLAT_WM_KEYDOWN, uintptr_t(code), 0); }

  // Counts what has been recorded so far, so a test that expects an exact number calls
  // SIM_ClearMessages first.
  size_t host_count(uint32_t message) const {
    size_t n = 0;
    for (const SimMessage& m : SIM_HostMessages(window)) n += m.message == message;
    return n;
  }

  // Maps client point (0, 0) to the screen. The result is the left edge of the client area, not of
  // the window frame.
  int32_t client_x() const {
    int32_t x = 0, y = 0;
    PLAT_WindowClientToScreen(window, &x, &y);
    return x;
  }

  // The picture of a run: 320 x 240, red, shown at 640 x 480.
  void run_with_picture(const Settings& s = Settings{}) {
    open(s);
    fill(0, 0, 320, 240, kPsxRed);
    program(0x01, 240);
  }
};

// ---------------------------------------------------------------------------------------
// Moving, painting, the cursor, messages passed on
// ---------------------------------------------------------------------------------------

TEST_F(WindowHookTest, AMoveKeepsTheClientAreaOnAColumnDivisibleByFour) {
  // Alignment rounds down to a multiple of four, not towards zero: 103 gives 100, and -3 gives -4
  // where a truncating division would give 0. 108 is already aligned and must stay where it is.
  open();
  struct Case {
    int32_t clientX, alignedX;
  } cases[] = {{102, 100}, {108, 108}, {101, 100}, {103, 100}, {5, 4}, {-3, -4}};
  for (const Case& c : cases) {
    SIM_ClearMessages();
    // The frame is 4 pixels wide on the left, so a window at clientX - 4 has its client area at
    // clientX: for 102 the window goes to 98, and the hook then pulls the client area to 100. The
    // zero sizes are ignored because of PLAT_SWP_NOSIZE.
    PLAT_WindowSetPos(window, c.clientX - 4, 70, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
    EXPECT_EQ(client_x(), c.alignedX) << c.clientX;
    PlatRect frame{};
    PLAT_WindowGetRect(window, &frame);
    // Only the column is corrected; the row and the client width stay as they were.
    EXPECT_EQ(frame.top, 70);
    EXPECT_EQ(client_width(), 640);
    // The correcting move is passed on too, and not corrected again.
    EXPECT_EQ(host_count(PLAT_WM_MOVE), c.clientX == c.alignedX ? 1u : 2u) << c.clientX;
    // The guard has to be down again after each move, or the next case would not be corrected.
    EXPECT_FALSE(windowHook.moveGuard);
  }
}

TEST_F(WindowHookTest, AMoveWhileThePluginMovesTheWindowIsNotCorrected) {
  open();
  // Window 98 puts the client area at 102, which is corrected to 100. This shows the correction at
  // work before the guard is raised by hand.
  PLAT_WindowSetPos(window, 98, 70, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  ASSERT_EQ(client_x(), 100);
  windowHook.moveGuard = true;
  PLAT_WindowSetPos(window, 99, 70, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  // Window 99 plus the 4-pixel frame is 103. Without the guard this would have become 100.
  EXPECT_EQ(client_x(), 103);
  windowHook.moveGuard = false;
}

TEST_F(WindowHookTest, PaintingLeavesTheClientAreaBlack) {
  run_with_picture();
  SIM_ClearMessages();
  EXPECT_EQ(client_pixel(10, 10), k565Red);
  SIM_SendMessage(window, PLAT_WM_PAINT, 0, 0);
  EXPECT_EQ(client_pixel(10, 10), 0u);
  // (639, 479) is the last pixel of the 640 x 480 client area, so the black must reach the far
  // corner as well as the near one.
  EXPECT_EQ(client_pixel(639, 479), 0u);
  EXPECT_EQ(host_count(PLAT_WM_PAINT), 1u);
  // Until the next presentation.
  frame_present();
  EXPECT_EQ(client_pixel(10, 10), k565Red);
}

TEST_F(WindowHookTest, TheCursorMessageGoesToTheDefaultProcedureOnly) {
  open();
  SIM_ClearMessages();
  SIM_SendMessage(window, PLAT_WM_SETCURSOR, 0x1234, 0x56);
  EXPECT_EQ(host_count(PLAT_WM_SETCURSOR), 0u);
  // An assertion rather than an expectation, because the lines below index element 0, which an
  // empty list does not have.
  ASSERT_EQ(SIM_DefaultProcMessages().size(), 1u);
  EXPECT_EQ(SIM_DefaultProcMessages()[0].message, PLAT_WM_SETCURSOR);
  EXPECT_EQ(SIM_DefaultProcMessages()[0].wparam, 0x1234u);
  EXPECT_EQ(SIM_DefaultProcMessages()[0].lparam, 0x56);
}

TEST_F(WindowHookTest, EveryOtherMessageReachesTheHostWithItsArguments) {
  open();
  SIM_ClearMessages();
  // The list mixes messages the hook acts on itself (key, paint, move) with others, since handling
  // a message must not keep it from the host.
  const uint32_t messages[] = {PLAT_WM_KEYDOWN, PLAT_WM_PAINT, PLAT_WM_MOVE, PLAT_WM_CLOSE, 0x0200, 0x8001};
  for (uint32_t m : messages) SIM_SendMessage(window, m, 0x41, 0x77);
  const std::vector<SimMessage>& got = SIM_HostMessages(window);
  // The exact size also shows that the move message caused no correcting move here, which would
  // have added a second PLAT_WM_MOVE.
  ASSERT_EQ(got.size(), std::size(messages));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, messages[i]);
    EXPECT_EQ(got[i].wparam, 0x41u);
    EXPECT_EQ(got[i].lparam, 0x77);
  }
}

// ---------------------------------------------------------------------------------------
// Minimising, hiding, restoring, showing
// ---------------------------------------------------------------------------------------

TEST_F(WindowHookTest, MinimisingReleasesTheDisplayAndRestoringBringsItBack) {
  run_with_picture();
  // Taken after the run has opened its display, so that the later comparison with creates + 1
  // counts the restore's set-up alone.
  const int creates = SIM_CallCount(SimDisplayOp::Create);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 0);
  EXPECT_EQ(psxVramPixels, nullptr);
  EXPECT_FALSE(vramPlanesReady);
  EXPECT_GT(host_count(PLAT_WM_SIZE), 0u);

  // Keys reach the host but the plugin ignores them; presentations do nothing.
  SIM_ClearMessages();
  key(PLAT_VK_F7);
  key(PLAT_VK_F6);
  EXPECT_FALSE(presentState.statsDisplay);
  EXPECT_FALSE(presentState.pendingFullScreen);
  EXPECT_EQ(host_count(PLAT_WM_KEYDOWN), 2u);
  const uint32_t frames = presenter.frameCount;
  frame_present();
  EXPECT_EQ(presenter.frameCount, frames);
  // Uploads still reach the PSX plane meanwhile; the display plane is rebuilt from it.
  fill(0, 0, 320, 240, 0);
  // Written straight into the PSX plane, past the drawing commands. Green on the screen after the
  // restore can therefore come only from rebuilding the display plane; a stale one would show red
  // or black.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) psxVram[vram_index(x, y)] = kPsxGreen;

  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_TRUE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 1);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates + 1);  // one set-up, none inside it
  EXPECT_FALSE(windowHook.displaySuspended);
  EXPECT_FALSE(presenter.displaySetupActive);
  EXPECT_NE(psxVramPixels, nullptr);
  EXPECT_EQ(presenter.frameCount, frames + 1);  // the picture is shown at once
  EXPECT_EQ(client_width(), 640);
  EXPECT_EQ(client_height(), 480);
  EXPECT_EQ(client_pixel(100, 100), k565Green);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  // And the hot keys work again.
  key(PLAT_VK_F7);
  EXPECT_TRUE(presentState.statsDisplay);
}

TEST_F(WindowHookTest, HidingAndShowingDoTheSame) {
  // Mode 3 shows the picture at its own size, so the client area is 320 wide instead of 640.
  run_with_picture(Settings{.blitMode = 3});
  EXPECT_EQ(client_width(), 320);
  PLAT_WindowShow(window, PLAT_SW_HIDE);
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 0);
  PLAT_WindowShow(window, PLAT_SW_SHOW);
  EXPECT_TRUE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 1);
  // The set-up asks for the 640 x 480 of the run; the presentation fits it to the picture.
  EXPECT_EQ(client_width(), 320);
  EXPECT_EQ(client_pixel(100, 100), k565Red);
}

TEST_F(WindowHookTest, AFullScreenDisplayComesBackInItsMode) {
  run_with_picture(Settings{.startFullScreen = 1});
  GPUwriteStatus(0x08000041);  // 384 wide: 800 x 600
  ASSERT_EQ(SIM_Screen().width, 800);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  EXPECT_EQ(SIM_Screen().width, 1024);  // the desktop's mode
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_TRUE(presentState.displayOpen);
  EXPECT_EQ(SIM_Screen().width, 800);
  // The screen's centre falls on column 192 of the 384 now displayed, still inside the 320 columns
  // filled with red.
  EXPECT_EQ(SIM_ScreenPixel(400, 300), k565Red);
}

TEST_F(WindowHookTest, NothingComesBackThatWasNotSuspended) {
  // Before the first run, after GPUclose, and on a plain restore (the user sizing the window).
  SIM_SendMessage(window, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, 0);
  EXPECT_EQ(SIM_LiveDisplays(), 0);
  run_with_picture();
  const int creates = SIM_CallCount(SimDisplayOp::Create);
  SIM_SendMessage(window, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, 0);
  SIM_SendMessage(window, PLAT_WM_SHOWWINDOW, 1, 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates);
  // Closing while suspended must also end the suspension; otherwise the restore below would open a
  // display for a run that is over.
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  GPUclose();
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 0);
}

TEST_F(WindowHookTest, ARestoreDuringADisplaySetUpStartsNoOther) {
  run_with_picture();
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  const int creates = SIM_CallCount(SimDisplayOp::Create);
  // Raised by hand to imitate messages that arrive in the middle of a set-up. Both messages that
  // can bring the display back are tried while it is up.
  presenter.displaySetupActive = true;
  SIM_SendMessage(window, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, 0);
  SIM_SendMessage(window, PLAT_WM_SHOWWINDOW, 1, 0);
  presenter.displaySetupActive = false;
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates);
  // The ignored messages must leave the suspension in place, so that a later restore can still
  // bring the display back.
  EXPECT_TRUE(windowHook.displaySuspended);
  // A new run on the minimised window: its own set-up (which resizes the window) is the only one.
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  const int before = SIM_CallCount(SimDisplayOp::Create);
  GPUclose();
  ASSERT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), before + 1);
  EXPECT_EQ(SIM_LiveDisplays(), 1);
}

TEST_F(WindowHookTest, ARunOpenedAgainWhileSuspendedBuildsOneDisplay) {
  run_with_picture();
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  const int before = SIM_CallCount(SimDisplayOp::Create);
  // The host starts a run again without closing the suspended one.
  ASSERT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), before + 1);
  // The new run takes over from the suspended one. If the flag stayed set, the restore below would
  // build a second display.
  EXPECT_FALSE(windowHook.displaySuspended);
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), before + 1);
  EXPECT_EQ(SIM_LiveDisplays(), 1);
}

TEST_F(WindowHookTest, AFailedRestoreWaitsForTheNextRun) {
  run_with_picture();
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  // The fault is spent by the restore below: GPUopen at the end of the test succeeds without
  // anything removing it.
  SIM_InjectFault(SimDisplayOp::Create, PLAT_DDERR_GENERIC);
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_FALSE(presentState.displayOpen);
  // A failed restore drops the suspension. The next minimise finds no open display to suspend, so
  // the restore after it tries nothing, and only GPUopen starts again.
  EXPECT_FALSE(windowHook.displaySuspended);
  EXPECT_EQ(SIM_MessageBoxes().back().text, "Cannot open display\nQuitting.");
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  EXPECT_FALSE(presentState.displayOpen);
  ASSERT_EQ(GPUopen(window), 0);
  EXPECT_TRUE(presentState.displayOpen);
}

// ---------------------------------------------------------------------------------------
// Hot keys
// ---------------------------------------------------------------------------------------

TEST_F(WindowHookTest, HotKeysSetTheirFlags) {
  open();
  // Each row gives the flags one key must set, and a false means the key must leave that flag
  // alone. F7 has its own test because it toggles a setting.
  struct Case {
    int32_t code;
    bool clear, fullScreen, snapshot;
  } cases[] = {
      {PLAT_VK_SPACE, true, false, false}, {PLAT_VK_F5, true, false, false}, {PLAT_VK_F6, false, true, false},
      {PLAT_VK_F8, false, false, true},    {PLAT_VK_F9, true, false, false}, {0x41, false, false, false},
      {PLAT_VK_SHIFT, false, false, false}, {PLAT_VK_CONTROL, false, false, false},
  };
  for (const Case& c : cases) {
    // No presentation runs between the cases to consume the requests, so they are reset here; a
    // leftover flag would fail the next row.
    presentState.clearRequest = presentState.pendingFullScreen = presentState.pendingSnapshot = false;
    SIM_ClearMessages();
    key(c.code);
    EXPECT_EQ(presentState.clearRequest, c.clear) << c.code;
    EXPECT_EQ(presentState.pendingFullScreen, c.fullScreen) << c.code;
    EXPECT_EQ(presentState.pendingSnapshot, c.snapshot) << c.code;
    EXPECT_EQ(host_count(PLAT_WM_KEYDOWN), 1u) << c.code;
  }
}

TEST_F(WindowHookTest, F7TwiceLeavesTheStatisticsAsTheyWereAndRequestsTwoClears) {
  open(Settings{.enableFpsDisplay = 1});
  ASSERT_TRUE(presentState.statsDisplay);
  key(PLAT_VK_F7);
  EXPECT_FALSE(presentState.statsDisplay);
  EXPECT_TRUE(presentState.clearRequest);
  // Reset so that the second press has to make a request of its own.
  presentState.clearRequest = false;
  key(PLAT_VK_F7);
  EXPECT_TRUE(presentState.statsDisplay);
  EXPECT_TRUE(presentState.clearRequest);
}

TEST_F(WindowHookTest, F9CyclesTheZoomModes) {
  // The modes run 0, 1, 2, 3 and back to 0, but a window skips 2, the filtered mode. From 1, a
  // window goes to 3, 0, 1, 3, while full screen goes to 2, 3, 0, 1, 2. The largest 32-bit value
  // must also give 0, though adding one to it would overflow.
  struct Case {
    bool fullScreen;
    int32_t start;
    std::vector<int32_t> sequence;
  } cases[] = {
      {false, 1, {3, 0, 1, 3}},
      {false, 0, {1, 3, 0}},
      {false, 2, {3, 0}},
      {true, 1, {2, 3, 0, 1, 2}},
      // A stored mode outside the four comes back to the first.
      {false, 7, {0, 1}},
      {true, -5, {0, 1}},
      {true, 0x7FFFFFFF, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullScreen << " from " << c.start);
    open(Settings{.startFullScreen = c.fullScreen ? 1 : 0, .blitMode = c.start});
    // Opening keeps the stored mode even when it is out of range, such as 7 or -5; it is the key
    // press that brings it back to 0.
    EXPECT_EQ(presentState.blitMode, c.start);
    for (int32_t expected : c.sequence) {
      // Moves the clock on before each press, so that a notice time left from an earlier press
      // cannot pass the check below.
      SIM_AdvanceTime(40);
      presentState.clearRequest = false;
      key(PLAT_VK_F9);
      EXPECT_EQ(presentState.blitMode, expected);
      EXPECT_TRUE(presentState.clearRequest);
      EXPECT_EQ(presentState.blitNoticeTime, PLAT_TimeMs());
    }
    GPUclose();
  }
}

TEST_F(WindowHookTest, F9InAWindowAndInFullScreenAsTheUserSeesIt) {
  // 320 x 240 in a window from "interline": 1x1 shows the picture at its own size.
  open(Settings{.blitMode = 1});
  program(0x01, 240);
  key(PLAT_VK_F9);
  frame_present();
  EXPECT_EQ(client_width(), 320);
  key(PLAT_VK_F9);
  frame_present();
  EXPECT_EQ(client_width(), 640);
  EXPECT_EQ(presenter.effectiveBlitMode, kBlitStretch);
  // In full screen "filtered" is offered and used.
  key(PLAT_VK_F9);
  key(PLAT_VK_F6);
  frame_present();
  ASSERT_TRUE(VGA_IsFullScreen());
  key(PLAT_VK_F9);
  frame_present();
  EXPECT_EQ(presentState.blitMode, kBlitFiltered);
  EXPECT_EQ(presenter.effectiveBlitMode, kBlitFiltered);
}

TEST_F(WindowHookTest, F6AndF8ActAtTheNextPresentation) {
  run_with_picture();
  key(PLAT_VK_F6);
  // The key only records the request; the mode changes inside frame_present, and a second F6 goes
  // back the same way.
  EXPECT_FALSE(VGA_IsFullScreen());
  frame_present();
  EXPECT_TRUE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_ScreenPixel(320, 240), k565Red);
  key(PLAT_VK_F6);
  frame_present();
  EXPECT_FALSE(VGA_IsFullScreen());
  EXPECT_EQ(client_pixel(320, 240), k565Red);
  key(PLAT_VK_F8);
  EXPECT_TRUE(presentState.pendingSnapshot);
  frame_present();
  // The presentation consumes the request, so one press does not carry over to later frames.
  EXPECT_FALSE(presentState.pendingSnapshot);
}

}  // namespace
