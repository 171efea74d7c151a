// One-colour lines (0x40-0x43): the stepper in every octant, clipping, the offset.
#include "tests/unit/primitive_support.h"

#include <random>

namespace {

using LineTest = PrimitiveTest;

void line(int x0, int y0, int x1, int y1, uint32_t rgb = 0xFFFFFF, uint32_t command = 0x40) {
  send({(command << 24) | rgb, xy(x0, y0), xy(x1, y1)});
}

struct LineCase {
  int x0, y0, x1, y1;
  PixelSet pixels;
};

// Worked by hand from the 16.16 stepper: the stepped coordinate starts at v * 65536 + 0x7FFF,
// moves by the truncated slope and is cut to its pixel by >> 16.
const LineCase kUnclipped[] = {
    {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}}},  // steep: the end with the larger y is left out
    {0, 3, 0, 0, {{0, 0}, {0, 1}, {0, 2}}},  // whichever end it is
    {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // |dy| = |dx| is shallow: both ends
    {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},  // slope 16384
    {5, 5, 5, 5, {{5, 5}}},
    // The eight octants around (10, 10). Slope +-32768: exact halves round down.
    {10, 10, 14, 12, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},  // shallow, right and down
    {14, 12, 10, 10, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},  // left and up
    {10, 10, 14, 8, {{10, 10}, {11, 9}, {12, 9}, {13, 8}, {14, 8}}},       // right and up
    {14, 8, 10, 10, {{10, 10}, {11, 9}, {12, 9}, {13, 8}, {14, 8}}},       // left and down
    {10, 10, 12, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},            // steep, down and right
    {12, 14, 10, 10, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},            // up and left: (12, 14) left out
    {10, 10, 8, 14, {{10, 10}, {9, 11}, {9, 12}, {8, 13}}},                // down and left
    {8, 14, 10, 10, {{10, 10}, {9, 11}, {9, 12}, {8, 13}}},                // up and right
    // The area's last column and row are drawn.
    {319, 230, 319, 239, block(319, 230, 319, 238)},
    {300, 239, 319, 239, block(300, 239, 319, 239)},
};

TEST_P(LineTest, StepperInEveryOctant) {
  for (const LineCase& c : kUnclipped) {
    reset_core(GetParam());
    PlaneWatch watch;
    line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(watch.changed_display(), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    EXPECT_TRUE(watch.psx_plane_unchanged());
  }
}

TEST_P(LineTest, ClippedToTheInclusiveBounds) {
  struct Case {
    int left, top, right, bottom;
    LineCase line;
  } cases[] = {
      {0, 0, 319, 239, {-10, 100, 330, 100, block(0, 100, 319, 100)}},
      {10, 10, 20, 20, {0, 0, 30, 30, {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15},
                                       {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}}}},
      // Cut at both rows; the clipped steep line still leaves out its lower end.
      {0, 0, 319, 239, {5, -10, 5, 300, block(5, 0, 5, 238)}},
      // The third pass of the clip settles it on one pixel.
      {0, 0, 319, 239, {614, 19, -457, -51, {{319, 0}}}},
      // Nothing: beside the area, both ends on one side after a clip, an empty area.
      {0, 0, 319, 239, {400, 10, 500, 20, {}}},
      {0, 0, 319, 239, {-10, 5, 5, -10, {}}},
      {100, 100, 10, 10, {0, 0, 200, 200, {}}},
      {100, 100, 200, 10, {0, 50, 300, 50, {}}},
      // The end point alternates for ever between (331, 239) and (319, 240), just outside the
      // corner; the line itself passes outside it (at x = 319 it is at y = 239 + 28/48).
      {0, 0, 319, 239, {650, 212, -58, 271, {}}},
      {0, 0, 319, 239, {-58, 271, 650, 212, {}}},
      // The single pixel (0, 0).
      {0, 0, 0, 0, {-5, -5, 5, 5, {{0, 0}}}},
  };
  for (const Case& c : cases) {
    reset_core(GetParam());
    set_area(c.left, c.top, c.right, c.bottom);
    PlaneWatch watch;
    line(c.line.x0, c.line.y0, c.line.x1, c.line.y1);
    EXPECT_EQ(watch.changed_display(), c.line.pixels)
        << c.line.x0 << "," << c.line.y0 << " - " << c.line.x1 << "," << c.line.y1;
  }
}

