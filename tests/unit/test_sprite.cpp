// Textured sprites (0x64-0x67, 0x74-0x77, 0x7C-0x7F): texel fetch in the three texture
// modes, clipping, colour modulation, transparency and semi-transparency.
#include "tests/unit/primitive_support.h"

#include <random>

namespace {

// The pages of the three modes lie apart so that each has its own texels: 4-bit at column
// 512, 8-bit at 640, 15-bit at 768, all in the upper half. The CLUT lies at (0, 500).
constexpr uint32_t kPage[3] = {8, 10, 12};
constexpr int kClutX = 0, kClutY = 500;
constexpr uint32_t kClutWord = (kClutY << 6) | (kClutX / 16);

// CLUT entry i, a console colour; none is 0, the odd ones carry the mask bit.
uint16_t clut_psx(int i) { return uint16_t((i * 37 + 1) | (i & 1 ? 0x8000 : 0)); }
// The index (modes 0 and 1) or the console colour (mode 2) of texel n of texture row v.
int index4(int n, int v) { return (n + v) & 15; }
int index8(int n, int v) { return (n + 3 * v) & 255; }
uint16_t direct_psx(int n, int v) { return uint16_t(n + 64 * v + 1); }

void put_index4(int n, int v, int index) {
  uint16_t& p = psxVram[vram_index(512 + n / 4, v)];
  const int shift = (n % 4) * 4;
  p = uint16_t((p & ~(15 << shift)) | (index << shift));
}
void put_index8(int n, int v, int index) {
  uint16_t& p = psxVram[vram_index(640 + n / 2, v)];
  const int shift = (n % 2) * 8;
  p = uint16_t((p & ~(255 << shift)) | (index << shift));
}
void put_clut(int i, uint16_t psx) { put_texel(kClutX + i, kClutY, psx); }

// The display colour that texel n of row v has in a mode.
uint16_t expected_texel(int mode, int n, int v) {
  switch (mode) {
    case 0: return colourTables.convTable[clut_psx(index4(n, v))];
    case 1: return colourTables.convTable[clut_psx(index8(n, v))];
    default: return colourTables.convTable[direct_psx(n, v)];
  }
}

uint32_t page_word(int mode, int blend = 0, bool bit15 = false) {
  return kPage[mode] | (uint32_t(blend) << 5) | (uint32_t(mode) << 7) | (bit15 ? 0x8000u : 0);
}

uint32_t uv(int u, int v, uint32_t clut = kClutWord) { return (clut << 16) | (uint32_t(v) << 8) | uint32_t(u); }

void sprite16(uint32_t command, uint32_t rgb, int x, int y, int u, int v, uint32_t clut = kClutWord) {
  send({(command << 24) | rgb, xy(x, y), uv(u, v, clut)});
}
void sprite(uint32_t command, uint32_t rgb, int x, int y, int u, int v, int w, int h, uint32_t clut = kClutWord) {
  send({(command << 24) | rgb, xy(x, y), uv(u, v, clut), xy(w, h)});
}

// The CLUT and rows 0-63 of the three pages.
void put_textures() {
  for (int i = 0; i < 256; ++i) put_clut(i, clut_psx(i));
  for (int v = 0; v < 64; ++v)
    for (int n = 0; n < 256; ++n) {
      put_index4(n, v, index4(n, v));
      put_index8(n, v, index8(n, v));
      put_display(768 + n, v, colourTables.convTable[direct_psx(n, v)]);
    }
}

// The video memory cleared but for the textures.
void fresh_vram(int type) {
  reset_core(type);
  put_textures();
}

class SpriteTest : public PrimitiveTest {
 protected:
  void SetUp() override {
    PrimitiveTest::SetUp();
    put_textures();
  }
};

// --- Where the texels land ---------------------------------------------------------------

TEST_P(SpriteTest, ClippedSpritesShowTheSameTexels) {
  struct Case {
    const char* what;
    uint32_t command;  // 0x7C (16 x 16), 0x74 (8 x 8) or 0x64 (w x h)
    int x, y, u, v, w, h;
    int x0, y0, x1, y1;  // drawn, inclusive; x1 < x0 for nothing
    int n0[3], v0;       // texel of the first drawn pixel, per mode
  } cases[] = {
      {"8 x 8 inside", 0x74, 10, 10, 0, 0, 0, 0, 10, 10, 17, 17, {0, 0, 0}, 0},
      {"16 x 16 with u, v", 0x7C, 40, 30, 6, 9, 0, 0, 40, 30, 55, 45, {6, 6, 6}, 9},
      {"cut on the left", 0x7C, -4, 0, 0, 0, 0, 0, 0, 0, 11, 15, {4, 4, 4}, 0},
      // 3 pixels are cut: u becomes 3, and the CLUT modes start on the even texel 2.
      {"cut by an odd amount", 0x7C, -3, 0, 0, 0, 0, 0, 0, 0, 12, 15, {2, 2, 3}, 0},
      {"odd u", 0x7C, 20, 20, 3, 0, 0, 0, 20, 20, 35, 35, {2, 2, 3}, 0},
      {"cut at the top", 0x7C, 0, -5, 0, 2, 0, 0, 0, 0, 15, 10, {0, 0, 0}, 7},
      {"cut at the area's last column", 0x7C, 312, 0, 0, 0, 0, 0, 312, 0, 319, 15, {0, 0, 0}, 0},
      {"cut at the area's last row", 0x7C, 0, 230, 0, 0, 0, 0, 0, 230, 15, 239, {0, 0, 0}, 0},
      {"cut to one column", 0x64, -15, 0, 0, 0, 16, 16, 0, 0, 0, 15, {14, 14, 15}, 0},
      {"any size", 0x64, 100, 100, 1, 1, 37, 5, 100, 100, 136, 104, {0, 0, 1}, 1},
      {"width 0", 0x64, 10, 10, 0, 0, 0, 16, 0, 0, -1, 0, {}, 0},
      {"height 0", 0x64, 10, 10, 0, 0, 16, 0, 0, 0, -1, 0, {}, 0},
      {"negative width", 0x64, 10, 10, 0, 0, -16, 16, 0, 0, -1, 0, {}, 0},
      {"left of the area", 0x7C, -16, 0, 0, 0, 0, 0, 0, 0, -1, 0, {}, 0},
      {"right of the area", 0x7C, 320, 0, 0, 0, 0, 0, 0, 0, -1, 0, {}, 0},
      {"below the area", 0x7C, 0, 240, 0, 0, 0, 0, 0, 0, -1, 0, {}, 0},
  };
  for (int mode = 0; mode < 3; ++mode)
    for (const Case& c : cases) {
      fresh_vram(GetParam());
      set_texpage(page_word(mode));
      PlaneWatch watch;
      if (c.command == 0x64) sprite(0x65, 0, c.x, c.y, c.u, c.v, c.w, c.h);
      else sprite16(c.command | 1, 0, c.x, c.y, c.u, c.v);
      const PixelSet expected = c.x1 < c.x0 ? PixelSet{} : block(c.x0, c.y0, c.x1, c.y1);
      ASSERT_EQ(watch.changed_display(), expected) << c.what << ", mode " << mode;
      for (int y = c.y0; y <= c.y1 && c.x1 >= c.x0; ++y)
        for (int x = c.x0; x <= c.x1; ++x)
          ASSERT_EQ(display_pixel(x, y), expected_texel(mode, c.n0[mode] + x - c.x0, c.v0 + y - c.y0))
              << c.what << ", mode " << mode << " at " << x << "," << y;
      EXPECT_TRUE(watch.psx_plane_unchanged());
    }
}

TEST_P(SpriteTest, OffsetMovesTheSpriteAndItsSumIsSixteenBits) {
  set_texpage(page_word(2));
  set_offset(5, 7);
  PlaneWatch watch;
  sprite16(0x75, 0, 0, 0, 0, 0);
  EXPECT_EQ(watch.changed_display(), block(5, 7, 12, 14));

  // 32767 + 1023 is the position -31746; 32767 pixels from there reach column 1020. The
  // cut advances u by 31746: column 0 shows the texel 31746 pixels along the page's row,
  // display pixel (770, 31). Bit 15 of the page word makes every texel show.
  fresh_vram(GetParam());
  set_texpage(page_word(2, 0, true));
  set_offset(1023, 0);
  for (int x = 0; x < 320; ++x) put_display(x, 0, 0x1234);
  sprite(0x65, 0, 32767, 0, 0, 0, 32767, 1);
  EXPECT_EQ(display_pixel(0, 0), expected_texel(2, 2, 31));
  EXPECT_EQ(display_pixel(253, 0), expected_texel(2, 255, 31));
  EXPECT_EQ(display_pixel(254, 0), display_pixel(0, 32));  // the next row on
}

TEST_P(SpriteTest, NothingIsDrawnBeforeTheDisplayIsOpened) {
  drawTarget = nullptr;
  PlaneWatch watch;
  sprite16(0x7D, 0, 0, 0, 0, 0);
  EXPECT_TRUE(watch.changed_display().empty());
}

TEST_P(SpriteTest, TextureModeThreeDrawsNothingUntilAPolygonPageSetsModeTwo) {
  set_texpage(kPage[2] | (3u << 7));
  ASSERT_EQ(drawState.texMode, kTexNone);
  PlaneWatch watch;
  sprite16(0x7D, 0, 0, 0, 0, 0);
  sprite16(0x75, 0, 20, 0, 0, 0);
  sprite(0x65, 0, 40, 0, 0, 0, 4, 4);
  EXPECT_TRUE(watch.changed_display().empty());
  // A textured polygon's page word with bits 7-8 = 3 that differs in another bit.
  set_texture_page(uint16_t(kPage[2] | (3u << 7) | 0x0200));
  ASSERT_EQ(drawState.texMode, kTex15Bit);
  sprite16(0x7D, 0, 0, 0, 0, 0);
  EXPECT_EQ(display_pixel(0, 0), expected_texel(2, 0, 0));
}

// --- Colour ------------------------------------------------------------------------------

TEST_P(SpriteTest, ColourBytesOf0x80AreRawAndAnyOtherModulates) {
  // A texel with the mask bit: red level 20, green 5, blue 1.
  const uint16_t texel = 0x8000 | 20 | (5 << 5) | (1 << 10);
  put_display(768, 0, colourTables.convTable[texel]);
  set_texpage(page_word(2));
  struct Case {
    uint32_t command, rgb;
    uint16_t expected;
  } cases[] = {
      {0x7D, 0x123456, colourTables.convTable[texel]},  // the raw bit ignores the colour
      {0x7C, 0x808080, colourTables.convTable[texel]},  // unmodulated: the mask bit stays
      {0x7C, 0x818080, levels(20, 5, 1)},               // levels 16, 16, 16: the mask bit goes
      // min((c * t) >> 4, 31): red 8 * 20 >> 4 = 10, green 31 * 5 >> 4 = 9, blue 1 * 1 >> 4 = 0.
      {0x7C, 0x08FF40, levels(10, 9, 0)},
      {0x7C, 0xFFFFFF, levels(31, 9, 1)},  // 31 * 20 >> 4 = 38, clamped
  };
  for (const Case& c : cases) {
    put_display(0, 0, 0x1111);
    sprite16(c.command, c.rgb, 0, 0, 0, 0);
    EXPECT_EQ(display_pixel(0, 0), c.expected) << std::hex << c.command << " " << c.rgb;
  }
}

TEST_P(SpriteTest, TransparencyByMode) {
  // Mode 0 and 1: a CLUT entry of 0 leaves the pixel, the mask bit alone (0x8000) is drawn.
  for (int mode = 0; mode < 2; ++mode) {
    fresh_vram(GetParam());
    put_clut(index4(0, 0), 0x0000);
    put_clut(index4(1, 0), 0x8000);
    if (mode == 1) {
      put_index8(0, 0, index4(0, 0));
      put_index8(1, 0, index4(1, 0));
    }
    set_texpage(page_word(mode));
    for (uint32_t command : {0x7Cu, 0x7Du, 0x7Eu, 0x7Fu}) {
      put_display(0, 0, 0x1234);
      put_display(1, 0, 0x1234);
      sprite16(command, 0x808080, 0, 0, 0, 0);
      EXPECT_EQ(display_pixel(0, 0), 0x1234) << "mode " << mode << " command " << std::hex << command;
      EXPECT_NE(display_pixel(1, 0), 0x1234) << "mode " << mode << " command " << std::hex << command;
    }
    put_display(1, 0, 0x1234);
    sprite16(0x7D, 0, 0, 0, 0, 0);
    EXPECT_EQ(display_pixel(1, 0), mask_bit()) << "0x8000 shows as 0x8000 or 0x0020";
  }
}

TEST_P(SpriteTest, BitFifteenOfThePageWordCopiesZeroTexelsOfOpaqueRawDirectSprites) {
  put_display(768, 0, 0);
  struct Case {
    bool bit15;
    uint32_t command, rgb;
    bool copied;
  } cases[] = {
      {false, 0x7D, 0, false},
      {true, 0x7D, 0, true},          // raw
      {true, 0x7C, 0x808080, true},   // unmodulated
      {true, 0x7C, 0x808081, false},  // modulated
      {true, 0x7F, 0, false},         // semi-transparent
      {true, 0x7E, 0x808080, false},
  };
  for (const Case& c : cases) {
    set_texpage(page_word(2, 0, c.bit15));
    put_display(0, 0, 0x1234);
    sprite16(c.command, c.rgb, 0, 0, 0, 0);
    EXPECT_EQ(display_pixel(0, 0), c.copied ? 0 : 0x1234) << c.bit15 << " " << std::hex << c.command << " " << c.rgb;
    if (c.copied) {
      EXPECT_EQ(display_pixel(1, 0), expected_texel(2, 1, 0));
    }
  }
}

TEST_P(SpriteTest, BlendModesOfDirectTexels) {
  // F = (20, 5, 1) over B = (10, 3, 2).
  put_display(768, 0, levels(20, 5, 1));
  struct Case {
    int blend;
    uint16_t expected;
  } cases[] = {
      {kBlendAverage, levels(15, 4, 1)},
      {kBlendAdd, levels(30, 8, 3)},
      {kBlendSubtract, levels(0, 0, 1)},
      {kBlendAddQuarter, levels(15, 4, 2)},
  };
  for (const Case& c : cases) {
    set_texpage(page_word(2, c.blend));
    put_display(0, 0, levels(10, 3, 2) | mask_bit());
    sprite16(0x7F, 0, 0, 0, 0, 0);
    EXPECT_EQ(display_pixel(0, 0), c.expected) << "blend mode " << c.blend;
  }
  // Subtracting white leaves black, whatever was there.
  put_display(768, 0, levels(31, 31, 31));
  set_texpage(page_word(2, kBlendSubtract));
  put_display(0, 0, levels(31, 17, 4));
  sprite16(0x7F, 0, 0, 0, 0, 0);
  EXPECT_EQ(display_pixel(0, 0), 0);
}

TEST_P(SpriteTest, ModulatedSemiTransparentBlendsTheModulatedLevels) {
  put_display(768, 0, levels(20, 20, 20) | mask_bit());
  set_texpage(page_word(2, kBlendAverage));
  put_display(0, 0, levels(4, 6, 31));
  // Levels 8, 16, 31 modulate 20 to 10, 20 and 31 (38 clamped); averaged with 4, 6, 31.
  sprite16(0x7E, 0xF88040, 0, 0, 0, 0);
  EXPECT_EQ(display_pixel(0, 0), levels(7, 13, 31));
}

TEST_P(SpriteTest, EightBitRawSemiBlendsOnlyTexelsWithTheMaskBit) {
  // Entry 0 carries the mask bit, entry 1 does not; both are red level 10.
  put_clut(0, 0x8000 | 10);
  put_clut(1, 10);
  put_index4(0, 0, 0);
  put_index4(1, 0, 1);
  put_index8(0, 0, 0);
  put_index8(1, 0, 1);
  struct Case {
    int mode;
    uint32_t command, rgb;
    uint16_t first, second;  // pixels written over red level 5
  } cases[] = {
      {1, 0x7F, 0, levels(15, 0, 0), colourTables.convTable[10]},  // added; replaced
      {1, 0x7E, 0x808080, levels(15, 0, 0), colourTables.convTable[10]},
      {1, 0x7E, 0x808081, levels(15, 0, 0), levels(15, 0, 0)},  // modulated: both added
      {0, 0x7F, 0, levels(15, 0, 0), levels(15, 0, 0)},         // 4-bit: both added
  };
  for (const Case& c : cases) {
    set_texpage(page_word(c.mode, kBlendAdd));
    put_display(0, 0, levels(5, 0, 0));
    put_display(1, 0, levels(5, 0, 0));
    sprite16(c.command, c.rgb, 0, 0, 0, 0);
    EXPECT_EQ(display_pixel(0, 0), c.first) << "mode " << c.mode << " " << std::hex << c.command << " " << c.rgb;
    EXPECT_EQ(display_pixel(1, 0), c.second) << "mode " << c.mode << " " << std::hex << c.command << " " << c.rgb;
  }
}

TEST_P(SpriteTest, EveryColourCaseOfEveryModeAgainstTheRules) {
  // Each pixel worked out from the tables' definitions: min((c * t) >> 4, 31) for the
  // modulation and the four blend formulas, over a background of levels (9, 18, 27).
  const uint32_t rgb = 0x30A0F8;  // levels 31, 20, 6
  const auto mod = [](uint32_t c, uint32_t t) { return std::min<uint32_t>((c * t) >> 4, 31); };
  const auto blend = [](int mode, uint32_t f, uint32_t b) -> uint32_t {
    switch (mode) {
      case 0: return (b + f) >> 1;
      case 1: return std::min<uint32_t>(b + f, 31);
      case 2: return b > f ? b - f : 0;
      default: return std::min<uint32_t>(b + (f >> 2), 31);
    }
  };
  const uint32_t br = 9, bg = 18, bb = 27;
  for (int mode = 0; mode < 3; ++mode)
    for (int blendMode = 0; blendMode < 4; ++blendMode)
      for (uint32_t command : {0x7Cu, 0x7Du, 0x7Eu, 0x7Fu}) {
        set_texpage(page_word(mode, blendMode));
        for (int x = 0; x < 16; ++x) put_display(x, 0, levels(br, bg, bb));
        sprite16(command, rgb, 0, 0, 0, 0);
        for (int x = 0; x < 16; ++x) {
          const uint16_t t = expected_texel(mode, x, 0);
          const uint32_t tr = (t >> colourTables.redShift) & 31, tg = (t >> colourTables.greenShift) & 31, tb = t & 31;
          const bool raw = command & 1, semi = command & 2;
          uint32_t fr = raw ? tr : mod(31, tr), fg = raw ? tg : mod(20, tg), fb = raw ? tb : mod(6, tb);
          uint16_t want = raw ? t : levels(fr, fg, fb);
          // An unmodulated 8-bit sprite blends only the texels with the mask bit.
          const bool blended = semi && !(mode == 1 && raw && (t & mask_bit()) == 0);
          if (blended) want = levels(blend(blendMode, fr, br), blend(blendMode, fg, bg), blend(blendMode, fb, bb));
          ASSERT_EQ(display_pixel(x, 0), want) << "mode " << mode << " blend " << blendMode << " command "
                                               << std::hex << command << " column " << x;
        }
      }
}

// --- Reads that would leave the array ----------------------------------------------------

TEST_P(SpriteTest, ReadsPastTheArrayEndWrapToItsStart) {
  // An 8-bit CLUT at the last display row's column 1008: entries 16 on lie past the array's
  // end and are read from its start, the PSX plane's first row.
  const uint32_t lastClut = (511u << 6) | 63u;
  for (int i = 0; i < 16; ++i) put_display(1008 + i, 511, levels(1, 1, 1));
  for (int i = 0; i < 32; ++i) psxVram[i] = uint16_t(0x0100 + i);
  put_index8(0, 0, 15);
  put_index8(1, 0, 16);
  put_index8(2, 0, 40);
  set_texpage(page_word(1));
  sprite16(0x7D, 0, 0, 0, 0, 0, lastClut);
  EXPECT_EQ(display_pixel(0, 0), levels(1, 1, 1));
  EXPECT_EQ(display_pixel(1, 0), 0x0100);
  EXPECT_EQ(display_pixel(2, 0), 0x0100 + 24);

  // 15-bit texels of the page at (960, 256) from texture row 255 of a sprite reaching 300
  // rows below the area's top: display rows past 1023 continue at the array's start.
  set_area(0, 0, 1023, 511);
  set_texpage(15 | 0x10 | (2u << 7));
  for (int x = 0; x < 64; ++x) psxVram[vram_index(960 + x, 0)] = uint16_t(0x4000 + x);
  // Cut at the top, row 0 shows texture row 256 of the page: display row 256 + 256 + 512.
  sprite(0x65, 0, 0, -1, 0, 255, 64, 300);
  EXPECT_EQ(display_pixel(0, 0), 0x4000);
  EXPECT_EQ(display_pixel(63, 0), 0x4000 + 63);
}

// Random sprites of every kind with random state, under the sanitizers: every read stays in
// the array, every pixel written lies in the area and the PSX plane is never written.
TEST_P(SpriteTest, RandomSpritesStayInside) {
  std::mt19937 engine(GetParam() * 11);
  const auto rng = [&] { return uint32_t(engine()); };
  static constexpr int16_t kEdges[] = {0, -1, 319, 320, 1023, 1024, 32767, -32768, 511, 512, -16, 16};
  const auto value = [&]() -> uint32_t {
    return uint16_t(rng() % 2 ? kEdges[rng() % std::size(kEdges)] : int16_t(rng()));
  };
  for (uint32_t i = 0; i < kVramPixels; ++i) psxVram[i] = uint16_t(rng() % 4 ? rng() : 0);
  PlaneWatch watch;
  for (int i = 0; i < 400; ++i) {
    set_area(int(rng() % 1024), int(rng() % 512), int(rng() % 1024), int(rng() % 512));
    set_offset(int(rng() % 2048), int(rng() % 2048));
    set_texpage(rng() & 0xFFFF);
    if (rng() % 4 == 0) set_texture_page(uint16_t(rng()));
    const Rect16 area = drawState.areaRect;
    PlaneWatch before;
    const uint32_t colour = rng() & 0xFFFFFF, position = value() | (value() << 16), texture = rng();
    switch (rng() % 3) {
      case 0: send({(0x64u + rng() % 4) << 24 | colour, position, texture, value() | (value() << 16)}); break;
      case 1: send({(0x74u + rng() % 4) << 24 | colour, position, texture}); break;
      default: send({(0x7Cu + rng() % 4) << 24 | colour, position, texture}); break;
    }
    for (const auto& [x, y] : before.changed_display())
      ASSERT_TRUE(x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h) << x << "," << y;
  }
  EXPECT_TRUE(watch.psx_plane_unchanged());
}

INSTANTIATE_TEST_SUITE_P(BothTypes, SpriteTest, ::testing::ValuesIn(kDisplayTypes));

}  // namespace
