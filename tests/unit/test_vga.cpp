// Display set-up: the screen's format for every layout, windowed and full-screen set-up, the
// 24, 32, 16 fallback, every failure site, the mode switch with its fallback, release, and
// the visibility of a window.
#include <cstring>

#include "POS/dd_errors.h"
#include "tests/unit/display_support.h"

namespace {

TEST(SurfaceFormat, EveryRowOfTheTable) {
  struct Case {
    uint32_t bpp, red, green, blue;
    SurfaceFormat format;
  } cases[] = {
      {8, 0, 0, 0, kFormatPalette8},
      {8, 0xE0, 0x1C, 0x03, kFormatPalette8},
      {16, 0xF800, 0x07E0, 0x001F, kFormatRgb565},
      {16, 0x7C00, 0x03E0, 0x001F, kFormatRgb555},
      {16, 0x001F, 0x07E0, 0xF800, kFormatRgb555},  // any other 16-bit layout
      {24, 0x0000FF, 0x00FF00, 0xFF0000, kFormatRgb24},
      {24, 0xFF0000, 0x00FF00, 0x0000FF, kFormatOther24},
      {32, 0x0000FF, 0x00FF00, 0xFF0000, kFormatRgb32},
      {32, 0xFF0000, 0x00FF00, 0x0000FF, kFormatOther32},
      {32, 0x0000FF, 0x00FF00, 0xFF00FF, kFormatOther32},  // masks compared exactly
      {15, 0x7C00, 0x03E0, 0x001F, kFormatUnknown},
      {4, 0, 0, 0, kFormatUnknown},
      {0, 0, 0, 0, kFormatUnknown},
  };
  for (const Case& c : cases) {
    const PlatSurfaceDesc desc{640, 480, 1280, c.bpp, c.red, c.green, c.blue};
    EXPECT_EQ(vga_surface_format(desc), c.format) << c.bpp << " " << std::hex << c.red;
  }
}

class VgaTest : public DisplayTest {};

TEST_F(VgaTest, TheScreensFormatComesFromTheDesktop) {
  struct Case {
    SimPixelFormat desktop;
    SurfaceFormat format;
  } cases[] = {{kSimRgb565, kFormatRgb565}, {kSimRgb555, kFormatRgb555}, {kSimRgb24, kFormatRgb24},
               {kSimBgr24, kFormatOther24}, {kSimRgb32, kFormatRgb32},   {kSimBgr32, kFormatOther32},
               {kSimPal8, kFormatPalette8}};
  for (const Case& c : cases) {
    SIM_SetDesktop(800, 600, c.desktop);
    open(640, 480, 16);
    EXPECT_EQ(VGA_Screen.format, c.format);
    EXPECT_EQ(VGA_Screen.bpp, c.desktop.bpp);
    VGA_DisplayRelease();
  }
}

TEST_F(VgaTest, WindowedSetUpSizesTheClientAreaAndClipsToTheWindow) {
  open(640, 480, 16);
  EXPECT_FALSE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_NORMAL);
  int32_t cw = 0, ch = 0;
  ASSERT_TRUE(SIM_WindowClientSize(window, &cw, &ch));
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  EXPECT_EQ(PLAT_WindowGetStyle(window), PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(SIM_Screen().width, 1024);  // the desktop mode stays

  EXPECT_EQ(VGA_Screen.surface, vgaPrimary);
  EXPECT_EQ(VGA_Screen.pixels, nullptr);
  EXPECT_EQ(VGA_Screen.width, 1024);
  EXPECT_EQ(VGA_Screen.height, 768);
  EXPECT_EQ(VGA_Screen.pitch, 2048);
  EXPECT_EQ(VGA_Screen.bpp, 16);
  EXPECT_EQ(VGA_Screen.flags, BMP_VIDMEM);
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(vgaPrimary, &info));
  EXPECT_TRUE(info.primary);
  EXPECT_TRUE(info.clipped);
  EXPECT_EQ(SIM_LiveClippers(), 1);
}

