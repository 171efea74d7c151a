// Frame presentation on the simulated platform: display requests and the screen-format
// check with its messages, window fitting and doubling, the drawing-area height rule, the
// full-screen modes and positions, the 24-bit picture, the whole-VRAM view, display areas
// past the planes, the frame rate, skipped frames and the pending hot-key work.
#include "tests/unit/present_support.h"

namespace {

class PresentationTest : public PresentTest {
 protected:
  // Opens the plugin and programs a picture of width code `mode` and `lines` lines.
  void show(uint32_t mode, int lines, const Settings& s = Settings{}, int startX = 0, int startY = 0) {
    open(s);
    program(mode, lines, startX, startY);
  }
};

// ---------------------------------------------------------------------------------------
// Display requests and the format check
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, AnUnchangedRequestDoesNothingAndZerosStandForTheLastValues) {
  open();
  EXPECT_EQ(presenter.lastRequestedWidth, 640);
  EXPECT_EQ(presenter.lastRequestedHeight, 480);
  EXPECT_EQ(presenter.lastRequestedDepth, 16);
  const int creates = SIM_CallCount(SimDisplayOp::Create);
  EXPECT_EQ(display_set_mode(640, 480, 16), 0);
  EXPECT_EQ(display_set_mode(0, 0, 0), 0);
  EXPECT_EQ(display_set_mode(0, 480, 0), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates);
  // A new size with the last depth goes ahead and is recorded.
  EXPECT_EQ(display_set_mode(320, 0, 0), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Create), creates + 1);
  EXPECT_EQ(presenter.lastRequestedWidth, 320);
  EXPECT_EQ(presenter.lastRequestedHeight, 480);
  EXPECT_EQ(client_width(), 320);
  EXPECT_TRUE(presentState.displayOpen);
  EXPECT_FALSE(presenter.displaySetupActive);
}

TEST_F(PresentationTest, AFailedSetUpSaysSoAndLeavesTheDisplayClosed) {
  open();
  SIM_InjectFault(SimDisplayOp::Create, PLAT_DDERR_GENERIC);
  SIM_ClearMessageBoxes();
  EXPECT_EQ(display_set_mode(800, 600, 16), -1);
  ASSERT_FALSE(SIM_MessageBoxes().empty());
  EXPECT_EQ(SIM_MessageBoxes().back().text, "Cannot open display\nQuitting.");
  EXPECT_EQ(SIM_MessageBoxes().back().caption, "Orvelle Software Rendering Driver");
  EXPECT_FALSE(presentState.displayOpen);
  EXPECT_FALSE(presenter.displaySetupActive);
  // Every later presentation returns at once; the same request again counts as no change.
  program(1, 240);
  EXPECT_EQ(presenter.frameCount, 0u);
  EXPECT_EQ(display_set_mode(0, 0, 0), 0);
  EXPECT_FALSE(presentState.displayOpen);
}

TEST_F(PresentationTest, FullScreenSetUpClearsTheWholeScreen) {
  configure(Settings{.startFullScreen = 1});
  ASSERT_EQ(GPUinit(), 0);
  SIM_SetTime(5000);
  ASSERT_EQ(GPUopen(window), 0);
  ASSERT_TRUE(VGA_IsFullScreen());
  SIM_FillScreen(0xFFFF);
  EXPECT_EQ(display_set_mode(800, 600, 16), 0);
  for (int32_t y : {0, 300, 599})
    for (int32_t x : {0, 400, 799}) EXPECT_EQ(SIM_ScreenPixel(x, y), 0u) << x << "," << y;
  // Every full-screen set-up starts the help reminder.
  EXPECT_EQ(presentState.helpReminderTime, 5000u);
}

TEST_F(PresentationTest, TheScreensFormatChoosesTheDisplayType) {
  struct Case {
    SimPixelFormat desktop;
    int type;
  } cases[] = {{kSimRgb565, 16}, {kSimRgb555, 15}, {kSimBgr24, 15}, {kSimBgr32, 15}};
  for (const Case& c : cases) {
    SIM_SetDesktop(1024, 768, c.desktop);
    open();
    EXPECT_EQ(fillerSlots.displayType, c.type);
    EXPECT_TRUE(vramPlanesReady);
    // Opening in a window starts no help reminder.
    EXPECT_EQ(presentState.helpReminderTime, 0u);
    GPUclose();
  }
}

