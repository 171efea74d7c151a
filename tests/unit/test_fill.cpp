// The fill (0x02), the flat rectangle (0x60) and the copy within the video memory (0x80).
#include "tests/unit/primitive_support.h"

#include <random>

namespace {

using FillTest = PrimitiveTest;
using RectTest = PrimitiveTest;
using CopyTest = PrimitiveTest;

void fill(int x, int y, int w, int h, uint32_t rgb) { send({0x02000000u | rgb, xy(x, y), xy(w, h)}); }
void rect(uint32_t command, int x, int y, int w, int h, uint32_t rgb) {
  send({(command << 24) | rgb, xy(x, y), xy(w, h)});
}
void copy(int sx, int sy, int dx, int dy, int w, int h) { send({0x80000000u, xy(sx, sy), xy(dx, dy), xy(w, h)}); }

// A pattern in both planes in which every pixel differs from its neighbours.
void pattern_planes() {
  for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i) {
    psxVram[i] = uint16_t(i * 7 + 1);
    psxVram[i + kDisplayPlaneOffset] = uint16_t(i * 13 + 5);
  }
}

TEST_P(FillTest, WholePlaneWhiteLeavesThePsxPlane) {
  psxVram[vram_index(5, 5)] = 0x1234;
  PlaneWatch watch;
  fill(0, 0, 1024, 512, 0xFFFFFF);
  const uint16_t white = GetParam() == 15 ? 0x7FFF : 0xF800 | 0x07C0 | 0x001F;
  for (uint32_t i = kDisplayPlaneOffset; i < kVramPixels; ++i) ASSERT_EQ(psxVram[i], white) << i;
  EXPECT_TRUE(watch.psx_plane_unchanged());
}

TEST_P(FillTest, ColourLevelsDropThreeBitsAndNeverTheMaskBit) {
  struct Case {
    uint32_t rgb;  // red bits 0-7, green 8-15, blue 16-23
    uint32_t r, g, b;
  } cases[] = {
      {0x070707, 0, 0, 0},  // every channel below level 1
      {0x080808, 1, 1, 1},
      {0x0000FF, 31, 0, 0},
      {0x00FF00, 0, 31, 0},
      {0xFF0000, 0, 0, 31},
      {0xF81008, 1, 2, 31},
  };
  for (const Case& c : cases) {
    fill(0, 0, 2, 1, c.rgb);
    EXPECT_EQ(display_pixel(0, 0), levels(c.r, c.g, c.b)) << std::hex << c.rgb;
    EXPECT_EQ(display_pixel(1, 0) & mask_bit(), 0);
  }
}

