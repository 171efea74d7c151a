// Primitives that draw over what they read, in both display formats. A textured polygon
// reads each texel and CLUT entry just before it draws the pixel that uses it, so a later
// pixel sees what an earlier one drew; a sprite reads the texels of each pixel pair before
// it writes the pair. Each case draws a primitive one texel beside (or onto) its own texels
// or CLUT and checks every pixel it covers against that rule; a case beside its texels
// checks that they are drawn as uploaded.
#include "tests/unit/test_support.h"

#include <functional>
#include <vector>

namespace {

// Distinct non-zero PSX pixels.
uint16_t texel(int i, int j) { return uint16_t(0x0421 + i * 37 + j * 1009) & 0x7FFF; }
uint16_t entry(int k) { return uint16_t(0x1000 + k * 0x0843); }

// A 15-bit page at (512, 0) whose texel (u, v) is texel(u, v).
constexpr uint32_t kPage15 = 8 | (2u << 7);
void page15() { upload_each(512, 0, 128, 64, texel); }
// A 16-entry CLUT at (64, 100), entry k = entry(k), and a 4-bit page at (640, 0) whose row 0
// holds the indices 0, 0, 1, 2, ..., 14: texel u takes entry u - 1.
constexpr uint32_t kClutAt64x100 = (64 / 16) | (100u << 6);
constexpr uint32_t kPage4 = 10;
void clut_under_row_100() {
  upload_each(64, 100, 16, 1, [](int k, int) { return entry(k); });
  upload_each(640, 0, 4, 1, [](int p, int) {
    uint16_t word = 0;
    for (int n = 0; n < 4; ++n) word = uint16_t(word | (std::max(4 * p + n - 1, 0) << (4 * n)));
    return word;
  });
}

struct Case {
  const char* name;
  std::function<void()> setUp;
  std::vector<uint32_t> draw;
  int x0, y0, w, h;                        // the pixels drawn
  std::function<uint16_t(int, int)> psx;   // the PSX pixel expected at column i, row j of them
};

class DrawnOverTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { open_core_for_drawing(GetParam(), {.area = {{0, 0, 1023, 511}}, .freshSpans = true}); }
  void TearDown() override { close_core(); }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, DrawnOverTest, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

TEST_P(DrawnOverTest, EachPrimitiveSeesWhatItDrewBefore) {
  const Case cases[] = {
      // Pixel x reads the texel at column x - 1, which it drew a moment before: every pixel
      // of a row takes the row's first texel.
      {"raw 15-bit quad one texel right of its texels", page15,
       {0x2D000000u, xy(513, 10), uv(0, 10), xy(613, 10), uv(100, 10, kPage15), xy(513, 20), uv(0, 20), xy(613, 20),
        uv(100, 20)},
       513, 10, 100, 10, [](int, int j) { return texel(0, 10 + j); }},
      {"modulated 15-bit triangle one texel right of its texels", page15,
       {0x24808080u, xy(513, 30), uv(0, 30), xy(613, 30), uv(100, 30, kPage15), xy(513, 31), uv(0, 31)},
       513, 30, 100, 1, [](int, int) { return texel(0, 30); }},
      // Texel u takes CLUT entry u - 1, the pixel drawn just before: the whole row takes
      // entry 0.
      {"raw 4-bit quad over its CLUT", clut_under_row_100,
       {0x2D000000u, xy(64, 100), uv(0, 0, kClutAt64x100), xy(80, 100), uv(16, 0, kPage4), xy(64, 101), uv(0, 1),
        xy(80, 101), uv(16, 1)},
       64, 100, 16, 1, [](int, int) { return entry(0); }},
      // Beside its texels, a polygon draws them as uploaded.
      {"raw 15-bit quad beside its texels", page15,
       {0x2D000000u, xy(513, 300), uv(0, 10), xy(613, 300), uv(100, 10, kPage15), xy(513, 301), uv(0, 11),
        xy(613, 301), uv(100, 11)},
       513, 300, 100, 1, [](int i, int) { return texel(i, 10); }},
      // A sprite reads a pixel pair's texels, then writes the pair: one texel to the right of
      // its texels, pixel 2p takes the texel its pair partner took before it (2p - 1) and
      // pixel 2p + 1 its own. Raw sprites, copied or not, and modulated ones (levels 16, 16,
      // 16 leave a texel as it is but for its mask bit), whose packed loops read four pairs
      // ahead elsewhere.
      {"raw 15-bit sprite one texel right of its texels", page15,
       {0xE1000000u | kPage15, 0x65000000u, xy(513, 40), uv(0, 40), xy(31, 1)}, 513, 40, 31, 1,
       [](int i, int) { return texel(i == 0 ? 0 : i - 1 + (i & 1), 40); }},
      {"raw 15-bit sprite copied (page bit 15) one texel right of its texels", page15,
       {0xE1000000u | kPage15 | 0x8000u, 0x65000000u, xy(513, 41), uv(0, 41), xy(31, 1)}, 513, 41, 31, 1,
       [](int i, int) { return texel(i == 0 ? 0 : i - 1 + (i & 1), 41); }},
      {"modulated 15-bit sprite one texel right of its texels", page15,
       {0xE1000000u | kPage15, 0x64818080u, xy(513, 42), uv(0, 42), xy(31, 1)}, 513, 42, 31, 1,
       [](int i, int) { return texel(i == 0 ? 0 : i - 1 + (i & 1), 42); }},
      // Texel u takes entry u - 1. Pair p reads entries 2p - 1 (its partner pair drew that
      // column) and 2p (still as uploaded).
      {"raw 4-bit sprite over its CLUT", clut_under_row_100,
       {0xE1000000u | kPage4, 0x65000000u, xy(64, 100), uv(0, 0, kClutAt64x100), xy(16, 1)}, 64, 100, 16, 1,
       [](int i, int) { return entry(i < 2 ? 0 : ((i & 1) ? i - 1 : i - 2)); }},
      {"modulated 4-bit sprite over its CLUT", clut_under_row_100,
       {0xE1000000u | kPage4, 0x64818080u, xy(64, 100), uv(0, 0, kClutAt64x100), xy(16, 1)}, 64, 100, 16, 1,
       [](int i, int) { return uint16_t(entry(i < 2 ? 0 : ((i & 1) ? i - 1 : i - 2)) & 0x7FFF); }},
  };
  for (const Case& c : cases) {
    open_core_for_drawing(GetParam(), {.area = {{0, 0, 1023, 511}}, .freshSpans = true});
    c.setUp();
    for (uint32_t w : c.draw) GPUwriteData(w);
    int wrong = 0;
    for (int j = 0; j < c.h; ++j)
      for (int i = 0; i < c.w; ++i) {
        const uint16_t expected = colourTables.convTable[c.psx(i, j)];
        if (display_pixel(c.x0 + i, c.y0 + j) != expected && wrong++ < 3)
          ADD_FAILURE() << c.name << ": pixel (" << c.x0 + i << ", " << c.y0 + j << ") is 0x" << std::hex
                        << display_pixel(c.x0 + i, c.y0 + j) << ", expected 0x" << expected;
      }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

}  // namespace
