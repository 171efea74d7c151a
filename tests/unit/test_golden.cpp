// Golden image of the primitive scene: fills, flat rectangles, copies, lines in every
// octant and clipped, and sprites of every size, texture mode and colour case, clipped on
// three sides, for both display formats.
//
// How the expected pictures were verified: the scene was drawn and written out as a BMP
// (set LUMEVO_GOLDEN_OUT to a folder to get them; tests/golden/primitives.bmp is the
// picture: both formats give the same one, which SameInBothFormats checks) and looked at
// element by element; and the pixels checked in ChosenPixels were worked out by hand from
// the rules (colour levels, the stepper's rounding, clip arithmetic, texel addressing,
// modulation and blend formulas, transparency), not read from the output. Only then were
// the hashes recorded. A change of any pixel changes the hash: look at the new picture
// before accepting a new hash.
#include "tests/unit/golden_support.h"
#include "tests/unit/test_support.h"

#include <vector>

namespace {

constexpr int kSceneWidth = 256, kSceneHeight = 128;

// Pages: 4-bit at column 512, 8-bit at 576, 15-bit at 640 (page words 8, 9, 10); a
// 16-entry CLUT at row 480 and a 256-entry CLUT at row 481.
constexpr uint32_t kPage4 = 8, kPage8 = 9 | (1u << 7), kPage15 = 10 | (2u << 7);
constexpr uint32_t kClut16 = 480u << 6, kClut256 = 481u << 6;

// 16-entry CLUT: entry 0 transparent; entry k is (2k, 31 - 2k, 16), odd entries with the
// mask bit.
uint16_t clut16(uint32_t k) { return k == 0 ? 0 : psx(2 * k, 31 - 2 * k, 16, k & 1); }
// 256-entry CLUT: entry 0 transparent; entry k is (k & 31, (k >> 3) & 31, 31 - (k & 31)),
// with the mask bit when k & 3 is 1.
uint16_t clut256(uint32_t k) { return k == 0 ? 0 : psx(k & 31, (k >> 3) & 31, 31 - (k & 31), (k & 3) == 1); }
// Texels of column u, row v: a transparent first row and column, then diagonal bands.
uint32_t index4(uint32_t u, uint32_t v) { return u == 0 || v == 0 ? 0 : ((u + v) >> 1) & 15; }
uint32_t index8(uint32_t u, uint32_t v) { return u == 0 ? 0 : (u * 16 + v) & 255; }
uint16_t direct(uint32_t u, uint32_t v) { return (u + v) % 5 == 0 ? 0 : psx(u, (v * 2) & 31, 31 - u, u & 4); }

void upload_textures() {
  std::vector<uint16_t> c16(16), c256(256), t4(4 * 16), t8(8 * 16), t15(24 * 16);
  for (uint32_t k = 0; k < 16; ++k) c16[k] = clut16(k);
  for (uint32_t k = 0; k < 256; ++k) c256[k] = clut256(k);
  for (uint32_t v = 0; v < 16; ++v) {
    for (uint32_t u = 0; u < 16; ++u) {
      t4[v * 4 + u / 4] = uint16_t(t4[v * 4 + u / 4] | (index4(u, v) << (4 * (u % 4))));
      t8[v * 8 + u / 2] = uint16_t(t8[v * 8 + u / 2] | (index8(u, v) << (8 * (u % 2))));
    }
    for (uint32_t u = 0; u < 24; ++u) t15[v * 24 + u] = direct(u, v);
  }
  upload(0, 480, 16, 1, c16);
  upload(0, 481, 256, 1, c256);
  upload(512, 0, 4, 16, t4);
  upload(576, 0, 8, 16, t8);
  upload(640, 0, 24, 16, t15);
}

// Every command of fills, copies, rectangles, sprites and lines, within the scene's
// 256 x 128 pixels at the display plane's origin.
void draw_primitive_scene() {
  send({area_start(0, 0), area_end(kSceneWidth - 1, kSceneHeight - 1), offset_word(0, 0), 0xE1000000u});
  upload_textures();

  // Fills: the background, levels (2, 4, 8); an orange block at an odd column and width;
  // a block in the colour 7, 7, 7, which is black.
  send({0x02402010u, xy(0, 0), xy(kSceneWidth, kSceneHeight)});
  send({0x020080FFu, xy(3, 4), xy(25, 15)});
  send({0x02070707u, xy(30, 4), xy(5, 5)});

  // Flat rectangles, moved by the offset (8, 2); the second is cut at the area's last column.
  send({offset_word(8, 2), 0x6000FF00u, xy(32, 2), xy(20, 16), 0x6000FF00u, xy(240, 4), xy(40, 8), offset_word(0, 0)});

  // Four lines, one per command code, then copied one row down onto themselves: every row
  // becomes the first (red). The orange block is copied beside the rectangle.
  const uint32_t lineColours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  for (uint32_t i = 0; i < 4; ++i) send({((0x40 + i) << 24) | lineColours[i], xy(4, 24 + i), xy(35, 24 + i)});
  send({0x80000000u, xy(4, 24), xy(4, 25), xy(32, 4)});
  send({0x80000000u, xy(3, 4), xy(64, 4), xy(25, 15)});

  // A star of lines in all eight octants from (160, 40), opaque although the blend mode is add.
  send({0xE1000020u});
  const int ends[8][2] = {{190, 48}, {190, 32}, {130, 48}, {130, 32}, {168, 60}, {152, 60}, {168, 10}, {152, 10}};
  const uint32_t starColours[8] = {0x00FFFF, 0xFF00FF, 0xFFFF00, 0x80FF80, 0xFF8080, 0x8080FF, 0xFFFFFF, 0x4080C0};
  for (int i = 0; i < 8; ++i)
    send({((0x40u + uint32_t(i % 4)) << 24) | starColours[i], xy(160, 40), xy(ends[i][0], ends[i][1])});
  // A line clipped at both ends by a smaller area.
  send({area_start(100, 0), area_end(200, 60), 0x4000C0C0u, xy(90, 5), xy(230, 60)});
  send({area_start(0, 0), area_end(kSceneWidth - 1, kSceneHeight - 1)});

  // 16 x 16 4-bit sprites: raw, modulated, semi raw, semi modulated (average).
  send({0xE1000000u | kPage4});
  send({0x7D000000u, xy(4, 64), uv(0, 0, kClut16)});
  send({0x7C40FF80u, xy(24, 64), uv(0, 0, kClut16)});  // colour levels 16, 31, 8
  send({0x7F000000u, xy(44, 64), uv(0, 0, kClut16)});
  send({0x7E2040C0u, xy(64, 64), uv(0, 0, kClut16)});  // levels 24, 8, 4

  // 8 x 8 8-bit sprites from (4, 4) of the texture, blend mode add.
  send({0xE1000000u | kPage8 | (1u << 5)});
  send({0x75000000u, xy(88, 64), uv(4, 4, kClut256)});
  send({0x744080FFu, xy(100, 64), uv(4, 4, kClut256)});
  send({0x77000000u, xy(112, 64), uv(4, 4, kClut256)});
  send({0x762040C0u, xy(124, 64), uv(4, 4, kClut256)});

  // 24 x 16 15-bit sprites, blend mode subtract.
  send({0xE1000000u | kPage15 | (2u << 5)});
  send({0x65000000u, xy(140, 64), uv(0, 0, 0), xy(24, 16)});
  send({0x648080FFu, xy(168, 64), uv(0, 0, 0), xy(24, 16)});
  send({0x67000000u, xy(196, 64), uv(0, 0, 0), xy(24, 16)});
  send({0x662040C0u, xy(224, 64), uv(0, 0, 0), xy(24, 16)});

  // Bit 15 of the page word: the opaque raw sprite copies its transparent texels as black;
  // the semi-transparent one (add quarter) still skips them.
  send({0xE1000000u | kPage15 | (3u << 5) | 0x8000});
  send({0x65000000u, xy(4, 88), uv(0, 0, 0), xy(24, 16)});
  send({0x67000000u, xy(32, 88), uv(0, 0, 0), xy(24, 16)});

  // Clipped 4-bit sprites: on the left (by the offset -6), at the bottom and on the right.
  send({0xE1000000u | kPage4, offset_word(-6, 0), 0x7D000000u, xy(0, 106), uv(0, 0, kClut16), offset_word(0, 0)});
  send({0x7D000000u, xy(60, 120), uv(0, 0, kClut16)});
  send({0x7D000000u, xy(250, 100), uv(0, 0, kClut16)});

  // Texture mode 3: nothing.
  send({0xE1000000u | kPage4 | (3u << 7), 0x7D000000u, xy(100, 100), uv(0, 0, kClut16)});
}

class GoldenPrimitives : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    open_core_for_drawing(GetParam());
    draw_primitive_scene();
  }
  void TearDown() override { close_core(); }
  static uint16_t levels(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << colourTables.redShift) | (g << colourTables.greenShift) | b);
  }
  static uint16_t shown(uint16_t psxPixel) { return colourTables.convTable[psxPixel]; }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, GoldenPrimitives, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