TEST_F(PresentationTest, ScreensTheRasteriserCannotServeAreRefusedWithTheirMessages) {
  struct Case {
    SimPixelFormat desktop;
    const char* text;
    int liveDisplays;  // the unsupported format leaves the display set up
  } cases[] = {
      {kSimPal8,
       "Sorry but this display driver requires\nyou to run at at least 16 bit color\nit's almost 1999 and if you have "
       "enough\nCPU power to run a PlayStation emulator\nthen I'm sure you are able to switch your\ndesktop to 16 bit "
       "color.\nRemeber to switch in full-screen for better\nperformance\n\nQuitting. 8",
       0},
      {kSimRgb24, "Unsupported video format 0x00000018\n\nQuitting.", 1},
      {kSimRgb32, "Unsupported video format 0x00000020\n\nQuitting.", 1},
  };
  for (const Case& c : cases) {
    SIM_SetDesktop(1024, 768, c.desktop);
    SIM_ClearMessageBoxes();
    configure(Settings{});
    ASSERT_EQ(GPUinit(), 0);
    EXPECT_EQ(GPUopen(window), -1);
    ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
    EXPECT_EQ(SIM_MessageBoxes()[0].text, c.text);
    EXPECT_EQ(SIM_MessageBoxes()[0].caption, "Orvelle Software Rendering Driver");
    EXPECT_EQ(SIM_LiveDisplays(), c.liveDisplays);
    EXPECT_FALSE(presentState.displayOpen);
    VGA_DisplayRelease();
  }
}

TEST_F(PresentationTest, AChangeOfDisplayTypeRebuildsTheDisplayPlane) {
  // Full screen on a card whose 16-bit modes are RGB565 and whose 24-bit modes want blue
  // lowest (drawn as RGB555): a 24-bit picture and back to 16 bits changes the type twice.
  show(0x01, 240, Settings{.startFullScreen = 1});
  put_pixel(10, 10, kPsxRed);
  EXPECT_EQ(display_pixel(10, 10), k565Red);
  GPUwriteStatus(0x08000011);
  EXPECT_EQ(SIM_Screen().format.bpp, 24u);
  EXPECT_EQ(fillerSlots.displayType, 15);
  EXPECT_EQ(display_pixel(10, 10), 0x7C00);
  GPUwriteStatus(0x08000001);
  EXPECT_EQ(SIM_Screen().format.bpp, 16u);
  EXPECT_EQ(fillerSlots.displayType, 16);
  EXPECT_EQ(display_pixel(10, 10), k565Red);
}

// ---------------------------------------------------------------------------------------
// Window fitting, doubling and the drawing area
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, TheWindowFitsTheOutputSize) {
  struct Case {
    int blitMode;
    uint32_t mode;
    int lines;
    int32_t width, height;
  } cases[] = {
      {0, 0x01, 240, 640, 480}, {3, 0x01, 240, 320, 240}, {1, 0x01, 240, 640, 480}, {2, 0x01, 240, 640, 480},
      {0, 0x01, 256, 640, 512},  // below 282 lines: doubled
      {0, 0x01, 288, 640, 288},  // not doubled
      {0, 0x00, 240, 512, 480}, {0, 0x41, 240, 768, 480}, {0, 0x02, 240, 512, 480}, {0, 0x03, 240, 640, 480},
      {0, 0x07, 240, 640, 480},  // double height: 480 lines, not doubled again
      {3, 0x07, 240, 640, 480}, {3, 0x00, 256, 256, 256}, {7, 0x01, 240, 640, 480},  // any mode but 1x1 doubles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blit " << c.blitMode << " mode 0x" << std::hex << c.mode << std::dec << " "
                                    << c.lines << " lines");
    show(c.mode, c.lines, Settings{.blitMode = c.blitMode});
    EXPECT_EQ(client_width(), c.width);
    EXPECT_EQ(client_height(), c.height);
    GPUclose();
    displayState = DisplayState{};
  }
}

