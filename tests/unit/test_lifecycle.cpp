// The life cycle: what GPUinit takes from the settings, GPUopen's work on the host window
// (title suffix, cursor, hook, first display, drawing target) and its failures, a second
// run on the same window, GPUclose, GPUshutdown, and the host's questions.
#include <string>

#include "tests/unit/present_support.h"

namespace {

class LifecycleTest : public PresentTest {};

TEST_F(LifecycleTest, InitTakesTheLowestBytesOfItsSettings) {
  struct Case {
    Settings settings;
    bool fullScreen, stats;
  } cases[] = {
      {{0, 1, 1, 0, 0}, false, false},     {{1, 1, 1, 1, 2}, true, true},         {{0x100, 1, 1, 0x100, 3}, false, false},
      {{0x1FF, 1, 1, 0x102, 7}, true, true},
  };
  for (const Case& c : cases) {
    configure(c.settings);
    ASSERT_EQ(GPUinit(), 0);
    EXPECT_EQ(VGA_IsFullScreen(), c.fullScreen);
    EXPECT_EQ(presentState.statsDisplay, c.stats);
    EXPECT_EQ(presentState.blitMode, c.settings.blitMode);  // as stored, even outside 0-3
    EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
    EXPECT_EQ(psxVramPixels, nullptr);  // nothing to publish before a display
    EXPECT_EQ(SIM_LiveDisplays(), 0);
  }
  EXPECT_GE(SIM_FontsCreated(), 1);
}

TEST_F(LifecycleTest, OpenTiesThePluginToTheWindow) {
  const int32_t cursor = SIM_CursorCount();
  open();
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help");
  EXPECT_EQ(SIM_CursorCount(), cursor + 1);
  EXPECT_EQ(POS_GetHostWindow(), window);
  EXPECT_EQ(lastRequestedWidth, 640);
  EXPECT_EQ(lastRequestedHeight, 480);
  EXPECT_EQ(lastRequestedDepth, 16);
  EXPECT_EQ(drawTarget, &vramBitmap);
  EXPECT_EQ(PLAT_WindowGetProc(window), host_window_proc);
  EXPECT_NE(previousWindowProc, nullptr);
  EXPECT_EQ(PLAT_WindowGetStyle(window), PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(psxVramPixels, psxVram);
  EXPECT_NE(windowDC, nullptr);
  EXPECT_EQ(SIM_LiveDisplays(), 1);
}

TEST_F(LifecycleTest, OpenWhileOpenChangesNothing) {
  open();
  const int creates = SIM_CallCount(SimDisplayOp::Create);
  EXPECT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help");
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates);
}

TEST_F(LifecycleTest, TwoRunsOnOneWindowAddTheSuffixTwiceAndHookOnce) {
  open();
  ASSERT_EQ(GPUclose(), 0);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help");  // the window keeps its title
  EXPECT_EQ(PLAT_WindowGetProc(window), host_window_proc);  // and the hook
  ASSERT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help - F5 for help");
  // Hooked once: a message reaches the host's procedure exactly once.
  SIM_ClearMessages();
  SIM_SendMessage(window, PLAT_WM_CLOSE, 0, 0);
  EXPECT_EQ(SIM_HostMessages(window).size(), 1u);
}

TEST_F(LifecycleTest, ALongTitleKeeps199CharactersBeforeTheSuffix) {
  const std::string longTitle(250, 'T');
  PLAT_WindowSetTitle(window, longTitle.c_str());
  open();
  EXPECT_EQ(SIM_WindowTitle(window), std::string(199, 'T') + " - F5 for help");
}

TEST_F(LifecycleTest, AFailedDisplayFailsTheOpenAndLeavesWhatItReached) {
  ASSERT_EQ(GPUinit(), 0);
  SIM_InjectFault(SimDisplayOp::Create, PLAT_DDERR_GENERIC);
  const int32_t cursor = SIM_CursorCount();
  EXPECT_EQ(GPUopen(window), -1);
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help");
  EXPECT_EQ(SIM_CursorCount(), cursor + 1);
  EXPECT_EQ(POS_GetHostWindow(), window);
  EXPECT_EQ(previousWindowProc, nullptr);  // it stopped before the hook
  EXPECT_EQ(SIM_MessageBoxes().back().text, "Cannot open display\nQuitting.");
  // The next open repeats everything.
  EXPECT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help - F5 for help");
  EXPECT_EQ(SIM_CursorCount(), cursor + 2);
}

// A host procedure that destroys its window at the first resize: in full screen the display
// set-up still succeeds (it needs the window only before it resizes it), and what comes
// after it in GPUopen finds no window.
intptr_t PLAT_CALLBACK destroyed_on_resize(PlatWindow w, uint32_t message, uintptr_t, intptr_t) {
  if (message == PLAT_WM_SIZE) SIM_DestroyWindow(w);
  return 0;
}

TEST_F(LifecycleTest, AWindowWhoseProcedureCannotBeReadFailsTheOpen) {
  configure(Settings{1});
  ASSERT_EQ(GPUinit(), 0);
  PlatWindow doomed = SIM_CreateWindow("Doomed", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 660, 520);
  PLAT_WindowSetProc(doomed, destroyed_on_resize);
  EXPECT_EQ(GPUopen(doomed), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].text, "GPUopen: GetWindowLong failed.\nExiting");
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "GPU : 493");
  EXPECT_EQ(previousWindowProc, nullptr);
  // The state it reached stays: the display exists until GPUclose.
  EXPECT_EQ(SIM_LiveDisplays(), 1);
  GPUclose();
  EXPECT_EQ(SIM_LiveDisplays(), 0);
}