TEST_P(LineTest, ClipProductsWrapAtThirtyTwoBits) {
  // Far end points (16-bit positions plus the largest offsets) make the clip's products
  // exceed 32 bits. They wrap, as 32-bit products do; the results were worked out with
  // exact arithmetic reduced modulo 2^32 after every product.
  struct Case {
    int x0, y0, x1, y1;
    bool visible;
    int cx0, cy0, cx1, cy1;
  } cases[] = {
      {-33792, -33792, 33790, 33790, true, 0, 0, 512, 511},  // 511, 511 without the wrap
      {-33792, 100, 33790, 200, true, 0, 150, 1023, 152},
      {-33792, -33792, 33790, 33000, true, 398, 0, 918, 511},
      {100, -33792, 200, 33790, true, 150, 0, 151, 511},
  };
  set_area(0, 0, 1023, 511);
  for (const Case& c : cases) {
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    ASSERT_EQ(clip_line(x0, y0, x1, y1), c.visible);
    EXPECT_EQ(x0, c.cx0);
    EXPECT_EQ(y0, c.cy0);
    EXPECT_EQ(x1, c.cx1);
    EXPECT_EQ(y1, c.cy1);
  }
  // Through the port: packet positions of -32768 and 32767 with an offset of -1024. With
  // exact products the right end would be (1023, 153).
  set_offset(-1024, 0);
  PlaneWatch watch;
  line(-32768, 100, 32767, 200);
  const PixelSet drawn = watch.changed_display();
  EXPECT_EQ(drawn.size(), 1024u);
  EXPECT_EQ(drawn.count({0, 151}), 1u);
  EXPECT_EQ(drawn.count({1023, 154}), 1u);
}

TEST_P(LineTest, DivisionOfTheMostNegativeValueByMinusOne) {
  EXPECT_EQ(div_trunc(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(div_trunc(-7, 2), -3);
  EXPECT_EQ(div_trunc(7, -2), -3);
  EXPECT_EQ(mul_wrap(65536, 65536), 0);
  EXPECT_EQ(mul_wrap(-33792, 67582), int32_t(uint32_t(-33792) * 67582u));
}

TEST_P(LineTest, OffsetMovesBothEnds) {
  set_offset(100, 50);
  PlaneWatch watch;
  line(0, 0, 10, 0);
  EXPECT_EQ(watch.changed_display(), block(100, 50, 110, 50));
}

TEST_P(LineTest, OpaqueInEveryCommandWithoutTheMaskBit) {
  set_texpage(0x20);  // blend mode 1, add
  for (int i = 0; i < 4; ++i) {
    for (int x = 0; x <= 10; ++x) put_display(x, i, 0x7FFF);
    line(0, i, 10, i, 0x081018, 0x40 + i);
    for (int x = 0; x <= 10; ++x) ASSERT_EQ(display_pixel(x, i), levels(3, 2, 1)) << "command " << 0x40 + i;
  }
  line(0, 5, 3, 5, 0xFFFFFF);
  EXPECT_EQ(display_pixel(0, 5) & mask_bit(), 0);
}

TEST_P(LineTest, NothingIsDrawnBeforeTheDisplayIsOpened) {
  drawTarget = nullptr;
  PlaneWatch watch;
  line(0, 0, 10, 10);
  EXPECT_TRUE(watch.changed_display().empty());
}

// The display-plane pixels that are not 0, set back to 0.
PixelSet take_drawn() {
  PixelSet s;
  for (uint32_t i = kDisplayPlaneOffset; i < kVramPixels; ++i)
    if (psxVram[i] != 0) {
      s.insert({int(i % kVramWidth), int(i / kVramWidth) - kPlaneHeight});
      psxVram[i] = 0;
    }
  return s;
}

// Random lines, areas and offsets: every clip loop ends, every pixel written lies in the
// area, a line writes no more pixels than its longer extent plus one, the PSX plane is
// never written.
TEST_P(LineTest, RandomLinesStayInTheArea) {
  std::mt19937 engine(GetParam() * 7);
  const auto rng = [&] { return uint32_t(engine()); };
  static constexpr int16_t kEdges[] = {0, -1, 319, 320, 1023, 1024, 32767, -32768, 650, -58, 511, 512};
  const auto coord = [&]() -> int {
    switch (rng() % 3) {
      case 0: return kEdges[rng() % std::size(kEdges)];
      case 1: return int(rng() % 1400) - 200;
      default: return int16_t(rng());
    }
  };
  for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i) psxVram[i] = uint16_t(i * 7 + 1);
  PlaneWatch watch;
  for (int i = 0; i < 500; ++i) {
    const int left = int(rng() % 1024), top = int(rng() % 512);
    const int right = rng() % 8 ? left + int(rng() % (1024 - left)) : int(rng() % 1024);
    const int bottom = rng() % 8 ? top + int(rng() % (512 - top)) : int(rng() % 512);
    set_area(left, top, right, bottom);
    const int ox = int(rng() % 2048) - 1024, oy = int(rng() % 2048) - 1024;
    set_offset(ox, oy);
    const int x0 = coord(), y0 = coord(), x1 = coord(), y1 = coord();
    line(x0, y0, x1, y1);
    const PixelSet drawn = take_drawn();
    for (const auto& [x, y] : drawn)
      ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom)
          << x << "," << y << " line " << x0 << "," << y0 << " - " << x1 << "," << y1;
    const int64_t extent = std::max(std::abs(int64_t(x1) - x0), std::abs(int64_t(y1) - y0));
    ASSERT_LE(int64_t(drawn.size()), extent + 1);
  }
  EXPECT_TRUE(watch.psx_plane_unchanged());
}

INSTANTIATE_TEST_SUITE_P(BothTypes, LineTest, ::testing::ValuesIn(kDisplayTypes));

}  // namespace