TEST_P(GoldenPrimitives, ChosenPixels) {
  const uint16_t background = levels(2, 4, 8);  // bytes 0x10, 0x20, 0x40
  EXPECT_EQ(display_pixel(1, 1), background);

  // Fills: orange (bytes FF, 80, 00) on columns 3-27, rows 4-18; the 7, 7, 7 block is 0.
  EXPECT_EQ(display_pixel(3, 4), levels(31, 16, 0));
  EXPECT_EQ(display_pixel(27, 18), levels(31, 16, 0));
  EXPECT_EQ(display_pixel(2, 4), background);
  EXPECT_EQ(display_pixel(28, 4), background);
  EXPECT_EQ(display_pixel(30, 4), 0);
  // Rectangles: (32, 2) + (8, 2) gives columns 40-59 of rows 4-19; the second is cut to
  // columns 248-255 of rows 6-13.
  EXPECT_EQ(display_pixel(40, 4), levels(0, 31, 0));
  EXPECT_EQ(display_pixel(59, 19), levels(0, 31, 0));
  EXPECT_EQ(display_pixel(39, 4), background);
  EXPECT_EQ(display_pixel(255, 6), levels(0, 31, 0));
  EXPECT_EQ(display_pixel(247, 6), background);
  // Copies: the orange block at 64-88; the four line rows and the one below all red.
  EXPECT_EQ(display_pixel(64, 4), levels(31, 16, 0));
  EXPECT_EQ(display_pixel(88, 18), levels(31, 16, 0));
  EXPECT_EQ(display_pixel(89, 4), background);
  for (int y = 24; y <= 28; ++y) EXPECT_EQ(display_pixel(20, y), levels(31, 0, 0)) << y;
  EXPECT_EQ(display_pixel(36, 24), background);
  EXPECT_EQ(display_pixel(20, 29), background);

  // The star. (160, 40)-(190, 48): slope 8 * 65536 / 30 = 17476; at x = 175 the row is
  // (40 * 65536 + 0x7FFF + 15 * 17476) >> 16 = 44. Both shallow ends are drawn.
  EXPECT_EQ(display_pixel(175, 44), levels(31, 31, 0));
  EXPECT_EQ(display_pixel(190, 48), levels(31, 31, 0));
  // Steep lines leave out the end with the larger y: (168, 60) is not drawn, (168, 10) is.
  EXPECT_EQ(display_pixel(168, 60), background);
  EXPECT_EQ(display_pixel(168, 10), levels(31, 31, 31));
  // The clipped line (90, 5)-(230, 60) in 100..200 x 0..60: the left end moves to
  // y = 5 + (10 * 55) / 140 = 8, the right end to y = 60 + (-30 * 55) / 140 = 49.
  EXPECT_EQ(display_pixel(100, 8), levels(24, 24, 0));
  EXPECT_EQ(display_pixel(200, 49), levels(24, 24, 0));
  EXPECT_EQ(display_pixel(99, 8), background);
  EXPECT_EQ(display_pixel(201, 49), background);

  // 4-bit sprites: texel (0, 0) is index 0, transparent; texel (1, 1) is index 1, entry
  // (2, 29, 16) with the mask bit.
  EXPECT_EQ(display_pixel(4, 64), background);
  EXPECT_EQ(display_pixel(5, 65), shown(psx(2, 29, 16, true)));
  // Modulated by levels (16, 31, 8): 16 * 2 >> 4 = 2, 31 * 29 >> 4 = 56 -> 31, 8 * 16 >> 4 = 8.
  EXPECT_EQ(display_pixel(25, 65), levels(2, 31, 8));
  // Semi raw, average with the background: (2 + 2) / 2, (29 + 4) / 2, (16 + 8) / 2.
  EXPECT_EQ(display_pixel(45, 65), levels(2, 16, 12));
  // Semi modulated by (24, 8, 4): 3, 14, 4 averaged with (2, 4, 8): 2, 9, 6.
  EXPECT_EQ(display_pixel(65, 65), levels(2, 9, 6));

  // 8-bit semi raw, add: texel (4, 4) is index 68, entry (4, 8, 27) without the mask bit,
  // written as it is; texel (4, 5) is index 69, entry (5, 8, 26) with it, added: 7, 12, 31.
  EXPECT_EQ(display_pixel(112, 64), shown(psx(4, 8, 27)));
  EXPECT_EQ(display_pixel(112, 65), levels(7, 12, 31));
  EXPECT_EQ(display_pixel(88, 65), shown(psx(5, 8, 26, true)));

  // 15-bit: texel (1, 0) is (1, 0, 30); texel (0, 0) is 0, transparent. Subtracted from the
  // background: 2 - 1, 4 - 0, 8 - 30 -> 0.
  EXPECT_EQ(display_pixel(141, 64), shown(psx(1, 0, 30)));
  EXPECT_EQ(display_pixel(140, 64), background);
  EXPECT_EQ(display_pixel(197, 64), levels(1, 4, 0));
  // Bit 15: the transparent texel copied as 0; the semi sprite keeps the background there.
  EXPECT_EQ(display_pixel(4, 88), 0);
  EXPECT_EQ(display_pixel(5, 88), shown(psx(1, 0, 30)));
  EXPECT_EQ(display_pixel(32, 88), background);

  // Clipped on the left by 6: column 0 shows texel 6; texel (6, 1) is index 3, entry
  // (6, 25, 16) with the mask bit. At the bottom, row 127 shows texture row 7: texel (1, 7) is
  // index 4, (8, 23, 16). On the right, column 255 shows texel 5: (5, 1) is index 3.
  EXPECT_EQ(display_pixel(0, 107), shown(psx(6, 25, 16, true)));
  EXPECT_EQ(display_pixel(61, 127), shown(psx(8, 23, 16)));
  EXPECT_EQ(display_pixel(255, 101), shown(psx(6, 25, 16, true)));

  // Texture mode 3 drew nothing.
  EXPECT_EQ(display_pixel(101, 101), background);
}

TEST_P(GoldenPrimitives, SameInBothFormats) {
  // The other format's picture, drawn afresh, has the same levels at every pixel.
  std::vector<uint32_t> mine;
  const auto levels_of = [](uint16_t p) {
    const ColourTables& t = colourTables;
    return ((p >> t.redShift) & 31) << 10 | ((p >> t.greenShift) & 31) << 5 | (p & 31);
  };
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) mine.push_back(levels_of(display_pixel(x, y)));
  reset_core(GetParam() == 15 ? 16 : 15);
  draw_primitive_scene();
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x)
      ASSERT_EQ(levels_of(display_pixel(x, y)), mine[size_t(y * kSceneWidth + x)]) << x << "," << y;
}

TEST_P(GoldenPrimitives, MatchesTheExpectedPicture) {
  const bool rgb555 = GetParam() == 15;
  const uint64_t expected = rgb555 ? 0x9ce48b4701a9092bull : 0xfa5dbfa2bacc29a7ull;
  EXPECT_TRUE(matches_golden(rgb555 ? "primitives_rgb555" : "primitives_rgb565", GetParam(), expected, 0, 0,
                             kSceneWidth, kSceneHeight));
}

}  // namespace
