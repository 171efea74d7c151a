// Golden image of the polygon scene: every one of the 32 polygon commands, opaque and
// semi-transparent in all four blend modes, raw and modulated, in all three texture modes,
// plus clipping against a drawing area and the drawing offset, for both display formats.
//
// How the expected pictures were verified: the scene was drawn, written out as BMP (set
// LUMEVO_GOLDEN_OUT to a folder to get them; tests/golden/polygons.png is the picture, as
// PNG -- both formats give the same picture, in different pixel codes)
// and looked at cell by cell; and the pixels checked in ChosenPixels below were worked out by hand from
// the rules (flat colour levels, blend formulas, modulation, transparency), not read from
// the output. Only then was each picture's hash recorded here. A change of any pixel
// changes the hash: look at the new picture before accepting a new hash.
#include "tests/unit/golden_support.h"
#include "tests/unit/test_support.h"

#include "GPUEmu/poly.h"

namespace {

// Texture pages: 4-bit at column 640, 8-bit at 704, 15-bit at 768 (page words 10, 11, 12);
// a 16-entry CLUT at row 400 and a 256-entry CLUT at row 401.
constexpr uint32_t kPage4 = 10, kPage8 = 11 | (1u << 7), kPage15 = 12 | (2u << 7);
constexpr uint32_t kClut16 = 400u << 6, kClut256 = 401u << 6;

void upload_textures() {
  // 16-entry CLUT: entry 0 transparent, then a ramp; odd entries carry the mask bit.
  std::vector<uint16_t> clut16(16);
  for (uint32_t k = 1; k < 16; ++k) clut16[k] = psx(k * 2 + 1, 31 - k * 2, (k * 5) & 31, k & 1);
  upload(0, 400, 16, 1, clut16);
  // 256-entry CLUT: entry 0 transparent; every fourth entry from 1 carries the mask bit.
  std::vector<uint16_t> clut256(256);
  for (uint32_t k = 1; k < 256; ++k) clut256[k] = psx(k & 31, (k >> 3) & 31, (255 - k) & 31, (k & 3) == 1);
  upload(0, 401, 256, 1, clut256);
  // 32 x 32 textures: diagonal stripes of indices with a transparent (0) border column.
  std::vector<uint16_t> t4(8 * 32), t8(16 * 32), t15(32 * 32);
  for (uint32_t v = 0; v < 32; ++v)
    for (uint32_t u = 0; u < 32; ++u) {
      const uint32_t index4 = u == 0 ? 0 : ((u + v) / 4) % 16;
      const uint32_t index8 = u == 0 ? 0 : (u * 8 + v) & 255;
      t4[v * 8 + u / 4] = uint16_t(t4[v * 8 + u / 4] | (index4 << (4 * (u % 4))));
      t8[v * 16 + u / 2] = uint16_t(t8[v * 16 + u / 2] | (index8 << (8 * (u % 2))));
      t15[v * 32 + u] = u == 0 ? 0 : psx(u, v, 31 - u, ((u ^ v) & 4) != 0);
    }
  upload(640, 0, 8, 32, t4);
  upload(704, 0, 16, 32, t8);
  upload(768, 0, 32, 32, t15);
}

// The background every cell is drawn over: level (20, 20, 20).
constexpr uint32_t kBackground = 0xA0A0A0;

// One cell per polygon command, 8 cells per row of 40 x 30 pixels. Textured cells cycle the
// texture mode, every cell cycles the blend mode, and quadrilaterals are slanted so that
// edges of every direction occur.
void draw_command_cell(uint32_t command) {
  const int cell = int(command - 0x20);
  const int x0 = (cell % 8) * 40 + 4, y0 = (cell / 8) * 30 + 3;
  const bool quad = command & kPolyQuad, gouraud = command & kPolyGouraud, textured = command & kPolyTextured;
  const uint32_t blend = uint32_t(cell % 4) << 5;
  const uint32_t pages[3] = {kPage4, kPage8, kPage15};
  const uint32_t page = pages[cell % 3] | blend;
  const uint32_t clut = (cell % 3) == 1 ? kClut256 : kClut16;
  send({0xE1000000u | blend});  // the blend mode of untextured semi-transparent cells

  const int px[4] = {x0 + 2, x0 + 30, x0, x0 + 33}, py[4] = {y0, y0 + 3, y0 + 24, y0 + 22};
  const int tu[4] = {0, 31, 0, 31}, tv[4] = {0, 0, 31, 31};
  const uint32_t colours[4] = {0xF88008, 0x20F840, 0x4020F8, 0xFFFFFF};
  GPUwriteData((command << 24) | colours[0]);
  for (int i = 0; i < (quad ? 4 : 3); ++i) {
    if (gouraud && i > 0) GPUwriteData(colours[i]);
    GPUwriteData(xy(px[i], py[i]));
    if (textured) GPUwriteData(uv(tu[i], tv[i], i == 0 ? clut : i == 1 ? page : 0));
  }
}

void draw_polygon_scene() {
  send({area_start(0, 0), area_end(1023, 511), offset_word(0, 0), 0xE1000000u});
  upload_textures();
  // Background over the scene's 320 x 240.
  send({0x28000000u | kBackground, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
  for (uint32_t c = 0x20; c <= 0x3F; ++c) draw_command_cell(c);

  // Lower half. Clipping: a drawing area of 100 x 60 at (10, 130) with polygons crossing
  // each of its edges, a self-crossing quadrilateral and a Gouraud triangle far outside.
  send({area_start(10, 130), area_end(109, 189)});
  send({0x38FF0000u, xy(-20, 120), 0x0000FF00u, xy(140, 125), 0x000000FFu, xy(-10, 200), 0x00FFFFFFu, xy(150, 210)});
  send({0x2A00FF00u, xy(30, 100), xy(90, 150), xy(90, 100), xy(30, 150)});  // bow tie, semi
  send({0x3400FFFFu, xy(60, 170), uv(0, 0, kClut256), 0x00FF00FFu, xy(400, 160), uv(31, 0, kPage8), 0x00FFFF00u,
        xy(80, 600), uv(0, 31)});

  // The drawing offset moves two textured quadrilaterals.
  send({area_start(0, 120), area_end(319, 239), offset_word(150, 130)});
  send({0x2D808080u, xy(0, 0), uv(0, 0, kClut16), xy(64, 0), uv(31, 0, kPage15), xy(0, 64), uv(0, 31), xy(64, 64),
        uv(31, 31)});
  send({0x2C404040u, xy(80, 0), uv(0, 0, kClut16), xy(140, 0), uv(31, 0, kPage4), xy(80, 40), uv(0, 31),
        xy(140, 40), uv(31, 31)});
  send({offset_word(0, 0)});
}

class GoldenPolygons : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    open_core_for_drawing(GetParam(), {.freshSpans = true});
    draw_polygon_scene();
  }
  void TearDown() override { close_core(); }
  static uint16_t level_pixel(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << colourTables.redShift) | (g << colourTables.greenShift) | b);
  }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, GoldenPolygons, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