TEST_P(FillTest, RectangleIsPlacedAsSentOrNotAtAll) {
  struct Case {
    int x, y, w, h;
    bool drawn;
  } cases[] = {
      {3, 10, 5, 2, true},       // columns 3-7: no rounding to 16-pixel steps
      {1, 0, 1, 1, true},        // one pixel at an odd column
      {2, 0, 3, 3, true},        // an odd width: the last pixel alone
      {400, 300, 16, 8, true},   // outside the drawing area: the fill ignores it
      {1020, 508, 4, 4, true},   // the plane's last pixel
      {0, 0, 1024, 1, true},
      {1000, 0, 30, 10, false},  // past the right edge
      {0, 500, 10, 20, false},   // past the bottom edge
      {-1, 0, 4, 4, false},
      {0, -1, 4, 4, false},
      {8, 8, 0, 4, false},
      {8, 8, 4, 0, false},
      {8, 8, -4, 4, false},
      {8, 8, 4, -4, false},
      {-32768, 0, 32767, 1, false},
  };
  for (const Case& c : cases) {
    reset_core(GetParam());
    set_offset(100, 100);  // the fill takes no offset either
    PlaneWatch watch;
    fill(c.x, c.y, c.w, c.h, 0xFFFFFF);
    const PixelSet expected = c.drawn ? block(c.x, c.y, c.x + c.w - 1, c.y + c.h - 1) : PixelSet{};
    EXPECT_EQ(watch.changed_display(), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_TRUE(watch.psx_plane_unchanged());
  }
}

TEST_P(FillTest, NothingIsDrawnBeforeTheDisplayIsOpened) {
  drawTarget = nullptr;
  PlaneWatch watch;
  fill(0, 0, 16, 16, 0xFFFFFF);
  rect(0x60, 0, 0, 16, 16, 0xFFFFFF);
  EXPECT_TRUE(watch.changed_display().empty());
}

TEST_P(RectTest, ClippedToTheAreaAndMovedByTheOffset) {
  struct Case {
    int x, y, w, h;
    int x0, y0, x1, y1;  // drawn, inclusive; x1 < x0 for nothing
  } cases[] = {
      {10, 20, 4, 3, 10, 20, 13, 22},
      {-5, 30, 10, 2, 0, 30, 4, 31},       // straddles the left edge
      {315, 30, 10, 2, 315, 30, 319, 31},  // the right edge: cut at column 319
      {40, -2, 3, 5, 40, 0, 42, 2},        // the top
      {40, 237, 3, 5, 40, 237, 42, 239},   // the bottom
      {320, 0, 4, 4, 0, 0, -1, 0},         // just right of the area
      {0, 240, 4, 4, 0, 0, -1, 0},         // just below
      {-4, 0, 4, 4, 0, 0, -1, 0},          // just left
      {0, -4, 4, 4, 0, 0, -1, 0},          // just above
      {10, 10, 0, 4, 0, 0, -1, 0},
      {10, 10, 4, 0, 0, 0, -1, 0},
      {-100, -100, 1000, 1000, 0, 0, 319, 239},
  };
  for (const Case& c : cases) {
    for (const int offset : {0, 50}) {
      reset_core(GetParam());
      set_area(offset, offset, 319 + offset, 239 + offset);
      set_offset(offset, offset);
      PlaneWatch watch;
      rect(0x60, c.x, c.y, c.w, c.h, 0x00FF00);
      const PixelSet expected = c.x1 < c.x0 ? PixelSet{}
                                            : block(c.x0 + offset, c.y0 + offset, c.x1 + offset, c.y1 + offset);
      EXPECT_EQ(watch.changed_display(), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h << " offset " << offset;
      if (!expected.empty()) {
        EXPECT_EQ(display_pixel(c.x0 + offset, c.y0 + offset), levels(0, 31, 0));
      }
      EXPECT_TRUE(watch.psx_plane_unchanged());
    }
  }
}

TEST_P(RectTest, PositionPlusOffsetWrapsAsSixteenBits) {
  // 32767 + 1023 is -31746 as a 16-bit position, and 32767 pixels from there reach column
  // 1020: the whole width of the area is covered. Taken as 33790 it would lie far right.
  set_offset(1023, 0);
  PlaneWatch watch;
  rect(0x60, 32767, 0, 32767, 4, 0xFFFFFF);
  EXPECT_EQ(watch.changed_display(), block(0, 0, 319, 3));
  // The same downward: -32768 - 1024 is 31744, far below the area.
  reset_core(GetParam());
  set_offset(0, -1024);
  PlaneWatch watch2;
  rect(0x60, 0, -32768, 4, 32767, 0xFFFFFF);
  EXPECT_TRUE(watch2.changed_display().empty());
}

TEST_P(RectTest, OpaqueWhateverTheBlendModeAndOnlyCommand0x60Draws) {
  set_texpage(0x20);  // blend mode 1, add
  fill(0, 0, 64, 8, 0x808080);
  rect(0x60, 0, 0, 4, 4, 0x000008);
  EXPECT_EQ(display_pixel(0, 0), levels(1, 0, 0));
  PlaneWatch watch;
  for (uint32_t command : {0x61u, 0x62u, 0x63u}) rect(command, 8, 0, 4, 4, 0xFFFFFF);
  EXPECT_TRUE(watch.changed_display().empty());
}

TEST_P(RectTest, EmptyAreaDrawsNothing) {
  set_area(100, 100, 10, 10);  // bottom-right above and left of top-left
  PlaneWatch watch;
  rect(0x60, 0, 0, 200, 200, 0xFFFFFF);
  EXPECT_TRUE(watch.changed_display().empty());
}

// --- Copy ----------------------------------------------------------------------------

TEST_P(CopyTest, RowsMoveAsBlocksInBothPlanes) {
  struct Case {
    int sx, sy, dx, dy, w, h;
  } cases[] = {
      {0, 0, 8, 0, 16, 16},      // overlapping, to the right
      {8, 0, 0, 0, 16, 16},      // overlapping, to the left
      {0, 4, 0, 0, 16, 8},       // overlapping, upward: no row repeats
      {100, 200, 300, 50, 7, 3}, // apart
      {0, 0, 0, 0, 32, 2},       // onto itself
  };
  for (const Case& c : cases) {
    pattern_planes();
    PlaneWatch watch;
    copy(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
    for (int k = 0; k < c.h; ++k)
      for (int j = 0; j < c.w; ++j) {
        ASSERT_EQ(psx_pixel(c.dx + j, c.dy + k), watch.before_psx(c.sx + j, c.sy + k)) << j << "," << k;
        ASSERT_EQ(display_pixel(c.dx + j, c.dy + k), watch.before_display(c.sx + j, c.sy + k)) << j << "," << k;
      }
    for (const auto& [x, y] : watch.changed_display()) {
      EXPECT_TRUE(x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h) << x << "," << y;
    }
  }
}

TEST_P(CopyTest, CopyOntoTheRowsBelowRepeatsTheFirstRow) {
  pattern_planes();
  PlaneWatch watch;
  copy(0, 0, 0, 1, 16, 4);
  for (int k = 1; k <= 4; ++k)
    for (int j = 0; j < 16; ++j) {
      ASSERT_EQ(psx_pixel(j, k), watch.before_psx(j, 0)) << j << "," << k;
      ASSERT_EQ(display_pixel(j, k), watch.before_display(j, 0)) << j << "," << k;
    }
  EXPECT_EQ(psx_pixel(0, 5), watch.before_psx(0, 5));
  EXPECT_EQ(psx_pixel(16, 1), watch.before_psx(16, 1));
}

TEST_P(CopyTest, CutAtThePlaneEdges) {
  struct Case {
    int sx, sy, dx, dy, w, h;
    int movedW, movedH;
  } cases[] = {
      {1000, 500, 0, 0, 100, 100, 24, 12},  // source at the corner
      {0, 0, 1000, 500, 100, 100, 24, 12},  // destination at the corner
      {10, 10, 20, 20, 0, 5, 0, 0},
      {10, 10, 20, 20, 5, 0, 0, 0},
      {0, 0, 512, 256, 0xFFFF, 0xFFFF, 512, 256},  // the size is unsigned
  };
  for (const Case& c : cases) {
    pattern_planes();
    PlaneWatch watch;
    copy(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
    const PixelSet expected = block(c.dx, c.dy, c.dx + c.movedW - 1, c.dy + c.movedH - 1);
    EXPECT_EQ(watch.changed_display(), expected) << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
    if (c.movedW > 0 && c.movedH > 0) {
      const int j = c.movedW - 1, k = c.movedH - 1;
      EXPECT_EQ(psx_pixel(c.dx + j, c.dy + k), watch.before_psx(c.sx + j, c.sy + k));
      EXPECT_EQ(display_pixel(c.dx + j, c.dy + k), watch.before_display(c.sx + j, c.sy + k));
    }
  }
}

TEST_P(CopyTest, PositionsKeepOnlyTheirPlaneBits) {
  pattern_planes();
  PlaneWatch watch;
  // x bits above 9 and y bits above 8 are dropped: (1024 + 5, 512 + 6) is (5, 6).
  send({0x80FFFFFFu, xy(1024 + 5, 512 + 6) | 0xFE00FC00u, xy(1024 + 40, 512 + 50), xy(2, 1)});
  EXPECT_EQ(display_pixel(40, 50), watch.before_display(5, 6));
  EXPECT_EQ(display_pixel(41, 50), watch.before_display(6, 6));
  EXPECT_EQ(watch.changed_display(), (PixelSet{{40, 50}, {41, 50}}));
}

TEST_P(CopyTest, DrawnPicturesAreCarriedAndTheOffsetAndAreaPlayNoPart) {
  set_offset(100, 100);
  set_area(0, 0, 10, 10);
  fill(0, 0, 4, 4, 0x0000FF);  // drawn only: the PSX plane stays 0 there
  copy(0, 0, 500, 400, 4, 4);
  EXPECT_EQ(display_pixel(500, 400), levels(31, 0, 0));
  EXPECT_EQ(display_pixel(503, 403), levels(31, 0, 0));
  EXPECT_EQ(psx_pixel(500, 400), 0);
}

TEST_P(CopyTest, ReachesTheArrayWhileThePointerIsWithdrawn) {
  // As with uploads: what is copied while the display is released must be in the PSX plane
  // when the display plane is rebuilt from it.
  put_texel(0, 0, 0x001F);
  vram_unlock();
  ASSERT_EQ(psxVramPixels, nullptr);
  copy(0, 0, 10, 10, 1, 1);
  EXPECT_EQ(psx_pixel(10, 10), 0x001F);
  GPUEMU_VramRelease();
  GPUEMU_VramInit();
  EXPECT_EQ(display_pixel(10, 10), colourTables.convTable[0x001F]);
}

// Random fills, rectangles and copies with every kind of position and size, under the
// sanitizers: nothing outside the array is touched, and fills and rectangles never write the
// PSX plane.
TEST_P(FillTest, RandomPacketsStayInside) {
  std::mt19937 engine(GetParam());
  const auto rng = [&] { return uint32_t(engine()); };
  static constexpr int16_t kEdges[] = {0, 1, -1, 511, 512, 1023, 1024, 32767, -32768, 1000, 500};
  const auto value = [&]() -> uint32_t {
    return uint16_t(rng() % 2 ? kEdges[rng() % std::size(kEdges)] : int16_t(rng()));
  };
  const auto state = [&] {
    if (rng() % 2) send({0xE3000000u | (rng() & 0xFFFFF), 0xE4000000u | (rng() & 0xFFFFF)});
    else send({0xE5000000u | (rng() & 0x3FFFFF)});
  };
  pattern_planes();
  PlaneWatch watch;
  for (int i = 0; i < 3000; ++i) {
    if (rng() % 4 == 0) state();
    else send({(rng() % 2 ? 0x02000000u : 0x60000000u) | (rng() & 0xFFFFFF), value() | (value() << 16),
               value() | (value() << 16)});
  }
  EXPECT_TRUE(watch.psx_plane_unchanged());
  for (int i = 0; i < 3000; ++i) {
    if (rng() % 4 == 0) state();
    else send({0x80000000u | (rng() & 0xFFFFFF), rng(), rng(), value() | (value() << 16)});
  }
}

INSTANTIATE_TEST_SUITE_P(BothTypes, FillTest, ::testing::ValuesIn(kDisplayTypes));
INSTANTIATE_TEST_SUITE_P(BothTypes, RectTest, ::testing::ValuesIn(kDisplayTypes));
INSTANTIATE_TEST_SUITE_P(BothTypes, CopyTest, ::testing::ValuesIn(kDisplayTypes));

}  // namespace
