// Bitmaps: creation, locking rules, fill clamping and the display's retry answers, device
// contexts, and text drawn with the shared font.
#include <cstring>
#include <functional>
#include <string>

#include "POS/dd_errors.h"
#include "tests/unit/display_support.h"

namespace {

// Fixture for the bitmap tests: each starts with a 640 x 480, 16-bit display open and one cleared
// bitmap. The tests drive the BMP_ calls and judge them from outside, by the simulator's call
// counts, its injected failures, its message boxes and the pixels it reports.
class BmpTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    open(640, 480, 16);
  }
  // The bitmap goes first, so its surface is released before the base fixture tears down the
  // display it belongs to.
  void TearDown() override {
    BMP_Release(&bitmap);
    DisplayTest::TearDown();
  }
  // ASSERT_EQ returns from this helper only, so a failed creation is recorded but the calling test
  // runs on.
  void create(int32_t w = 640, int32_t h = 480, int32_t flags = 0) { ASSERT_EQ(BMP_Create(&bitmap, w, h, flags, nullptr), 0); }
  // Fills the whole surface with a raw value, behind the module's back.
  void paint(uint32_t value) {
    // The bitmap must not be locked on entry: locks do not nest, so the unlock at the end would
    // also end the caller's lock. Rows are stepped by pitch, which may exceed two bytes per pixel
    // times the width. The low byte goes first: 0x1234 is stored as 0x34, 0x12.
    uint8_t* p = BMP_Lock(&bitmap);
    ASSERT_NE(p, nullptr);
    for (int32_t y = 0; y < bitmap.height; ++y)
      for (int32_t x = 0; x < bitmap.width; ++x) {
        p[y * bitmap.pitch + 2 * x] = uint8_t(value);
        p[y * bitmap.pitch + 2 * x + 1] = uint8_t(value >> 8);
      }
    BMP_Unlock(&bitmap);
  }
  // Reads through the simulator instead of BMP_Lock, so checking a pixel needs no lock on the
  // bitmap.
  uint32_t pixel(int32_t x, int32_t y) { return SIM_SurfacePixel(bitmap.surface, x, y); }
  // Number of surface pixels with the value in the rectangle.
  int count(uint32_t value, const PlatRect& r) {
    int n = 0;
    // Right and bottom are exclusive: {5, 6, 7, 9} covers 2 x 3 = 6 pixels, and an empty or
    // reversed rectangle counts 0.
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += pixel(x, y) == value;
    return n;
  }

  Bitmap bitmap{};
};

TEST_F(BmpTest, CreateDescribesASurfaceOfTheScreensFormat) {
  create(100, 50, BMP_SYSMEM);
  EXPECT_NE(bitmap.surface, nullptr);
  // A surface's pixels have an address only while it is locked, so a new bitmap has none.
  EXPECT_EQ(bitmap.pixels, nullptr);
  EXPECT_EQ(bitmap.width, 100);
  EXPECT_EQ(bitmap.height, 50);
  // 100 pixels of two bytes need 200 bytes; the surface may pad its rows, hence no exact value.
  EXPECT_GE(bitmap.pitch, 200);
  EXPECT_EQ(bitmap.bpp, 16);
  EXPECT_EQ(bitmap.format, kFormatRgb565);
  EXPECT_EQ(bitmap.flags, BMP_SYSMEM);
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(bitmap.surface, &info));
  EXPECT_EQ(info.memory, PlatSurfaceMemory::System);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(BmpTest, MemoryFlagsChooseTheSurfacesMemory) {
  // With both flags set, system memory wins over video memory.
  struct Case {
    int32_t flags;
    PlatSurfaceMemory memory;
  } cases[] = {{0, PlatSurfaceMemory::Any},
               {BMP_SYSMEM, PlatSurfaceMemory::System},
               {BMP_VIDMEM, PlatSurfaceMemory::Video},
               {BMP_SYSMEM | BMP_VIDMEM, PlatSurfaceMemory::System}};
  for (const Case& c : cases) {
    create(8, 8, c.flags);
    SimSurfaceInfo info;
    ASSERT_TRUE(SIM_SurfaceInfo(bitmap.surface, &info));
    EXPECT_EQ(info.memory, c.memory) << c.flags;
    BMP_Release(&bitmap);
  }
}