// The window rectangle for a client area: in a window it wraps the frame of whatever style
// the window has, so that sizing the window by it gives exactly the client area asked for;
// in full screen it is the area itself, whatever the style.
TEST_F(VgaTest, TheWindowRectangleForAClientAreaFollowsTheStyle) {
  struct Case {
    uint32_t style;
    bool fullScreen;
    int32_t width, height;
  } cases[] = {
      {PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, false, 640, 480}, {PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, false, 256, 224},
      {PLAT_WS_VISIBLE | PLAT_WS_BORDER, false, 320, 240},           {PLAT_WS_VISIBLE, false, 512, 480},
      {PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, true, 640, 480},  {PLAT_WS_VISIBLE, true, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " full screen " << c.fullScreen);
    VGA_SetFullScreen(c.fullScreen);
    PLAT_WindowSetStyle(window, c.style);
    const PlatRect frame = VGA_WindowRectFor(window, c.width, c.height);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    if (c.fullScreen) {
      // The set-up makes the window bare before sizing it by this.
      EXPECT_EQ(frame.right, c.width);
      EXPECT_EQ(frame.bottom, c.height);
      continue;
    }
    PLAT_WindowSetPos(window, 0, 0, frame.right, frame.bottom, PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER);
    int32_t cw = 0, ch = 0;
    ASSERT_TRUE(SIM_WindowClientSize(window, &cw, &ch));
    EXPECT_EQ(cw, c.width);
    EXPECT_EQ(ch, c.height);
  }
  VGA_SetFullScreen(false);
}

TEST_F(VgaTest, FullScreenSetUpSetsTheModeAndClearsTheScreen) {
  open(640, 480, 16, true);
  EXPECT_TRUE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_EXCLUSIVE_FULLSCREEN);
  EXPECT_EQ(SIM_Screen().width, 640);
  EXPECT_EQ(SIM_Screen().height, 480);
  EXPECT_EQ(PLAT_WindowGetStyle(window), PLAT_WS_VISIBLE);
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.right, 640);
  EXPECT_EQ(frame.bottom, 480);
  EXPECT_EQ(VGA_Screen.width, 640);
  EXPECT_EQ(VGA_Screen.bpp, 16);
  EXPECT_EQ(SIM_LiveClippers(), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), 1);

  VGA_DisplayRelease();
  EXPECT_EQ(SIM_Screen().width, 1024);  // the desktop mode is back
  EXPECT_EQ(SIM_CooperativeLevel(), 0u);
  EXPECT_TRUE(VGA_IsFullScreen());  // the flag stays for the next set-up
}

