// The span fillers of both display formats: span ends, Gouraud pairs, transparency and
// mask-bit rules of every textured filler, premodulation and the expanded-CLUT cache.
#include "tests/unit/test_support.h"

#include "GPUEmu/poly.h"

namespace {

// Uploads PSX pixels to (x, y), one row.
void upload_row(int x, int y, std::initializer_list<uint16_t> pixels) {
  const int n = int(pixels.size());
  send({0xA0000000u, xy(x, y), xy(n, 1)});
  std::vector<uint16_t> p(pixels);
  if (n % 2) p.push_back(0);
  for (size_t i = 0; i < p.size(); i += 2) GPUwriteData(uint32_t(p[i]) | (uint32_t(p[i + 1]) << 16));
}

// Levels of a display pixel of the type in force, independent of the filler code.
struct Levels {
  uint32_t r, g, b;
};
Levels levels(uint16_t p) {
  return {uint32_t(p >> colourTables.redShift) & 31, uint32_t(p >> colourTables.greenShift) & 31, uint32_t(p) & 31};
}
uint16_t pixel_of(Levels l) {
  return uint16_t((l.r << colourTables.redShift) | (l.g << colourTables.greenShift) | l.b);
}
uint16_t average(uint16_t a, uint16_t b) {
  const Levels x = levels(a), y = levels(b);
  return pixel_of({(x.r + y.r) >> 1, (x.g + y.g) >> 1, (x.b + y.b) >> 1});
}
uint16_t conv(uint16_t psx) { return colourTables.convTable[psx]; }
uint16_t mask_bit() { return uint16_t(1u << colourTables.maskShift); }

class SpanTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { open_core_for_drawing(GetParam(), {.area = {{0, 0, 1023, 511}}, .freshSpans = true}); }
  void TearDown() override { close_core(); }

  uint16_t* row(int y) { return psxVram + kDisplayPlaneOffset + uint32_t(y) * kVramWidth; }