TEST_F(BmpTest, CreateRefusesEmptySizesSilently) {
  EXPECT_EQ(BMP_Create(nullptr, 8, 8, 0, nullptr), -1);
  EXPECT_EQ(BMP_Create(&bitmap, 0, 8, 0, nullptr), -1);
  EXPECT_EQ(BMP_Create(&bitmap, 8, 0, 0, nullptr), -1);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  // The size check comes before the display is asked for anything.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::CreateOffscreen), 0);
}

// The literal does not fit a signed 32-bit integer, so it is written unsigned and cast, which
// gives a negative code. Its low 16 bits, 0x017C, are the 380.
constexpr PlatResult kOutOfVideoMemory = int32_t(0x8876017Cu);  // 380

TEST_F(BmpTest, CreationFailuresAreReportedAtTheirSites) {
  // Without a count, an injected failure hits one call of that operation; later calls go through
  // again.
  SIM_InjectFault(SimDisplayOp::CreateOffscreen, kOutOfVideoMemory);
  EXPECT_EQ(BMP_Create(&bitmap, 8, 8, 0, nullptr), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  // The caption holds the module and the number of the reporting site. The tests pin these
  // numbers, so renumbering a site means changing them here too.
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "POS/Bmp : 127");
  EXPECT_EQ(SIM_MessageBoxes()[0].text, DD_ErrorName(kOutOfVideoMemory));
  EXPECT_EQ(bitmap.surface, nullptr);

  // A description that cannot be read still gives a bitmap, with pitch 0.
  SIM_ClearMessageBoxes();
  SIM_InjectFault(SimDisplayOp::GetDesc, PLAT_DDERR_GENERIC);
  EXPECT_EQ(BMP_Create(&bitmap, 8, 8, 0, nullptr), 0);
  EXPECT_EQ(reports(), std::vector<std::string>{"POS/Bmp : 134 DDERR_GENERIC"});
  EXPECT_NE(bitmap.surface, nullptr);
  EXPECT_EQ(bitmap.pitch, 0);
}

TEST_F(BmpTest, UserMemoryIsTheBitmapsPixelsAndSurvivesUnlocking) {
  // Exactly 4 rows of 8 two-byte pixels: 64 bytes.
  uint8_t mine[64];
  ASSERT_EQ(BMP_Create(&bitmap, 8, 4, BMP_USERMEM, mine), 0);
  EXPECT_EQ(bitmap.pixels, mine);
  EXPECT_EQ(BMP_Lock(&bitmap), mine);
  BMP_Unlock(&bitmap);
  EXPECT_EQ(bitmap.pixels, mine);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 0);
}

TEST_F(BmpTest, LockingALockedBitmapReturnsTheSameAddressAndOneUnlockEndsIt) {
  create(16, 16);
  uint8_t* first = BMP_Lock(&bitmap);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BMP_Lock(&bitmap), first);
  // The second lock is answered with the address already held, without asking the display; nothing
  // counts the nesting, so a single unlock is enough.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 1);
  BMP_Unlock(&bitmap);
  EXPECT_EQ(bitmap.pixels, nullptr);
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(bitmap.surface, &info));
  EXPECT_FALSE(info.locked);
  BMP_Unlock(&bitmap);  // a second unlock does nothing
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Unlock), 1);
}