TEST_F(PresentationTest, FittingKeepsTheWindowsPlace) {
  open();
  PLAT_WindowSetPos(window, 200, 100, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  PlatRect before{};
  PLAT_WindowGetRect(window, &before);
  program(0x01, 240, 0, 0);
  GPUwriteStatus(0x08000041);
  PlatRect after{};
  PLAT_WindowGetRect(window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(client_width(), 768);
}

TEST_F(PresentationTest, APictureALittleHigherThanTheDrawingAreaShowsTheArea) {
  struct Case {
    int areaBottom;  // inclusive; the area starts at line 0
    int32_t height;  // client height for 240 lines in mode 3
  } cases[] = {{223, 224}, {199, 240}, {207, 240}, {208, 209}, {239, 240}, {511, 240}, {-1, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areaBottom);
    if (c.areaBottom >= 0) {
      set_area(0, 0, 1023, c.areaBottom);
    } else {
      set_area(0, 100, 1023, 90);  // an area that ends above its start
      EXPECT_LE(drawState.areaRect.h, 0);
    }
    show(0x01, 240, Settings{.blitMode = 3});
    EXPECT_EQ(client_height(), c.height);
    GPUclose();
    displayState = DisplayState{};
  }
}

TEST_F(PresentationTest, ThePictureIsCopiedDoubledToTheClientArea) {
  open();
  fill(0, 0, 320, 240, kPsxBlue);
  fill(0, 0, 160, 120, kPsxRed);
  fill(160, 120, 160, 120, kPsxGreen);
  program(0x01, 240);
  EXPECT_EQ(client_pixel(0, 0), k565Red);
  EXPECT_EQ(client_pixel(319, 239), k565Red);
  EXPECT_EQ(client_pixel(320, 0), k565Blue);
  EXPECT_EQ(client_pixel(639, 479), k565Green);
  EXPECT_EQ(client_pixel(320, 240), k565Green);
  EXPECT_EQ(presenter.frameCount, 1u);  // the range came first: only the mode command presented a frame
}

TEST_F(PresentationTest, TheDisplayStartMovesThePicture) {
  open();
  fill(0, 0, 320, 240, kPsxBlue);
  fill(320, 256, 320, 240, kPsxRed);
  program(0x01, 240);
  EXPECT_EQ(client_pixel(100, 100), k565Blue);
  GPUwriteStatus(0x05000000u | 256u << 10 | 320u);
  EXPECT_EQ(client_pixel(100, 100), k565Red);
}

// ---------------------------------------------------------------------------------------
// Full screen
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, FullScreenModesAndPositions) {
  struct Case {
    uint32_t mode;
    int lines;
    int32_t screenWidth, screenHeight, x, y, width, height;
  } cases[] = {
      {0x01, 240, 640, 480, 0, 0, 640, 480},   {0x00, 240, 640, 480, 64, 0, 512, 480},
      {0x40, 240, 800, 600, 32, 60, 736, 480}, {0x41, 240, 800, 600, 16, 60, 768, 480},
      {0x07, 240, 640, 480, 0, 0, 640, 480},   {0x06, 240, 640, 480, 64, 0, 512, 480},
      {0x01, 240, 640, 480, 0, 0, 640, 480},  // back from 800 x 600
  };
  show(0x01, 240, Settings{.startFullScreen = 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
    fill(0, 0, 640, 480, kPsxWhite);
    program(c.mode, c.lines);
    frame_present();
    ASSERT_EQ(SIM_Screen().width, c.screenWidth);
    ASSERT_EQ(SIM_Screen().height, c.screenHeight);
    EXPECT_EQ(SIM_ScreenPixel(c.x, c.y + 100), k565White);
    EXPECT_EQ(SIM_ScreenPixel(c.x + c.width - 1, c.y + c.height - 1), k565White);
    if (c.x > 0) {
      EXPECT_EQ(SIM_ScreenPixel(c.x - 1, c.y + 100), 0u);
    }
    if (c.y > 0) {
      EXPECT_EQ(SIM_ScreenPixel(c.x + 100, c.y - 1), 0u);
    }
    if (c.x + c.width < c.screenWidth) {
      EXPECT_EQ(SIM_ScreenPixel(c.x + c.width, c.y + 100), 0u);
    }
    if (c.y + c.height < c.screenHeight) {
      EXPECT_EQ(SIM_ScreenPixel(c.x + 100, c.y + c.height), 0u);
    }
  }
}

TEST_F(PresentationTest, FullScreenAsksForTwentyFourBitsForA24BitPicture) {
  show(0x11, 240, Settings{.startFullScreen = 1});
  EXPECT_EQ(presenter.lastRequestedDepth, 24);
  EXPECT_EQ(SIM_Screen().format.bpp, 24u);
  GPUwriteStatus(0x08000001);
  EXPECT_EQ(presenter.lastRequestedDepth, 16);
}

// A card that refuses every full-screen mode (Wine on a screen without them): a 24-bit
// picture carries on in the mode in force like a 16-bit one, without a message, and the
// display stays usable for snapshots, later 16-bit pictures and the way back to a window.
TEST_F(PresentationTest, A24BitPictureOnACardWithoutItsModesGoesOnInTheModeInForce) {
  SIM_SetDisplayModes({});
  show(0x01, 240, Settings{.startFullScreen = 1});
  ASSERT_EQ(SIM_Screen().width, 1024);
  fill(0, 0, 640, 480, 0xFFFF);  // bytes of 0xFF: 3-byte white pixels
  program(0x11, 240);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  EXPECT_TRUE(presentState.displayOpen);
  EXPECT_EQ(presenter.lastRequestedDepth, 24);
  EXPECT_EQ(SIM_Screen().width, 1024);
  // The picture, centred on the 1024 x 768 desktop mode and converted to its RGB565.
  EXPECT_EQ(SIM_ScreenPixel(192 + 100, 144 + 100), 0xFFFFu);

  presentState.pendingSnapshot = true;
  frame_present();
  EXPECT_TRUE(std::filesystem::exists("zyn0001.bmp"));
  fill(0, 0, 640, 480, kPsxGreen);
  program(0x01, 240);
  EXPECT_EQ(presenter.lastRequestedDepth, 16);
  EXPECT_EQ(SIM_ScreenPixel(192 + 100, 144 + 100), k565Green);
  presentState.pendingFullScreen = true;
  frame_present();
  EXPECT_FALSE(VGA_IsFullScreen());
  EXPECT_EQ(client_pixel(100, 100), k565Green);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

// ---------------------------------------------------------------------------------------
// 24-bit pictures and the whole-VRAM view
// ---------------------------------------------------------------------------------------

// Writes a 3-byte pixel (red, green, blue) at 3-byte pixel `x` of PSX-plane row `y`.
void put_pixel24(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* row = reinterpret_cast<uint8_t*>(psxVram + vram_index(0, y));
  row[3 * x] = r;
  row[3 * x + 1] = g;
  row[3 * x + 2] = b;
}

TEST_F(PresentationTest, A24BitPictureIsReadFromThePsxPlaneIn3BytePixels) {
  open(Settings{.blitMode = 3});
  put_pixel24(63, 20, 0x00, 0xF8, 0x00);
  put_pixel24(64, 20, 0xF8, 0x00, 0x00);
  put_pixel24(65, 20, 0x00, 0x00, 0xF8);
  program(0x11, 240, 96, 20);
  EXPECT_EQ(client_pixel(0, 0), k565Red);
  EXPECT_EQ(client_pixel(1, 0), k565Blue);
  // The blit reads through a description of its own: the shared one is left as it is.
  EXPECT_EQ(vramBitmap.bpp, 16);
  EXPECT_EQ(vramBitmap.width, 1024);
  EXPECT_EQ(vramBitmap.format, 15);
}

TEST_F(PresentationTest, CtrlShowsTheWholeDisplayPlaneAlsoWhileSkipping) {
  SIM_SetDesktop(1280, 1024, kSimRgb565);
  open();
  fill(1000, 500, 24, 12, kPsxGreen);
  program(0x01, 240);
  SIM_SetKeyDown(PLAT_VK_CONTROL, true);
  pacing.skipFlag = true;
  frame_present();
  EXPECT_EQ(client_width(), 1024);
  EXPECT_EQ(client_height(), 512);
  EXPECT_EQ(client_pixel(1010, 505), k565Green);
  EXPECT_EQ(client_pixel(990, 505), 0u);
  // Released: back to the picture, and nothing is blitted while skipping.
  SIM_SetKeyDown(PLAT_VK_CONTROL, false);
  frame_present();
  EXPECT_EQ(client_width(), 640);
  EXPECT_EQ(client_pixel(0, 0), 0u);
}

TEST_F(PresentationTest, CtrlDoesNothingInFullScreen) {
  show(0x01, 240, Settings{.startFullScreen = 1});
  SIM_SetKeyDown(PLAT_VK_CONTROL, true);
  EXPECT_FALSE(frame_housekeeping());
  frame_present();
  EXPECT_EQ(SIM_Screen().width, 640);
}

// ---------------------------------------------------------------------------------------
// Display areas past the planes
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, AnAreaPastTheLastRowShowsOnlyTheRowsInThePlane) {
  open(Settings{.blitMode = 3});
  fill(0, 400, 320, 112, kPsxRed);
  program(0x01, 240, 0, 400);
  EXPECT_EQ(client_height(), 240);
  EXPECT_EQ(client_pixel(10, 0), k565Red);
  EXPECT_EQ(client_pixel(10, 111), k565Red);
  EXPECT_EQ(client_pixel(10, 112), 0u);
  EXPECT_EQ(client_pixel(10, 239), 0u);
}

TEST_F(PresentationTest, A24BitAreaPastTheLastRowNeverShowsTheDisplayPlane) {
  open(Settings{.blitMode = 3});
  // The display plane's first rows would show as colour right under the PSX plane.
  for (uint32_t i = kDisplayPlaneOffset; i < kDisplayPlaneOffset + 200 * 1024; ++i) psxVram[i] = 0xFFFF;
  for (int y = 400; y < 512; ++y) put_pixel24(0, y, 0xF8, 0, 0);
  program(0x11, 240, 0, 400);
  EXPECT_EQ(client_pixel(0, 111), k565Red);
  EXPECT_EQ(client_pixel(0, 112), 0u);
  EXPECT_EQ(client_pixel(40, 200), 0u);
}

TEST_F(PresentationTest, AnAreaPastTheLastColumnShowsOnlyTheColumnsInTheRow) {
  open(Settings{.blitMode = 3});
  fill(1000, 0, 24, 240, kPsxBlue);
  program(0x01, 240, 1000, 0);
  EXPECT_EQ(client_pixel(0, 10), k565Blue);
  EXPECT_EQ(client_pixel(23, 10), k565Blue);
  EXPECT_EQ(client_pixel(24, 10), 0u);
  EXPECT_EQ(client_pixel(319, 10), 0u);
}

TEST_F(PresentationTest, StartsAtTheFarEndsOfEveryRangeReadNothingOutsideTheArray) {
  for (int blitMode : {0, 3}) {
    open(Settings{.blitMode = blitMode});
    for (uint32_t mode : {0x01u, 0x11u, 0x03u, 0x13u, 0x07u}) {
      for (int startY : {0, 300, 511, 512, 900, 1023}) {
        for (int startX : {0, 700, 1020, 1023}) {
          SCOPED_TRACE(testing::Message() << std::hex << mode << std::dec << " " << startX << "," << startY);
          const uint32_t frames = presenter.frameCount;
          program(mode, 512, startX, startY);
          frame_present();
          EXPECT_GT(presenter.frameCount, frames);
        }
      }
    }
    GPUclose();
  }
}

// ---------------------------------------------------------------------------------------
// Counters, the frame rate, skipped frames
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, WithoutAWidthNothingIsDrawnButThePresentationIsCounted) {
  open();
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  EXPECT_EQ(presenter.presentationCount, 1u);
  EXPECT_EQ(presenter.frameCount, 0u);
  frame_present();
  EXPECT_EQ(presenter.presentationCount, 2u);
  EXPECT_EQ(presenter.frameCount, 0u);
  // A closed display counts too.
  GPUclose();
  frame_present();
  EXPECT_EQ(presenter.presentationCount, 3u);
}

TEST_F(PresentationTest, EveryPresentationCountsAFrameAndResetsThePolygonCount) {
  show(0x01, 240);
  const uint32_t frames = presenter.frameCount;
  poly_counter = 12;
  frame_present();
  EXPECT_EQ(presenter.frameCount, frames + 1);
  EXPECT_EQ(poly_counter, 0u);
  EXPECT_NE(psxVramPixels, nullptr);
}

TEST_F(PresentationTest, TheFrameRateIsSampledEveryFourPresentations) {
  show(0x01, 240);
  // Line the sample up: the next four presentations end one.
  while (presenter.fpsSampleCount != 0) frame_present();
  const uint32_t start = presenter.lastSampleTime;
  SIM_SetTime(start + 50);
  for (int i = 0; i < 4; ++i) {
    SIM_AdvanceTime(100);
    frame_present();
  }
  EXPECT_FLOAT_EQ(presenter.frameRate, 4000.0f / 450.0f);
  for (int i = 0; i < 4; ++i) {
    SIM_AdvanceTime(100);
    frame_present();
  }
  EXPECT_FLOAT_EQ(presenter.frameRate, 10.0f);
  // Two samples in the same millisecond.
  for (int i = 0; i < 4; ++i) frame_present();
  EXPECT_FLOAT_EQ(presenter.frameRate, 0.0f);
}

TEST_F(PresentationTest, ASkippedFrameEndsAtThePresentationAndBlitsNothing) {
  show(0x01, 240);
  fill(0, 0, 320, 240, kPsxRed);
  pacing.skipFlag = true;
  pacing.FrameSkipState = kSkipSkipping;
  presentState.pendingSnapshot = true;
  const uint32_t frames = presenter.frameCount;
  frame_present();
  EXPECT_EQ(client_pixel(10, 10), 0u);
  EXPECT_EQ(presenter.frameCount, frames + 1);
  EXPECT_EQ(pacing.FrameSkipState, kSkipInStep);
  EXPECT_FALSE(pacing.skipFlag);
  EXPECT_EQ(pacing.skippedFrames, 1);
  // The snapshot waited for the first frame that is drawn.
  EXPECT_TRUE(presentState.pendingSnapshot);
  frame_present();
  EXPECT_FALSE(presentState.pendingSnapshot);
  EXPECT_EQ(client_pixel(10, 10), k565Red);
}

// What one presentation does to the frame-skip record, SHIFT held throughout: it samples the
// key and, once it gets as far as a picture, ends a frame skipped for lateness and counts it;
// a frame skipped for the key (left late by the list) goes on, and so does one skipped for
// lateness while the display has no width. A closed display presents nothing and touches
// nothing. Only a frame that is not skipped is put on the output.
TEST_F(PresentationTest, APresentationEndsOnlyALateFramesSkipAndOnlyOnceItReachesAPicture) {
  enum class Display { Picture, NoWidth, Closed };
  struct Case {
    Display display;
    int state;
    bool skip;
    int stateAfter;
    bool skipAfter;
    int countAfter;  // skipped frames, 1 before
    bool keyAfter;
    bool shown;
  } cases[] = {
      {Display::Picture, kSkipSkipping, true, kSkipInStep, false, 2, true, false},
      {Display::Picture, kSkipLate, true, kSkipLate, true, 1, true, false},
      {Display::Picture, kSkipInStep, true, kSkipInStep, true, 1, true, false},
      {Display::Picture, kSkipLate, false, kSkipLate, false, 1, true, true},
      {Display::Picture, kSkipInStep, false, kSkipInStep, false, 1, true, true},
      {Display::NoWidth, kSkipSkipping, true, kSkipSkipping, true, 1, true, false},
      {Display::Closed, kSkipSkipping, true, kSkipSkipping, true, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.display) << " state " << c.state << " skip " << c.skip);
    open();
    if (c.display == Display::NoWidth) GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
    else program(0x01, 240);
    if (c.display == Display::Closed) GPUclose();
    fill(0, 0, 320, 240, kPsxRed);
    pacing.FrameSkipState = c.state;
    pacing.skipFlag = c.skip;
    pacing.skippedFrames = 1;
    pacing.skipKeyFlag = false;
    SIM_SetKeyDown(PLAT_VK_SHIFT, true);
    frame_present();
    SIM_SetKeyDown(PLAT_VK_SHIFT, false);
    EXPECT_EQ(pacing.FrameSkipState, c.stateAfter);
    EXPECT_EQ(pacing.skipFlag, c.skipAfter);
    EXPECT_EQ(pacing.skippedFrames, c.countAfter);
    EXPECT_EQ(pacing.skipKeyFlag, c.keyAfter);
    EXPECT_EQ(client_pixel(10, 10), c.shown ? k565Red : 0u);
    GPUclose();
    displayState = DisplayState{};
    fill(0, 0, 320, 240, 0);
  }
}