// 24 bits falls back to 32, then 16; a depth the card lacks altogether, 24 included, goes on
// in the mode in force (the desktop's here) without a message, the display ready.
TEST_F(VgaTest, RefusedModesGoOnInTheModeInForce) {
  struct Case {
    std::vector<SimDisplayMode> modes;
    int32_t bpp;          // requested
    int32_t screenWidth;  // of the mode in force
    int32_t screenBpp;
  } cases[] = {
      {{{640, 480, 24}, {640, 480, 32}, {640, 480, 16}}, 24, 640, 24},
      {{{640, 480, 16}, {640, 480, 32}}, 24, 640, 32},
      {{{640, 480, 16}}, 24, 640, 16},
      {{{800, 600, 24}}, 24, 1024, 16},
      {{}, 24, 1024, 16},
      {{{640, 480, 32}}, 16, 1024, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.modes.size() << " modes, " << c.bpp << " bits");
    SIM_SetDisplayModes(c.modes);
    VGA_SetFullScreen(true);
    EXPECT_EQ(VGA_DisplaySet(640, 480, c.bpp), 0);
    EXPECT_EQ(SIM_Screen().width, c.screenWidth);
    EXPECT_EQ(VGA_Screen.width, c.screenWidth);
    EXPECT_EQ(VGA_Screen.bpp, c.screenBpp);
    EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_EXCLUSIVE_FULLSCREEN);
    EXPECT_EQ(SIM_LiveDisplays(), 1);
    VGA_DisplayRelease();
  }
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(VgaTest, EveryFailureIsReportedAtItsSite) {
  struct Case {
    SimDisplayOp op;
    bool fullScreen;
    const char* caption;
  } cases[] = {
      {SimDisplayOp::Create, false, "POS/Vga : 312"},
      {SimDisplayOp::SetCooperativeLevel, true, "POS/Vga : 351"},
      {SimDisplayOp::SetCooperativeLevel, false, "POS/Vga : 372"},
      {SimDisplayOp::CreatePrimary, false, "POS/Vga : 385"},
      {SimDisplayOp::CreateClipper, false, "POS/Vga : 393"},
      {SimDisplayOp::ClipperSetWindow, false, "POS/Vga : 398"},
  };
  for (const Case& c : cases) {
    SIM_ClearMessageBoxes();
    SIM_InjectFault(c.op, PLAT_DDERR_GENERIC);
    VGA_SetFullScreen(c.fullScreen);
    EXPECT_EQ(VGA_DisplaySet(640, 480, 16), -1) << c.caption;
    ASSERT_EQ(SIM_MessageBoxes().size(), 1u) << c.caption;
    EXPECT_EQ(SIM_MessageBoxes()[0].caption, c.caption);
    EXPECT_EQ(SIM_MessageBoxes()[0].text, DD_ErrorName(PLAT_DDERR_GENERIC));
    EXPECT_EQ(SIM_MessageBoxes()[0].owner, window);
    EXPECT_EQ(VGA_Screen.width, 0);
    VGA_DisplayRelease();
  }
}

TEST_F(VgaTest, AnUnreadableDescriptionLeavesTheScreenEmpty) {
  SIM_InjectFault(SimDisplayOp::GetDesc, PLAT_DDERR_GENERIC);
  VGA_SetFullScreen(true);
  EXPECT_EQ(VGA_DisplaySet(640, 480, 16), 0);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "POS/Vga : 458");
  EXPECT_EQ(SIM_MessageBoxes()[0].text, "VGA_DisplaySet: can't obtain surface description");
  const Bitmap empty{};
  EXPECT_EQ(std::memcmp(&VGA_Screen, &empty, sizeof empty), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), 0);
  // Nothing is drawn on an empty screen.
  uint16_t pixels[16] = {};
  Bitmap source{nullptr, reinterpret_cast<uint8_t*>(pixels), 4, 4, 8, 16, 15, BMP_SYSMEM};
  EXPECT_EQ(VGA_Blit(&source, {0, 0, 4, 4}, {0, 0, 8, 8}, kBlitStretch), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 0);
}

TEST_F(VgaTest, SetFullScreenBeforeAnyDisplayOnlyRecordsTheMode) {
  EXPECT_EQ(VGA_SetFullScreen(true), 0);
  EXPECT_TRUE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), 0);
  EXPECT_EQ(VGA_SetFullScreen(false), 0);
  EXPECT_FALSE(VGA_IsFullScreen());
}

TEST_F(VgaTest, SetFullScreenSwitchesAnOpenDisplay) {
  open(640, 480, 16);
  EXPECT_EQ(VGA_SetFullScreen(true), 0);
  EXPECT_TRUE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_Screen().width, 640);
  EXPECT_EQ(VGA_Screen.width, 640);
  EXPECT_EQ(VGA_SetFullScreen(true), 0);  // already there: nothing happens
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), 2);
  EXPECT_EQ(VGA_SetFullScreen(false), 0);
  EXPECT_EQ(SIM_Screen().width, 1024);
  EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_NORMAL);
}