// Found by the fault sweep: an unlock refused once left the surface locked for good, and
// every later fill of it failed with a report.
TEST_F(BmpTest, AnUnlockRefusedOnceIsAskedAgainAndTheSurfaceIsUsable) {
  for (PlatResult code : {PLAT_DDERR_SURFACELOST, PLAT_DDERR_WASSTILLDRAWING, PLAT_DDERR_GENERIC}) {
    create(16, 16);
    ASSERT_NE(BMP_Lock(&bitmap), nullptr);
    // Only the first attempt is refused, so the surface ends up unlocked only if BMP_Unlock asks a
    // second time.
    SIM_InjectFault(SimDisplayOp::Unlock, code);
    BMP_Unlock(&bitmap);
    EXPECT_EQ(bitmap.pixels, nullptr);
    SimSurfaceInfo info;
    ASSERT_TRUE(SIM_SurfaceInfo(bitmap.surface, &info));
    EXPECT_FALSE(info.locked) << DD_ErrorName(code);
    // A fill needs an unlocked surface, so its success confirms the unlock from the user's side.
    EXPECT_EQ(BMP_FillRect(&bitmap, PlatRect{0, 0, 16, 16}, 0), 0);
    EXPECT_TRUE(reports().empty()) << DD_ErrorName(code);
    BMP_Release(&bitmap);
  }
}

TEST_F(BmpTest, ALostSurfaceIsRestoredByTheLock) {
  create(16, 16);
  SIM_LoseSurfaces();
  EXPECT_NE(BMP_Lock(&bitmap), nullptr);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Restore), 1);
  // The first lock finds the surface lost, the restore follows, and the second lock succeeds.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 2);
  BMP_Unlock(&bitmap);

  // Restoring fails: no pixels, no message.
  SIM_LoseSurfaces();
  SIM_InjectFault(SimDisplayOp::Restore, PLAT_DDERR_GENERIC);
  EXPECT_EQ(BMP_Lock(&bitmap), nullptr);
  // One more than before: after a failed restore the lock is not tried again.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 3);
  // Another failure of the lock: none, no message.
  SIM_InjectFault(SimDisplayOp::Lock, PLAT_DDERR_SURFACEBUSY);
  EXPECT_EQ(BMP_Lock(&bitmap), nullptr);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(BmpTest, PlainMemoryBitmapsAreNeitherLockedNorReleased) {
  uint16_t memory[4 * 4] = {};
  // There is no surface, only pixels; a row of four 16-bit pixels takes the 8 bytes given as
  // pitch.
  Bitmap plain{nullptr, reinterpret_cast<uint8_t*>(memory), 4, 4, 8, 16, 15, BMP_SYSMEM};
  const Bitmap before = plain;
  EXPECT_EQ(BMP_Lock(&plain), reinterpret_cast<uint8_t*>(memory));
  BMP_Unlock(&plain);
  BMP_Release(&plain);
  // Comparing all bytes shows that unlock did not clear the pixel address and that release did not
  // clear the struct, as both do for a bitmap with a surface.
  EXPECT_EQ(std::memcmp(&plain, &before, sizeof plain), 0);
  Bitmap empty{};
  EXPECT_EQ(BMP_Lock(&empty), nullptr);
}

TEST_F(BmpTest, ReleasingALockedBitmapUnlocksFreesAndClears) {
  create(16, 16);
  ASSERT_NE(BMP_Lock(&bitmap), nullptr);
  BMP_Release(&bitmap);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Unlock), 1);
  EXPECT_EQ(SIM_LiveSurfaces(), 1);  // the primary surface only
  const Bitmap empty{};
  // The struct is all zero again, so the release in TearDown finds no surface left to free.
  EXPECT_EQ(std::memcmp(&bitmap, &empty, sizeof bitmap), 0);
}