TEST_F(PresentationTest, ShiftIsSampledAtEveryPresentation) {
  show(0x01, 240);
  SIM_SetKeyDown(PLAT_VK_SHIFT, true);
  frame_present();
  EXPECT_TRUE(pacing.skipKeyFlag);
  SIM_SetKeyDown(PLAT_VK_SHIFT, false);
  frame_present();
  EXPECT_FALSE(pacing.skipKeyFlag);
}

// ---------------------------------------------------------------------------------------
// Blit mode, clears, the full-screen toggle
// ---------------------------------------------------------------------------------------

TEST_F(PresentationTest, TheEffectiveBlitMode) {
  struct Case {
    int32_t mode;
    bool fullScreen;
    uint8_t effective;
  } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 0}, {3, false, 0}, {9, false, 0}, {-1, false, 0},
               {0, true, 0},  {1, true, 1},  {2, true, 2},  {3, true, 0},  {9, true, 0}};
  for (const Case& c : cases) {
    VGA_SetFullScreen(c.fullScreen);
    presentState.blitMode = c.mode;
    blit_mode_select();
    EXPECT_EQ(presenter.effectiveBlitMode, c.effective) << c.mode << " " << c.fullScreen;
  }
}

TEST_F(PresentationTest, AClearRequestBlackensTheClientAreaOrTheScreen) {
  open(Settings{.blitMode = 3});
  fill(0, 0, 320, 240, kPsxRed);
  program(0x01, 240);
  // Outside the picture, inside the client area.
  PLAT_WindowSetPos(window, 0, 0, 660, 560, PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER);
  SIM_FillScreen(0xFFFF);
  presentState.clearRequest = true;
  frame_housekeeping();
  EXPECT_FALSE(presentState.clearRequest);
  EXPECT_EQ(client_pixel(400, 300), 0u);
  EXPECT_EQ(client_pixel(0, 0), 0u);
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  EXPECT_EQ(SIM_ScreenPixel(frame.right + 2, 10), 0xFFFFu);  // beside the window

  GPUclose();
  show(0x01, 240, Settings{.startFullScreen = 1});
  SIM_FillScreen(0xFFFF);
  presentState.clearRequest = true;
  frame_housekeeping();
  EXPECT_EQ(SIM_ScreenPixel(639, 479), 0u);
}