// Closing a full-screen display gives the desktop its own mode back whichever of the steps
// that ask for it is refused: the restore, the return to shared use (which ends the mode
// too), or both (the release of the display object ends exclusive use last). Nothing is
// reported, and the display is gone.
TEST_F(VgaTest, ClosingFullScreenAlwaysGivesTheDesktopItsModeBack) {
  const std::vector<std::vector<SimDisplayOp>> refusals = {
      {SimDisplayOp::RestoreMode},
      {SimDisplayOp::SetCooperativeLevel},
      {SimDisplayOp::RestoreMode, SimDisplayOp::SetCooperativeLevel}};
  SIM_SetDesktop(1024, 768, kSimBgr24);
  for (const std::vector<SimDisplayOp>& refused : refusals) {
    open(640, 480, 16, true);
    ASSERT_EQ(SIM_Screen().width, 640);
    for (SimDisplayOp op : refused) SIM_InjectFault(op, PLAT_DDERR_GENERIC);
    VGA_DisplayRelease();
    EXPECT_EQ(SIM_Screen().width, 1024) << refused.size();
    EXPECT_EQ(SIM_Screen().format.bpp, 24u) << refused.size();
    EXPECT_EQ(SIM_LiveDisplays(), 0);
    EXPECT_TRUE(SIM_MessageBoxes().empty());
  }
}

TEST_F(VgaTest, AFailedSwitchFallsBackToTheModeInForce) {
  open(640, 480, 16);
  SIM_InjectFault(SimDisplayOp::SetCooperativeLevel, PLAT_DDERR_GENERIC);
  EXPECT_EQ(VGA_SetFullScreen(true), 0);
  EXPECT_FALSE(VGA_IsFullScreen());
  EXPECT_EQ(VGA_Screen.width, 1024);  // windowed again, on the desktop
  EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_NORMAL);
  EXPECT_EQ(reports(), std::vector<std::string>{"POS/Vga : 351 DDERR_GENERIC"});

  // Both set-ups fail: -1, the flag at the previous mode.
  SIM_InjectFault(SimDisplayOp::SetCooperativeLevel, PLAT_DDERR_GENERIC, 2);
  EXPECT_EQ(VGA_SetFullScreen(true), -1);
  EXPECT_FALSE(VGA_IsFullScreen());
}

TEST_F(VgaTest, ReleaseTwiceIsHarmless) {
  open(640, 480, 16);
  VGA_DisplayRelease();
  VGA_DisplayRelease();
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::ReleaseDisplay), 1);
  EXPECT_EQ(VGA_Screen.width, 0);
  EXPECT_EQ(vgaPrimary, nullptr);
}

TEST_F(VgaTest, VisibilityOfTheWindow) {
  open(320, 240, 16);
  // The window is at (0, 0): its client area starts at (4, 23) on screen.
  int32_t cx = 0, cy = 0;
  PLAT_WindowClientToScreen(window, &cx, &cy);
  struct Case {
    const char* what;
    int32_t dx, dy;  // window moved by
    PlatRect cover;
    int visibility;
  } cases[] = {
      {"uncovered", 0, 0, {0, 0, 0, 0}, 0},
      {"covered elsewhere", 0, 0, {500, 500, 600, 600}, 0},
      {"dragged partly off the desktop", 800, 0, {0, 0, 0, 0}, 1},
      {"off the top", 0, -30, {0, 0, 0, 0}, 1},
      {"bottom half covered", 0, 0, {0, cy + 120, 1024, 768}, 1},
      {"a corner covered", 0, 0, {cx + 300, cy + 200, 1024, 768}, 1},
      {"a hole in the middle", 0, 0, {cx + 100, cy + 100, cx + 110, cy + 110}, 1},
      {"wholly covered", 0, 0, {0, 0, 1024, 768}, 2},
  };
  for (const Case& c : cases) {
    PLAT_WindowSetPos(window, c.dx, c.dy, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
    SIM_SetWindowCover(window, c.cover);
    EXPECT_EQ(vga_visibility(window), c.visibility) << c.what;
  }
  SIM_SetWindowCover(window, {0, 0, 0, 0});
  PLAT_WindowSetPos(window, 0, 0, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  PLAT_WindowShow(window, PLAT_SW_HIDE);
  EXPECT_EQ(vga_visibility(window), 2);
  PLAT_WindowShow(window, PLAT_SW_SHOW);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  EXPECT_EQ(vga_visibility(window), 2);
}

}  // namespace