TEST_F(BmpTest, FillRectanglesAreClampedToTheBitmap) {
  struct Case {
    PlatRect rect;
    PlatRect filled;  // empty when nothing is filled
  } cases[] = {
      {{-10, -10, 5000, 5000}, {0, 0, 640, 480}},
      {{700, 10, 800, 20}, {0, 0, 0, 0}},   // wholly right of the bitmap
      {{10, 500, 20, 600}, {0, 0, 0, 0}},   // wholly below
      {{600, 470, 700, 490}, {600, 470, 640, 480}},
      {{30, 40, 20, 50}, {0, 0, 0, 0}},     // right before left
      {{5, 6, 7, 9}, {5, 6, 7, 9}},
  };
  create();
  for (const Case& c : cases) {
    // Repainting removes the previous case's 0xBEEF pixels, which would otherwise be counted
    // again.
    paint(0x1234);
    EXPECT_EQ(BMP_FillRect(&bitmap, c.rect, 0xBEEF), 0);
    // For {600, 470, 700, 490} the clamped part is 40 x 10 = 400 pixels. Finding that count both
    // in the whole bitmap and inside the expected rectangle proves that every pixel in it was
    // filled and none outside.
    const int area = (c.filled.right - c.filled.left) * (c.filled.bottom - c.filled.top);
    EXPECT_EQ(count(0xBEEF, {0, 0, 640, 480}), area);
    EXPECT_EQ(count(0xBEEF, c.filled), area);
  }
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(BmpTest, FillRetriesWhileStillDrawingAndRestoresALostSurface) {
  create(32, 32);
  paint(0x1111);
  SIM_InjectFault(SimDisplayOp::Fill, PLAT_DDERR_WASSTILLDRAWING, 2);
  EXPECT_EQ(BMP_FillRect(&bitmap, {0, 0, 32, 32}, 0x2222), 0);
  // Two refusals and the attempt that succeeds.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), 3);
  EXPECT_EQ(pixel(31, 31), 0x2222u);

  // Lost: restored, reported as success, and not filled again.
  SIM_InjectFault(SimDisplayOp::Fill, PLAT_DDERR_SURFACELOST);
  EXPECT_EQ(BMP_FillRect(&bitmap, {0, 0, 32, 32}, 0x3333), 0);
  // One further call only; the pixel below keeps the colour of the earlier fill although the
  // result is 0.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), 4);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Restore), 1);
  EXPECT_EQ(pixel(0, 0), 0x2222u);

  // Lost, and the restore is still drawing: the fill starts over.
  SIM_InjectFault(SimDisplayOp::Fill, PLAT_DDERR_SURFACELOST);
  SIM_InjectFault(SimDisplayOp::Restore, PLAT_DDERR_WASSTILLDRAWING);
  EXPECT_EQ(BMP_FillRect(&bitmap, {0, 0, 32, 32}, 0x4444), 0);
  // Four calls so far, then the one that finds the surface lost and the one that starts over.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Fill), 6);
  EXPECT_EQ(pixel(0, 0), 0x4444u);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(BmpTest, OtherFillFailuresAreReported) {
  create(32, 32);
  SIM_InjectFault(SimDisplayOp::Fill, PLAT_DDERR_INVALIDRECT);
  EXPECT_EQ(BMP_FillRect(&bitmap, {0, 0, 32, 32}, 0), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "POS/Bmp : 223");
  EXPECT_EQ(SIM_MessageBoxes()[0].text, DD_ErrorName(PLAT_DDERR_INVALIDRECT));
}

TEST_F(BmpTest, DeviceContexts) {
  create(32, 32);
  // A locked bitmap, or one without surface, has none, silently.
  ASSERT_NE(BMP_Lock(&bitmap), nullptr);
  EXPECT_EQ(BMP_GetDC(&bitmap), nullptr);
  BMP_Unlock(&bitmap);
  Bitmap plain{};
  EXPECT_EQ(BMP_GetDC(&plain), nullptr);
  // Both refusals are decided before the display is asked for a context.
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::GetDC), 0);

  PlatDC dc = BMP_GetDC(&bitmap);
  ASSERT_NE(dc, nullptr);
  BMP_ReleaseDC(&bitmap, dc);
  // A null bitmap stands for the host window, and its context must be given back with null as
  // well.
  PlatDC windowDc = BMP_GetDC(nullptr);
  ASSERT_NE(windowDc, nullptr);
  BMP_ReleaseDC(nullptr, windowDc);
  EXPECT_TRUE(SIM_MessageBoxes().empty());

  SIM_InjectFault(SimDisplayOp::GetDC, PLAT_DDERR_GENERIC);
  EXPECT_EQ(BMP_GetDC(&bitmap), nullptr);
  // The injected failure was used up by the call before, so this one yields a context for the
  // release test.
  dc = BMP_GetDC(&bitmap);
  SIM_InjectFault(SimDisplayOp::ReleaseDC, PLAT_DDERR_GENERIC);
  BMP_ReleaseDC(&bitmap, dc);
  EXPECT_EQ(reports(), (std::vector<std::string>{"POS/Bmp : 290 DDERR_GENERIC", "POS/Bmp : 312 DDERR_GENERIC"}));
  // The abandoned context keeps the surface busy, as it would on the real system; give it
  // back so the fixture can release everything.
  PLAT_SurfaceReleaseDC(bitmap.surface, dc);
}