// In a window the clear also goes through the display's own fill on the primary surface:
// a display layer with its own copy of that surface never sees the window's device context.
// The fill goes through the clipper, which the stretch's row copies took off: it spares a
// covering window, and the part of the window past the screen is cut off, not refused.
TEST_F(PresentationTest, AWindowedClearAlsoFillsTheClientAreaOnThePrimarySurface) {
  open();
  fill(0, 0, 320, 240, kPsxRed);
  program(0x01, 240);
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(VGA_Screen.surface, &info));
  ASSERT_FALSE(info.clipped);
  PLAT_WindowSetPos(window, 700, 100, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  int32_t cx = 0, cy = 0;
  PLAT_WindowClientToScreen(window, &cx, &cy);
  SIM_SetWindowCover(window, PlatRect{cx, cy, cx + 100, cy + 100});
  SIM_FillScreen(0xFFFF);
  const int fills = SIM_CallCount(SimDisplayOp::Fill);
  presentState.clearRequest = true;
  frame_housekeeping();
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), fills + 1);
  ASSERT_TRUE(SIM_SurfaceInfo(VGA_Screen.surface, &info));
  EXPECT_TRUE(info.clipped);
  EXPECT_EQ(SIM_ScreenPixel(cx + 50, cy + 50), 0xFFFFu);  // the covering window
  EXPECT_EQ(SIM_ScreenPixel(cx + 200, cy + 200), 0u);
  EXPECT_EQ(SIM_ScreenPixel(1023, cy + 200), 0u);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(PresentationTest, APendingToggleSwitchesAtTheNextPresentation) {
  show(0x01, 240);
  fill(0, 0, 320, 240, kPsxGreen);
  SIM_SetTime(7000);
  presentState.pendingFullScreen = true;
  frame_present();
  EXPECT_FALSE(presentState.pendingFullScreen);
  EXPECT_TRUE(VGA_IsFullScreen());
  EXPECT_EQ(SIM_CooperativeLevel(), PLAT_DDSCL_EXCLUSIVE_FULLSCREEN);
  EXPECT_EQ(presentState.helpReminderTime, 7000u);
  EXPECT_EQ(SIM_ScreenPixel(320, 240), k565Green);
  EXPECT_FALSE(presenter.displaySetupActive);
  presentState.pendingFullScreen = true;
  frame_present();
  EXPECT_FALSE(VGA_IsFullScreen());
  EXPECT_EQ(client_width(), 640);
  EXPECT_EQ(client_pixel(320, 240), k565Green);
  EXPECT_TRUE(presentState.displayOpen);
}

}  // namespace