TEST_P(GoldenPolygons, ChosenPixels) {
  // Worked out by hand. The background: 0xA0 is level 20.
  EXPECT_EQ(display_pixel(1, 1), level_pixel(20, 20, 20));
  // 0x20, flat opaque triangle, colour word F8 80 08 (blue, green, red): levels 1, 16, 31.
  EXPECT_EQ(display_pixel(10, 6), level_pixel(1, 16, 31));
  // 0x22, flat semi triangle in cell 2, blend mode 2 (subtract): 20 - 1, 20 - 16, 20 - 31.
  EXPECT_EQ(display_pixel(90, 6), level_pixel(19, 4, 0));
  // 0x2A, flat semi quadrilateral in cell 10 (row 1, column 2), mode 2 again.
  EXPECT_EQ(display_pixel(100, 45), level_pixel(19, 4, 0));
  // 0x23, cell 3, mode 3 (add quarter): 20 + 1/4, 20 + 16/4, 20 + 31/4.
  EXPECT_EQ(display_pixel(130, 6), level_pixel(20, 24, 27));
  // 0x21, cell 1: the raw bit means nothing to an untextured polygon; opaque like 0x20.
  EXPECT_EQ(display_pixel(50, 6), level_pixel(1, 16, 31));
  // Clipping: nothing of the lower-half polygons outside the area (10..109 x 130..189) but
  // the textured quads drawn after it.
  for (int y = 120; y < 240; ++y) {
    EXPECT_EQ(display_pixel(9, y), level_pixel(20, 20, 20)) << y;
    EXPECT_EQ(display_pixel(110, y), level_pixel(20, 20, 20)) << y;
  }
  // The offset quad at (150, 130): its first texel column is transparent (index 0 / 0x0000).
  EXPECT_EQ(display_pixel(150, 131), level_pixel(20, 20, 20));
  // Its last pixel on the top row: u steps 31 * 1024 / 64 = 496 per pixel, so at the 63rd
  // step u is 31248, texel column 30: PSX (30, 0, 1) with the mask bit, drawn raw.
  EXPECT_EQ(display_pixel(150 + 63, 130), colourTables.convTable[psx(30, 0, 1, true)]);
}

TEST_P(GoldenPolygons, MatchesTheExpectedPicture) {
  const bool rgb555 = GetParam() == 15;
  const uint64_t expected = rgb555 ? 0x2b4d58192ca0b090ull : 0x2121f85366a38230ull;
  EXPECT_TRUE(matches_golden(rgb555 ? "polygons_rgb555" : "polygons_rgb565", GetParam(), expected, 0, 0, 320, 240));
}

}  // namespace