TEST_F(BmpTest, TheFontIsCreatedOnce) {
  BMP_CreateFont();
  VGA_DisplayRelease();
  SIM_Reset();
  SIM_SetMessageBoxEcho(false);
  BMP_CreateFont();
  // The font outlives the display: the second call creates none, even after the display was
  // released.
  EXPECT_EQ(SIM_FontsCreated(), 0);
}

TEST_F(BmpTest, TextMeasures) {
  BMP_CreateFont();
  EXPECT_EQ(BMP_TextHeight(nullptr), 16);
  // A length of -1 measures the whole text: 10 characters, the trailing space included, at 8
  // pixels each.
  EXPECT_EQ(BMP_TextWidth(nullptr, "F5 = HELP ", -1), 80);
  EXPECT_EQ(BMP_TextWidth(nullptr, "F5 = HELP ", 0), 0);
  EXPECT_EQ(BMP_TextWidth(nullptr, "F5 = HELP ", 2), 16);
  EXPECT_EQ(BMP_TextWidth(nullptr, "F5", 100), 16);  // never past the text's end
  create(32, 32);
  EXPECT_EQ(BMP_TextHeight(&bitmap), 16);
}

// Draws "A" at (4, 2) and checks every pixel of its cell against the font.
void expect_glyph(const std::function<uint32_t(int32_t, int32_t)>& at, uint32_t ink, uint32_t paper) {
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 8; ++col) {
      // The leftmost pixel is the high bit of the row: column 0 tests 0x80, column 7 tests 0x01.
      const bool set = SIM_GlyphRow('A', row) & (0x80 >> col);
      ASSERT_EQ(at(4 + col, 2 + row), set ? ink : paper) << row << "," << col;
    }
}

TEST_F(BmpTest, TextIsDrawnInTheGivenColourOnOpaqueOrTransparentCells) {
  BMP_CreateFont();
  create(32, 32);
  auto at = [this](int32_t x, int32_t y) { return pixel(x, y); };
  // White differs from every ink used and from black, so a painted cell can be told from one left
  // alone.
  paint(0xFFFF);
  // Colours are given as 0xRRGGBB and arrive in the surface's 5-6-5 format: 0xFF0000 becomes
  // 0xF800.
  BMP_TextOut(&bitmap, 4, 2, 0xFF0000, true, "A");
  expect_glyph(at, 0xF800, 0x0000);  // red ink, black cells
  paint(0xFFFF);
  BMP_TextOut(&bitmap, 4, 2, 0x00FF00, false, "A");
  expect_glyph(at, 0x07E0, 0xFFFF);  // green ink, background kept
  paint(0xFFFF);
  BMP_Printf(&bitmap, 4, 2, 0x0000FF, false, "%c", 'A');
  expect_glyph(at, 0x001F, 0xFFFF);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(BmpTest, TextWithoutBitmapGoesToTheHostWindow) {
  BMP_CreateFont();
  int32_t cx = 0, cy = 0;
  // The text position is relative to the window's client area but the simulator reads screen
  // coordinates, so the client origin is added to each lookup.
  PLAT_WindowClientToScreen(window, &cx, &cy);
  BMP_TextOut(nullptr, 4, 2, 0xFF0000, true, "A");
  expect_glyph([&](int32_t x, int32_t y) { return SIM_ScreenPixel(cx + x, cy + y); }, 0xF800, 0x0000);
}

TEST_F(BmpTest, PrintfCutsOverlongTexts) {
  BMP_CreateFont();
  const std::string longText(5000, 'x');
  BMP_Printf(nullptr, 0, 0, 0x00FF00, true, "%s", longText.c_str());
  // Only a return without a message is checked, not where the text is cut.
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

}  // namespace