TEST_F(LifecycleTest, AWindowWithoutAContextFailsTheOpen) {
  // Hooked by an earlier run, so the next run goes straight on to the context.
  open();
  GPUclose();
  VGA_SetFullScreen(true);
  PlatWindow doomed = SIM_CreateWindow("Doomed", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 660, 520);
  PLAT_WindowSetProc(doomed, destroyed_on_resize);
  SIM_ClearMessageBoxes();
  EXPECT_EQ(GPUopen(doomed), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].text, "GPUopen: Can't create the HDC.\nExiting");
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "GPU : 506");
  EXPECT_EQ(windowDC, nullptr);
  EXPECT_EQ(psxVramPixels, nullptr);  // it stopped before publishing the video memory
}

TEST_F(LifecycleTest, CloseReleasesTheDisplayAndKeepsThePsxPlane) {
  open();
  put_pixel(5, 5, kPsxRed);
  EXPECT_EQ(GPUclose(), 0);
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_EQ(SIM_LiveDisplays(), 0);
  EXPECT_EQ(psxVramPixels, nullptr);
  EXPECT_FALSE(vramPlanesReady);
  EXPECT_EQ(psx_pixel(5, 5), kPsxRed);
  EXPECT_EQ(PLAT_WindowGetStyle(window), PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  EXPECT_NE(windowDC, nullptr);  // the context stays obtained
  // Again, and without a run: nothing happens.
  EXPECT_EQ(GPUclose(), 0);
  EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
}

TEST_F(LifecycleTest, ShutdownGivesTheContextBackOnce) {
  open();
  GPUclose();
  EXPECT_EQ(GPUshutdown(), 0);
  EXPECT_EQ(windowDC, nullptr);
  EXPECT_EQ(GPUshutdown(), 0);
  EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
}

TEST_F(LifecycleTest, UserDataAnswersTypesOneAndTwo) {
  uint32_t out = 77;
  EXPECT_EQ(GPUgetUserData(1, &out, nullptr), 1);
  EXPECT_EQ(out, 0u);  // as at load
  open();
  program(0x01, 240);
  frame_present();
  GPUclose();
  frame_present();  // counted while closed too
  EXPECT_EQ(GPUgetUserData(1, &out, nullptr), 1);
  EXPECT_EQ(out, presentationCount);
  EXPECT_EQ(out, 4u);  // range, mode, and the two calls

  SIM_SetDesktop(1024, 768, kSimBgr32);
  open();
  EXPECT_EQ(GPUgetUserData(2, &out, reinterpret_cast<void*>(0x1234)), 1);
  EXPECT_EQ(out, 1u);
  out = 77;
  for (int32_t type : {0, 3, -1, 1000}) {
    EXPECT_EQ(GPUgetUserData(type, &out, nullptr), 0);
    EXPECT_EQ(out, 77u);
  }
  EXPECT_EQ(GPUgetUserData(1, nullptr, nullptr), 0);
}

}  // namespace
