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
  EXPECT_EQ(presenter.lastRequestedWidth, 640);
  EXPECT_EQ(presenter.lastRequestedHeight, 480);
  EXPECT_EQ(presenter.lastRequestedDepth, 16);
  EXPECT_EQ(drawTarget, &vramBitmap);
  EXPECT_EQ(PLAT_WindowGetProc(window), host_window_proc);
  EXPECT_NE(windowHook.previousWindowProc, nullptr);
  EXPECT_EQ(PLAT_WindowGetStyle(window), PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(psxVramPixels, psxVram);
  EXPECT_NE(lifeCycle.windowDC, nullptr);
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
  EXPECT_EQ(windowHook.previousWindowProc, nullptr);  // it stopped before the hook
  EXPECT_EQ(SIM_MessageBoxes().back().text, "Cannot open display\nQuitting.");
  // The next open repeats everything.
  EXPECT_EQ(GPUopen(window), 0);
  EXPECT_EQ(SIM_WindowTitle(window), "Host - F5 for help - F5 for help");
  EXPECT_EQ(SIM_CursorCount(), cursor + 2);
}

// A host that goes on after GPUopen failed: drawing, display lists, transfers, display
// programming, vertical blanks, hot keys and window changes, then closing. Nothing crashes,
// nothing more is reported, an upload made meanwhile is kept, and the close takes away
// whatever the failed open had built (in full screen, the changed display mode with it).
TEST_F(LifecycleTest, AHostThatGoesOnAfterAFailedOpen) {
  struct Case {
    const char* what;
    int32_t startFullScreen;
    SimPixelFormat desktop;
    SimDisplayOp op;
  };
  const Case cases[] = {
      {"no display object", 0, kSimRgb565, SimDisplayOp::Create},
      {"no primary surface", 0, kSimRgb565, SimDisplayOp::CreatePrimary},
      {"no full-screen access", 1, kSimRgb565, SimDisplayOp::SetCooperativeLevel},
      {"no full-screen primary surface", 1, kSimRgb565, SimDisplayOp::CreatePrimary},
      {"a palettised desktop", 0, kSimPal8, SimDisplayOp::Count},
  };
  for (const Case& c : cases) {
    SIM_SetDesktop(1024, 768, c.desktop);
    configure(Settings{.startFullScreen = c.startFullScreen});
    ASSERT_EQ(GPUinit(), 0);
    if (c.op != SimDisplayOp::Count) SIM_InjectFault(c.op, PLAT_DDERR_GENERIC);
    EXPECT_EQ(GPUopen(window), -1) << c.what;
    EXPECT_FALSE(presentState.displayOpen) << c.what;
    const size_t reports = SIM_MessageBoxes().size();
    EXPECT_GT(reports, 0u) << c.what;

    program(0x01 | 0x20, 480);  // interlaced: every vertical blank presents
    send({0x02FF0000u, xy(0, 0), xy(64, 32)});                                 // fill
    send({0x20FFFFFFu, xy(10, 10), xy(200, 20), xy(50, 200)});                 // polygon
    send({0xA0000000u, xy(300, 300), xy(2, 1), 0x7FFF001Fu});                  // upload
    send({0xC0000000u, xy(300, 300), xy(2, 1)});                               // download
    EXPECT_EQ(GPUreadData(), 0x7FFF001Fu) << c.what;
    HostRam ram;
    ram.node(0x100, 0xFFFFFF, {0x02001F00u, xy(400, 0), xy(16, 16)});
    GPUdmaChain(ram.data(), 0x100);
    for (int32_t k : {PLAT_VK_F5, PLAT_VK_F6, PLAT_VK_F7, PLAT_VK_F8, PLAT_VK_F9}) {
      SIM_SendMessage(window, PLAT_WM_KEYDOWN, uintptr_t(k), 0);
      GPUupdateLace();
    }
    PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
    PLAT_WindowShow(window, PLAT_SW_RESTORE);
    for (int i = 0; i < 10; ++i) GPUupdateLace();
    EXPECT_EQ(GPUclose(), 0) << c.what;
    EXPECT_EQ(GPUshutdown(), 0) << c.what;
    EXPECT_EQ(SIM_MessageBoxes().size(), reports) << c.what << ": " << SIM_MessageBoxes().back().text;
    EXPECT_EQ(psx_pixel(300, 300), 0x001Fu) << c.what;
    EXPECT_EQ(SIM_LiveDisplays() + SIM_LiveSurfaces() + SIM_LiveClippers(), 0) << c.what;
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0) << c.what;
    EXPECT_EQ(SIM_Screen().width, 1024) << c.what << ": the desktop mode is not back";
    EXPECT_EQ(SIM_Screen().height, 768) << c.what << ": the desktop mode is not back";
    EXPECT_TRUE(std::filesystem::is_empty(".")) << c.what << ": a snapshot without a picture";
    // The next case starts afresh.
    TearDown();
    SetUp();
  }
}

// A host procedure that destroys its window at the first resize: in full screen the display
// set-up still succeeds (it needs the window only before it resizes it), and what comes
// after it in GPUopen finds no window.
intptr_t PLAT_CALLBACK destroyed_on_resize(PlatWindow w, uint32_t message, uintptr_t, intptr_t) {
  if (message == PLAT_WM_SIZE) SIM_DestroyWindow(w);
  return 0;
}

TEST_F(LifecycleTest, AWindowWhoseProcedureCannotBeReadFailsTheOpen) {
  configure(Settings{.startFullScreen = 1});
  ASSERT_EQ(GPUinit(), 0);
  PlatWindow doomed = SIM_CreateWindow("Doomed", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 660, 520);
  PLAT_WindowSetProc(doomed, destroyed_on_resize);
  EXPECT_EQ(GPUopen(doomed), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].text, "GPUopen: GetWindowLong failed.\nExiting");
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "GPU : 493");
  EXPECT_EQ(windowHook.previousWindowProc, nullptr);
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
  EXPECT_EQ(lifeCycle.windowDC, nullptr);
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
  EXPECT_NE(lifeCycle.windowDC, nullptr);  // the context stays obtained
  // Again, and without a run: nothing happens.
  EXPECT_EQ(GPUclose(), 0);
  EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
}

TEST_F(LifecycleTest, ShutdownGivesTheContextBackOnce) {
  open();
  GPUclose();
  EXPECT_EQ(GPUshutdown(), 0);
  EXPECT_EQ(lifeCycle.windowDC, nullptr);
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
  EXPECT_EQ(out, presenter.presentationCount);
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