  // Both sides, with no steps unless given.
  static void sides(PolyEdge left, PolyEdge right, PolyEdgeStep leftStep = {}, PolyEdgeStep rightStep = {}) {
    spanState.backEdge = left;
    spanState.fwdEdge = right;
    spanState.backStep = leftStep;
    spanState.fwdStep = rightStep;
  }
  static PolyEdge at_x(double x) { return PolyEdge{int32_t(x * 65536.0), 0, 0, 0, 0, 0}; }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, SpanTest, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

// --- Rows and spans --------------------------------------------------------------------

TEST_P(SpanTest, SpanEndsAreFlooredLeftInclusiveRightExclusive) {
  struct Case {
    double l, r;
    int first, end;
  } cases[] = {{5.0, 6.0, 5, 6}, {5.9, 6.1, 5, 6}, {5.0, 5.9, 0, 0}, {6.0, 5.0, 5, 6}, {-3.5, 2.0, 0, 2}};
  for (const Case& c : cases) {
    std::memset(row(0), 0, 2048);
    spanState.flatColour = 0x1234;
    sides(at_x(c.l), at_x(c.r), {65536, 0, 0, 0, 0, 0, 0}, {131072, 0, 0, 0, 0, 0, 0});
    fillerSlots.span[kSpanFlat](row(0), 1);
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(row(0)[x], (x >= c.first && x < c.end) ? 0x1234 : 0) << c.l << ".." << c.r << " x " << x;
    // Both sides advance whether or not the row drew.
    EXPECT_EQ(spanState.backEdge.x, int32_t(c.l * 65536.0) + 65536);
    EXPECT_EQ(spanState.fwdEdge.x, int32_t(c.r * 65536.0) + 131072);
  }
}

TEST_P(SpanTest, FillerWithNoRowsReturnsAtOnce) {
  sides(at_x(0), at_x(10), {65536, 0, 0, 0, 0, 0, 0});
  for (SpanFiller f : {fillerSlots.span[kSpanFlat], fillerSlots.span[kSpanGouraud], span_filler(kPolyTextured | kPolyRaw)}) {
    f(row(0), 0);
    f(row(0), -5);
  }
  EXPECT_EQ(spanState.backEdge.x, 0);
}

TEST_P(SpanTest, GouraudColourIsSharedWithinAlignedPairs) {
  // Red from level 0 to 25 over five pixels: 5 levels per pixel.
  struct Case {
    int xl, xr;
    std::vector<std::pair<int, uint32_t>> red;  // pixel, red level
  } cases[] = {
      {3, 8, {{3, 0}, {4, 5}, {5, 5}, {6, 15}, {7, 15}}},
      {2, 7, {{2, 0}, {3, 0}, {4, 10}, {5, 10}, {6, 20}}},
  };
  for (bool semi : {false, true}) {
    for (const Case& c : cases) {
      std::memset(row(0), 0, 2048);
      PolyEdge l = at_x(c.xl), r = at_x(c.xr);
      r.r = fx_from_int(25);
      sides(l, r);
      send({0xE1000000u | (1u << 5)});  // additive blending over black leaves the colour
      (semi ? fillerSlots.span[kSpanGouraudSemi] : fillerSlots.span[kSpanGouraud])(row(0), 1);
      for (auto [x, red] : c.red) EXPECT_EQ(row(0)[x], pixel_of({red, 0, 0})) << c.xl << ".." << c.xr << " x " << x;
      EXPECT_EQ(row(0)[c.xl - 1], 0);
      EXPECT_EQ(row(0)[c.xr], 0);
    }
  }
}

TEST_P(SpanTest, SemiGouraudBlendsEachPixelWithItsOwnBackground) {
  PolyEdge l = at_x(2), r = at_x(4);
  l.g = r.g = fx_from_int(20);
  sides(l, r);
  row(0)[2] = pixel_of({0, 4, 0});
  row(0)[3] = pixel_of({0, 10, 0});
  send({0xE1000000u | (1u << 5)});  // add
  fillerSlots.span[kSpanGouraudSemi](row(0), 1);
  EXPECT_EQ(row(0)[2], pixel_of({0, 24, 0}));
  EXPECT_EQ(row(0)[3], pixel_of({0, 30, 0}));
}

TEST_P(SpanTest, InterpolatedLevelsAreHeldToTheirRange) {
  // A level that drifted just below 0 or past 31 must not wrap to the other extreme.
  struct Case {
    int32_t left, right;
    uint32_t level;
  } cases[] = {{-1, -1, 0}, {-65536 * 3, -2, 0}, {fx_from_int(32), fx_from_int(32), 31}, {fx_from_int(40), fx_from_int(33), 31}};
  for (const Case& c : cases) {
    PolyEdge l = at_x(0), r = at_x(4);
    l.r = l.g = l.b = c.left;
    r.r = r.g = r.b = c.right;
    sides(l, r);
    fillerSlots.span[kSpanGouraud](row(0), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(row(0)[x], pixel_of({c.level, c.level, c.level})) << c.left;

    // The Gouraud-textured filler indexes 32-entry rows by these levels.
    upload_row(0, 0, {0x7FFF});
    spanState.texelBase = kDisplayPlaneOffset;
    send({0xE1000100u});  // 15-bit page at (0, 0)
    sides(l, r);
    span_filler(kPolyGouraud | kPolyTextured)(row(10), 1);
    const uint32_t expected = c.level == 0 ? 0 : std::min<uint32_t>((31 * 31) >> 4, 31);
    EXPECT_EQ(row(10)[0], c.level == 0 ? 0 : pixel_of({expected, expected, expected})) << c.left;
  }
}

TEST_P(SpanTest, WritesStayInTheDrawingAreaButPairsFollowTheSpan) {
  set_area(5, 0, 9, 511);
  // The left side drifted a fraction left of column 5: pixel 4 belongs to the span (and to
  // the pair 4-5) but lies outside the area.
  PolyEdge l{fx_from_int(5) - 1, 0, 0, fx_from_int(2), 0, 0}, r = at_x(11);
  r.r = fx_from_int(16);  // red 2 at x 4, then 2 levels per pixel
  sides(l, r);
  fillerSlots.span[kSpanGouraud](row(0), 1);
  EXPECT_EQ(row(0)[4], 0);
  EXPECT_EQ(row(0)[5], pixel_of({2, 0, 0})) << "pixel 5 takes the colour of its partner 4";
  EXPECT_EQ(row(0)[6], pixel_of({6, 0, 0}));
  EXPECT_EQ(row(0)[7], pixel_of({6, 0, 0}));
  EXPECT_EQ(row(0)[9], pixel_of({10, 0, 0}));
  EXPECT_EQ(row(0)[10], 0);

  for (SpanFiller f : {fillerSlots.span[kSpanFlat], fillerSlots.span[kSpanFlatSemi]}) {
    std::memset(row(1), 0, 2048);
    spanState.flatColour = 0x7FFF & ~mask_bit();
    sides(l, r);
    f(row(1), 1);
    EXPECT_EQ(row(1)[4], 0);
    EXPECT_NE(row(1)[5], 0);
    EXPECT_EQ(row(1)[10], 0);
  }
}

// Bands of rows drawn by the flat fillers, each row against the rule written out: the span
// runs from the floor of the lesser side to the floor of the greater, its written part is
// kept to the area's columns, and both sides step by wrapping additions. Bands whose sides
// keep their order inside the area, and bands that cross, leave the area, enter it, start a
// fraction outside it, step too steeply or wrap, must all agree with it.
TEST_P(SpanTest, FlatBandsFollowTheRowRuleWhereverTheirSidesCrossOrLeaveTheArea) {
  constexpr int32_t kOne = 65536;
  struct Case {
    const char* name;
    int32_t back, backStep, fwd, fwdStep;
    int rows;
  } cases[] = {
      {"ordered inside", 150 * kOne, -kOne / 2, 160 * kOne, 3 * kOne / 2, 20},
      {"fwd side left", 190 * kOne, kOne / 3, 170 * kOne, -kOne / 5, 20},
      {"crossing mid-band", 150 * kOne, kOne, 170 * kOne, -kOne, 20},
      {"crossing at the last row", 150 * kOne, kOne, 169 * kOne, 0, 20},
      {"equal sides", 150 * kOne + 7, kOne / 4, 150 * kOne + 7, kOne / 4, 8},
      {"leaving left", 105 * kOne, -kOne / 2, 120 * kOne, 0, 20},
      {"leaving right", 200 * kOne, 0, 295 * kOne, kOne / 2, 20},
      {"entering from the left", 90 * kOne, kOne, 140 * kOne, 0, 20},
      {"a fraction left of the area", 100 * kOne - 1, 0, 110 * kOne, 0, 4},
      {"right side on the area's end", 290 * kOne, 0, 302 * kOne - 1, 0, 4},
      {"right side past the area's end", 290 * kOne, 0, 302 * kOne, 0, 4},
      {"steep inside", 150 * kOne, 9 * kOne, 151 * kOne, 10 * kOne, 12},
      {"wrapping", INT32_MAX - kOne, kOne, 160 * kOne, 0, 4},
      {"stepping round the whole range", 150 * kOne, 1 << 30, 160 * kOne, 0, 5},
  };
  set_area(100, 0, 300, 511);
  const uint16_t colour = uint16_t(0x1234 & ~mask_bit());  // kept by the blend below
  for (const SpanFillerId id : {kSpanFlat, kSpanFlatSemi}) {
    send({0xE1000000u | (1u << 5)});  // additive blending over black leaves the colour
    for (const Case& c : cases) {
      for (int y = 0; y <= c.rows; ++y) std::memset(row(y), 0, 2048);
      spanState.flatColour = colour;
      sides(PolyEdge{c.back, 0, 0, 0, 0, 0}, PolyEdge{c.fwd, 0, 0, 0, 0, 0}, PolyEdgeStep{c.backStep, 0, 0, 0, 0, 0, 0},
            PolyEdgeStep{c.fwdStep, 0, 0, 0, 0, 0, 0});
      fillerSlots.span[id](row(0), c.rows);
      uint32_t back = uint32_t(c.back), fwd = uint32_t(c.fwd);
      for (int y = 0; y <= c.rows; ++y) {
        const int32_t l = std::min(int32_t(back), int32_t(fwd)), r = std::max(int32_t(back), int32_t(fwd));
        const int32_t first = y < c.rows ? std::max(l >> 16, 100) : 0, end = y < c.rows ? std::min(r >> 16, 301) : 0;
        for (int x = 0; x < 1024; ++x)
          ASSERT_EQ(row(y)[x], x >= first && x < end ? colour : 0) << c.name << ", row " << y << ", column " << x;
        back += uint32_t(c.backStep);
        fwd += uint32_t(c.fwdStep);
      }
      EXPECT_EQ(spanState.backEdge.x, int32_t(uint32_t(c.back) + uint32_t(c.rows) * uint32_t(c.backStep))) << c.name;
      EXPECT_EQ(spanState.fwdEdge.x, int32_t(uint32_t(c.fwd) + uint32_t(c.rows) * uint32_t(c.fwdStep))) << c.name;
    }
  }
}

TEST_P(SpanTest, FlatSemiTransparencyByBlendMode) {
  struct Case {
    int mode;
    Levels fg, bg, result;
  } cases[] = {
      {kBlendAdd, {20, 20, 20}, {20, 20, 20}, {31, 31, 31}},
      {kBlendSubtract, {31, 31, 31}, {31, 31, 31}, {0, 0, 0}},
      {kBlendAverage, {0, 31, 10}, {31, 31, 20}, {15, 31, 15}},
      {kBlendAddQuarter, {31, 8, 3}, {10, 10, 10}, {17, 12, 10}},
  };
  for (const Case& c : cases) {
    send({0xE1000000u | uint32_t(c.mode << 5)});
    spanState.flatColour = pixel_of(c.fg);
    for (int x = 0; x < 4; ++x) row(0)[x] = pixel_of(c.bg);
    sides(at_x(0), at_x(4));
    fillerSlots.span[kSpanFlatSemi](row(0), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(row(0)[x], pixel_of(c.result)) << "mode " << c.mode;
  }
}

// --- Textured fillers through the polygon commands -------------------------------------

// Texture pages at column 512 (page word bits 0-3 = 8), CLUT at row 500.
constexpr uint32_t kPage = 8;
constexpr int kClutX = 0, kClutY = 500;
constexpr uint32_t kClutWord = (kClutY << 6) | (kClutX / 16);

struct TexCase {
  const char* name;
  uint32_t command;
  int texMode;
  uint16_t texel;  // PSX value of the CLUT entry or 15-bit texel
  uint32_t colour;
  enum Result { kTexel, kBackground, kBlendTexel, kModulated, kBlendModulated, kGouraud } result;
};

// Draws a 2 x 2 quad at (100, 100) whose every pixel samples texel (1, 0) of the page, over a
// known background; returns the pixel at (100, 100).
uint16_t draw_textured(const TexCase& c, uint16_t background) {
  // Texel (1, 0): 4-bit index 1 (second nibble), 8-bit index 1 (high byte), or the pixel itself.
  const uint16_t index4 = 0x0010, index8 = 0x0100;
  upload_row(512, 0, {c.texMode == 0 ? index4 : c.texMode == 1 ? index8 : uint16_t(0), c.texMode == 2 ? c.texel : uint16_t(0)});
  upload_row(kClutX, kClutY, {0x1111, c.texel, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                              0x1234, 0x2345, 0x3456, 0x4567, 0x5678, 0x6789, 0x789A, 0x0BCD});
  for (int y = 100; y < 102; ++y)
    for (int x = 100; x < 102; ++x) psxVram[vram_index(x, y) + kDisplayPlaneOffset] = background;
  const uint32_t page = kPage | uint32_t(c.texMode << 7);  // average blending
  const bool gouraud = c.command & kPolyGouraud;
  const uint32_t tex[4] = {uv(1, 0, kClutWord), uv(1, 0, page), uv(1, 0), uv(1, 0)};
  const uint32_t pos[4] = {xy(100, 100), xy(102, 100), xy(100, 102), xy(102, 102)};
  GPUwriteData((c.command << 24) | c.colour);
  for (int i = 0; i < 4; ++i) {
    if (gouraud && i > 0) GPUwriteData(c.colour);
    GPUwriteData(pos[i]);
    GPUwriteData(tex[i]);
  }
  return display_pixel(100, 100);
}

TEST_P(SpanTest, TexturedFillerTransparencyAndMaskRules) {
  const uint16_t bg = conv(0x5294);  // a mid grey
  const TexCase cases[] = {
      // Raw opaque: texel as it is, mask bit included; 0 is transparent.
      {"raw 4-bit", 0x2D, 0, 0x001F, 0x808080, TexCase::kTexel},
      {"raw 8-bit", 0x2D, 1, 0x001F, 0x808080, TexCase::kTexel},
      {"raw 15-bit", 0x2D, 2, 0x001F, 0x808080, TexCase::kTexel},
      {"raw 4-bit zero", 0x2D, 0, 0x0000, 0x808080, TexCase::kBackground},
      {"raw 8-bit zero", 0x2D, 1, 0x0000, 0x808080, TexCase::kBackground},
      {"raw 15-bit zero", 0x2D, 2, 0x0000, 0x808080, TexCase::kBackground},
      {"raw 8-bit mask only", 0x2D, 1, 0x8000, 0x808080, TexCase::kTexel},
      {"raw 15-bit mask only", 0x2D, 2, 0x8000, 0x808080, TexCase::kTexel},
      // Raw semi: 8-bit blends only texels with the mask bit; 4-bit and 15-bit blend all.
      {"raw semi 8-bit no mask", 0x2F, 1, 0x03E0, 0x808080, TexCase::kTexel},
      {"raw semi 8-bit mask", 0x2F, 1, 0x83E0, 0x808080, TexCase::kBlendTexel},
      {"raw semi 4-bit no mask", 0x2F, 0, 0x03E0, 0x808080, TexCase::kBlendTexel},
      {"raw semi 15-bit no mask", 0x2F, 2, 0x03E0, 0x808080, TexCase::kBlendTexel},
      {"raw semi 8-bit zero", 0x2F, 1, 0x0000, 0x808080, TexCase::kBackground},
      // Modulated opaque.
      {"mod 8-bit", 0x2C, 1, 0x7FFF, 0x404040, TexCase::kModulated},
      {"mod 15-bit", 0x2C, 2, 0x7FFF, 0x808080, TexCase::kModulated},
      {"mod 4-bit premodulated", 0x2C, 0, 0x7FFF, 0x204080, TexCase::kModulated},
      {"mod 8-bit zero", 0x2C, 1, 0x0000, 0x404040, TexCase::kBackground},
      // Modulated semi: modulated, then blended when the texel has the mask bit.
      {"mod semi 8-bit no mask", 0x2E, 1, 0x7FFF, 0x404040, TexCase::kModulated},
      {"mod semi 8-bit mask", 0x2E, 1, 0xFFFF, 0x404040, TexCase::kBlendModulated},
      {"mod semi 15-bit mask", 0x2E, 2, 0xFFFF, 0x404040, TexCase::kBlendModulated},
      {"mod semi 4-bit premodulated mask", 0x2E, 0, 0xFFFF, 0x404040, TexCase::kBlendModulated},
      // A premodulated CLUT blends every texel; one that cannot be premodulated (the texel
      // shares no bit with entry 0) follows the mask bit.
      {"mod semi 4-bit premodulated no mask", 0x2E, 0, 0x7FFF, 0x404040, TexCase::kBlendModulated},
      {"mod semi 4-bit no mask", 0x2E, 0, 0x0EEE, 0x404040, TexCase::kModulated},
      {"mod semi 4-bit mask", 0x2E, 0, 0x8EEE, 0x404040, TexCase::kBlendModulated},
      {"gouraud semi is modulated, then blended", 0x3E, 1, 0xFFFF, 0x404040, TexCase::kBlendModulated},
      // Gouraud-modulated.
      {"gouraud 4-bit", 0x3C, 0, 0x7FFF, 0x404040, TexCase::kGouraud},
      {"gouraud 8-bit", 0x3C, 1, 0x7FFF, 0x404040, TexCase::kGouraud},
      {"gouraud 15-bit", 0x3C, 2, 0x7FFF, 0x404040, TexCase::kGouraud},
      {"gouraud 8-bit zero", 0x3C, 1, 0x0000, 0x404040, TexCase::kBackground},
  };
  for (const TexCase& c : cases) {
    const uint16_t texel = conv(c.texel);
    // Colour 0x40 is level 8: every channel level halves; 0x80 (16) leaves it.
    const auto mod = [&](uint32_t channel, uint32_t level) {
      const uint32_t vertex = (c.colour >> (8 * channel)) & 0xFF;
      return std::min<uint32_t>(((vertex >> 3) * level) >> 4, 31);
    };
    const Levels t = levels(texel);
    const uint16_t modulated = pixel_of({mod(0, t.r), mod(1, t.g), mod(2, t.b)});
    uint16_t expected = 0;
    switch (c.result) {
      case TexCase::kTexel: expected = texel; break;
      case TexCase::kBackground: expected = bg; break;
      case TexCase::kBlendTexel: expected = average(texel, bg); break;
      case TexCase::kModulated: case TexCase::kGouraud: expected = modulated; break;
      case TexCase::kBlendModulated: expected = average(modulated, bg); break;
    }
    EXPECT_EQ(draw_textured(c, bg), expected) << c.name;
  }
}

TEST_P(SpanTest, ModulationByColour) {
  struct Case {
    uint32_t colour;
    uint16_t texel;
    Levels result;
  } cases[] = {
      {0x808080, 0x7FFF, {31, 31, 31}},
      {0x404040, 0x7FFF, {15, 15, 15}},
      {0xFFFFFF, 0x7FFF, {31, 31, 31}},  // 31 * 31 >> 4, held at 31
      {0x000000, 0x7FFF, {0, 0, 0}},
      {0x800040, 0x7C1F, {15, 0, 31}},  // red 0x40 halves, blue 0x80 keeps
  };
  for (const Case& c : cases) {
    const TexCase t{"mod", 0x2C, 1, c.texel, c.colour, TexCase::kModulated};
    EXPECT_EQ(draw_textured(t, 0x1111 & ~mask_bit()), pixel_of(c.result)) << std::hex << c.colour;
  }
  // The mask bit never survives modulation.
  const TexCase m{"mod", 0x2C, 2, 0xFFFF, 0x808080, TexCase::kModulated};
  EXPECT_EQ(draw_textured(m, 0) & mask_bit(), 0);
}

// --- CLUT set-up -----------------------------------------------------------------------

void draw_clut_poly(uint32_t command, uint32_t clutWord, uint32_t colour = 0x808080) {
  const uint32_t page = kPage;  // 4-bit
  GPUwriteData((command << 24) | colour);
  const uint32_t pos[4] = {xy(200, 200), xy(202, 200), xy(200, 202), xy(202, 202)};
  const uint32_t tex[4] = {uv(0, 0, clutWord), uv(0, 0, page), uv(0, 0), uv(0, 0)};
  const int n = (command & kPolyQuad) ? 4 : 3;
  for (int i = 0; i < n; ++i) {
    if ((command & kPolyGouraud) && i > 0) GPUwriteData(colour);
    GPUwriteData(pos[i]);
    GPUwriteData(tex[i]);
  }
}

void set_clut(int y, uint16_t fill, const std::vector<std::pair<int, uint16_t>>& changes = {}) {
  std::vector<uint16_t> entries(16, fill);
  for (auto [k, v] : changes) entries[size_t(k)] = v;
  send({0xA0000000u, xy(0, y), xy(16, 1)});
  for (int k = 0; k < 16; k += 2) GPUwriteData(uint32_t(entries[size_t(k)]) | (uint32_t(entries[size_t(k + 1)]) << 16));
}

TEST_P(SpanTest, PremodulationOfFlatShadedFourBitCluts) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint16_t>> changes;
    bool premodulated;
  } cases[] = {
      {"all 0x7FFF", {}, true},
      {"entry 3 is 0", {{3, 0x0000}}, false},
      {"pair without a common bit", {{4, 0x0001}, {5, 0x0002}}, false},
      {"common bit in every pair", {{4, 0x0001}, {5, 0x0003}}, true},
  };
  for (const Case& c : cases) {
    set_clut(kClutY, 0x7FFF, c.changes);
    draw_clut_poly(0x2C, kClutWord);
    EXPECT_EQ(spanState.premodulated, c.premodulated) << c.name;
    if (c.premodulated) {
      EXPECT_FALSE(spanState.zero_entry_flag);
      EXPECT_EQ(spanState.clutBase, spanState.premod_clut);
      EXPECT_EQ(spanState.premod_clut[0], GetParam() == 15 ? 0x7FFF : 0xFFDF) << "no mask bit";
    } else {
      EXPECT_TRUE(spanState.zero_entry_flag);
      EXPECT_EQ(spanState.clutBase, psxVram + clut_index(kClutWord) + kDisplayPlaneOffset);
    }
  }
  // Raw and Gouraud-shaded polygons never premodulate.
  set_clut(kClutY, 0x7FFF);
  for (uint32_t command : {0x2Du, 0x3Cu, 0x3Du}) {
    draw_clut_poly(command, kClutWord);
    EXPECT_FALSE(spanState.premodulated) << std::hex << command;
  }
}

TEST_P(SpanTest, ClutRunningPastTheArrayEndIsReadAroundIt) {
  // An 8-bit CLUT at the last display row's column 1008: entries 16 on continue at the
  // array's start (the PSX plane's first row); one that ends inside is read in place.
  constexpr uint32_t kLastClut = (511u << 6) | 63u;
  for (uint32_t k = 0; k < 16; ++k) psxVram[kDisplayPlaneOffset + vram_index(1008 + k, 511)] = uint16_t(0x7000 + k);
  for (uint32_t k = 0; k < 240; ++k) psxVram[k] = uint16_t(0x0100 + k);
  drawState.texMode = kTex8Bit;
  clut_setup(uint16_t(kLastClut), false);
  ASSERT_EQ(spanState.clutBase, spanState.wrapped_clut);
  EXPECT_EQ(spanState.wrapped_clut[0], 0x7000);
  EXPECT_EQ(spanState.wrapped_clut[15], 0x700F);
  EXPECT_EQ(spanState.wrapped_clut[16], 0x0100);
  EXPECT_EQ(spanState.wrapped_clut[255], 0x0100 + 239);
  EXPECT_TRUE(spanState.zero_entry_flag);
  clut_setup(uint16_t(kClutWord), false);
  EXPECT_EQ(spanState.clutBase, psxVram + clut_index(kClutWord) + kDisplayPlaneOffset);
}

TEST_P(SpanTest, ExpandedClutCacheSurvivesAnInterveningFlatPolygon) {
  constexpr int kOtherY = 501;
  constexpr uint32_t kOtherWord = kOtherY << 6;
  set_clut(kClutY, 0x7FFF);                  // no zero entry
  set_clut(kOtherY, 0x7FFF, {{7, 0x0000}});  // a zero entry
  draw_clut_poly(0x3C, kClutWord);
  EXPECT_FALSE(spanState.zero_entry_flag);
  EXPECT_EQ(spanState.clut_cache_key, kClutWord);

  draw_clut_poly(0x2C, kOtherWord);  // flat-shaded: leaves the cache alone
  EXPECT_TRUE(spanState.zero_entry_flag);
  EXPECT_EQ(spanState.clut_cache_key, kClutWord);

  draw_clut_poly(0x3C, kClutWord);
  EXPECT_FALSE(spanState.zero_entry_flag) << "the cached CLUT's own flag, not the last polygon's";

  // A raw Gouraud 4-bit polygon also uses the cache.
  draw_clut_poly(0x3D, kOtherWord);
  EXPECT_EQ(spanState.clut_cache_key, kOtherWord);
  EXPECT_TRUE(spanState.zero_entry_flag);
}

TEST_P(SpanTest, PaletteRewrittenInPlaceReachesTheNextGouraudPolygon) {
  set_clut(kClutY, 0x7FFF);
  draw_clut_poly(0x3C, kClutWord);
  EXPECT_FALSE(spanState.zero_entry_flag);
  set_clut(kClutY, 0x7FFF, {{0, 0x0000}});  // same attribute, new contents
  draw_clut_poly(0x3C, kClutWord);
  EXPECT_TRUE(spanState.zero_entry_flag);
  EXPECT_EQ(spanState.expanded_clut[0].raw, 0u);
}

TEST_P(SpanTest, GouraudFourBitDrawsEveryTexelUnlessItsClutHasAZero) {
  upload_row(512, 0, {0x0000});  // texel (0, 0) is index 0
  for (bool zero : {false, true}) {
    set_clut(kClutY, 0x7FFF, {{0, uint16_t(zero ? 0x0000 : 0x7FFF)}, {1, 0x0000 + (zero ? 0 : 1)}});
    for (int y = 200; y < 202; ++y) psxVram[vram_index(200, y) + kDisplayPlaneOffset] = 0x0001;
    draw_clut_poly(0x3C, kClutWord);
    EXPECT_EQ(display_pixel(200, 200), zero ? 0x0001 : pixel_of({31, 31, 31})) << zero;
  }
}

// --- Texel addressing ------------------------------------------------------------------

TEST_P(SpanTest, TextureRowsWrapAtTwoHundredFiftySix) {
  // A 15-bit page at (0, 0); v runs 250 to 260 along the span, one row per pixel.
  for (int v = 0; v < 256; ++v) upload_row(0, v, {uint16_t(v + 1)});
  send({0xE1000100u});
  spanState.texelBase = kDisplayPlaneOffset;
  PolyEdge l = at_x(0), r = at_x(10);
  l.v = tex_from_byte(250);
  r.v = tex_from_byte(255) + (5 << 10);
  sides(l, r);
  span_filler(kPolyTextured | kPolyRaw)(row(300), 1);
  const int expectedRows[10] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(row(300)[x], conv(uint16_t(expectedRows[x] + 1))) << x;
}

TEST_P(SpanTest, FourBitTexelsTakeNibblesInOrder) {
  upload_row(0, 0, {0x3210, 0x7654});  // indices 0..7 in columns 0..7 of the texture
  std::vector<uint16_t> clut(16);
  for (int k = 0; k < 16; ++k) clut[size_t(k)] = uint16_t(0x0400 * (k % 8) + 1);
  spanState.clutBase = clut.data();
  spanState.texelBase = 0;
  spanState.zero_entry_flag = true;
  send({0xE1000000u});
  PolyEdge l = at_x(0), r = at_x(8);
  r.u = tex_from_byte(8);
  sides(l, r);
  span_filler(kPolyTextured | kPolyRaw)(row(300), 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(row(300)[x], clut[size_t(x)]) << "tu " << x;

  // A span from column 2 whose written part starts at the area's first column, 4: its
  // first pixel takes the texel two steps along, as drawn from the span's own start.
  set_area(4, 0, 1023, 511);
  l = at_x(2);
  r = at_x(10);
  r.u = tex_from_byte(8);
  sides(l, r);
  span_filler(kPolyTextured | kPolyRaw)(row(301), 1);
  EXPECT_EQ(row(301)[3], 0);
  for (int x = 4; x < 10; ++x) EXPECT_EQ(row(301)[x], clut[size_t(x - 2)]) << "x " << x;
}

TEST_P(SpanTest, ReadsPastTheArrayWrapAroundIt) {
  // 15-bit page at (960, 256): texel (255, 255) lies at display row 1023, column 1215.
  for (uint32_t k = 0; k < kVramPixels; ++k) psxVram[k] = uint16_t(k * 7 + 1);
  send({0xE1000100u | 0x1F});
  spanState.texelBase = uint32_t(drawState.texPageOrigin - psxVram) + kDisplayPlaneOffset;
  PolyEdge l = at_x(0), r = at_x(1);
  l.u = r.u = tex_from_byte(255);
  l.v = r.v = tex_from_byte(255);
  sides(l, r);
  span_filler(kPolyTextured | kPolyRaw)(row(300), 1);
  EXPECT_EQ(row(300)[0], psxVram[vram_wrap(vram_index(960 + 255, 256 + 255) + kDisplayPlaneOffset)]);

  // A CLUT attribute with bit 15 set names the same CLUT as without it; a CLUT starting
  // near the last row's end continues at the array's start.
  draw_clut_poly(0x2D, 0xFFFF);
  EXPECT_EQ(drawState.texMode, kTex4Bit);
  for (uint32_t k = 0; k < 256; ++k)
    ASSERT_EQ(spanState.clutBase[k], psxVram[vram_wrap(clut_index(0x7FFF) + kDisplayPlaneOffset + k)]) << k;
}

// Texels read along one texture row (v the same at both ends), in every texture mode, where
// the columns run past either end of the array or of the PSX plane, forwards and backwards,
// one and three texels a pixel: each pixel against the rule, the texel's element (the row's
// column-0 element plus the element of its column) wrapped around the array, and its index
// from the element's low bits up.
TEST_P(SpanTest, RowTexelsRunOnPastTheirPageAndWrapAroundTheArray) {
  for (uint32_t k = 0; k < kVramPixels; ++k) psxVram[k] = uint16_t(k * 7 + 1);
  std::vector<uint16_t> clut(256);
  for (int k = 0; k < 256; ++k) clut[size_t(k)] = uint16_t(k * 3 + 1);
  struct Case {
    uint32_t page;  // the texture page word: mode in bits 7-8, position in bits 0-4
    int row, firstColumn, columnsPerPixel;
  } cases[] = {
      {0x000, 0, -6, 1},     // 4-bit, before column 0 of the page at the array's start
      {0x01F, 255, 250, 3},  // 4-bit, past the last column of the last row of the PSX plane
      {0x080, 0, -5, 1},     // 8-bit, before column 0
      {0x080, 3, 3, -1},     // 8-bit, backwards across column 0
      {0x11F, 255, 60, 1},   // 15-bit, past the last element of the array
      {0x100, 0, -3, 1},     // 15-bit, before column 0 of the display plane
  };
  constexpr int kPixels = 8;  // a power of two: the span's step is the texel step exactly
  constexpr uint16_t kUntouched = 0xBEEF;
  for (const Case& c : cases) {
    send({0xE1000000u | c.page});
    const int mode = drawState.texMode;
    uint32_t origin = uint32_t(drawState.texPageOrigin - psxVram) + uint32_t(c.row) * kVramWidth;
    if (mode == kTex15Bit) origin += kDisplayPlaneOffset;
    spanState.texelBase = origin - uint32_t(c.row) * kVramWidth;
    spanState.clutBase = clut.data();
    spanState.zero_entry_flag = true;
    PolyEdge l = at_x(0), r = at_x(kPixels);
    l.u = c.firstColumn * 1024;
    r.u = l.u + kPixels * c.columnsPerPixel * 1024;
    l.v = r.v = tex_from_byte(c.row);
    sides(l, r);
    std::fill(row(300), row(300) + 16, kUntouched);
    span_filler(kPolyTextured | kPolyRaw)(row(300), 1);
    for (int x = 0; x < kPixels; ++x) {
      const int32_t column = c.firstColumn + x * c.columnsPerPixel;
      uint16_t texel;
      if (mode == kTex15Bit) {
        texel = psxVram[vram_wrap(origin + uint32_t(column))];
      } else {
        const int perElementLog2 = mode == kTex4Bit ? 2 : 1, bits = mode == kTex4Bit ? 4 : 8;
        const uint16_t element = psxVram[vram_wrap(origin + uint32_t(column >> perElementLog2))];
        const int slot = column & ((1 << perElementLog2) - 1);
        texel = clut[(element >> (slot * bits)) & ((1u << bits) - 1)];
      }
      EXPECT_EQ(row(300)[x], texel != 0 ? texel : kUntouched) << "page " << c.page << " column " << column;
    }
    EXPECT_EQ(row(300)[kPixels], kUntouched) << "page " << c.page;
  }
}

TEST_P(SpanTest, TextureModeThreeDrawsOnlyGouraudModulatedPolygons) {
  // In mode 3 the polygon table gives every textured polygon but the Gouraud-modulated one no
  // filler: each leaves its pixels alone, though its texel read as 8-bit (index 0, CLUT entry
  // 0x1111) would be drawn. A polygon keeps mode 3 only from a 0xE1 word equal to its own
  // page attribute; its own page reads 3 as 15-bit.
  const uint16_t bg = conv(0x5294);
  for (uint32_t command : {0x2Cu, 0x2Du, 0x2Eu, 0x2Fu, 0x3Du, 0x3Eu, 0x3Fu}) {
    send({0xE1000000u | kPage | (3u << 7)});
    const TexCase c{"mode 3", command, 3, 0x7FFF, 0x808080, TexCase::kBackground};
    EXPECT_EQ(draw_textured(c, bg), bg) << std::hex << command;
    EXPECT_EQ(drawState.texMode, kTexNone);
    EXPECT_EQ(span_filler(command), nullptr) << std::hex << command;
  }
  send({0xE1000180u});  // 0xE1 keeps mode 3
  // Texel word 0x0101: 8-bit index 1 in both bytes; CLUT entry 1 (pixel (1, 0)) white.
  upload_row(0, 0, {0x0101, 0x7FFF});
  spanState.texelBase = 0;
  spanState.clutBase = psxVram + kDisplayPlaneOffset;
  // The Gouraud-textured filler reads mode 3 as 8-bit: CLUT entry 1, at Gouraud level 16,
  // which leaves it as it is.
  PolyEdge l = at_x(0), r = at_x(4);
  l.r = l.g = l.b = r.r = r.g = r.b = fx_from_int(16);
  sides(l, r, {65536, 0, 0, 0, 0, 0, 0});
  span_filler(kPolyGouraud | kPolyTextured)(row(300), 1);
  EXPECT_EQ(spanState.backEdge.x, 65536);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(row(300)[x], pixel_of({31, 31, 31})) << x;
}

}  // namespace
