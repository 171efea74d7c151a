// The blit engine: scaler choice, every zoom mode of every scaler, every row converter and
// doubling converter on screens of every depth, the field-mask averages, reads and writes
// kept inside the source and the target, windowed frames directly or through the conversion
// buffer, and the display's retry answers.
#include <functional>
#include <string>
#include <vector>

#include "POS/dd_errors.h"
#include "tests/unit/display_support.h"

namespace {

constexpr uint32_t kMarker16 = 0xA5A5;
constexpr uint32_t kMarker24 = 0xA5A5A5;
constexpr uint32_t kMarker32 = 0xA5A5A5A5;

// A source bitmap over memory of exactly its own size, so that a read past it is caught.
struct Source {
  std::vector<uint8_t> memory;
  Bitmap bitmap{};
  uint16_t at16(int32_t x, int32_t y) const {
    return uint16_t(memory[size_t(y) * bitmap.pitch + 2 * x] | memory[size_t(y) * bitmap.pitch + 2 * x + 1] << 8);
  }
  const uint8_t* at24(int32_t x, int32_t y) const { return &memory[size_t(y) * bitmap.pitch + 3 * size_t(x)]; }
};

using Pattern16 = std::function<uint16_t(int32_t, int32_t)>;

// RGB555 pixels (the top bit clear) that differ from their neighbours in every channel.
uint16_t pattern555(int32_t x, int32_t y) {
  return uint16_t(((x * 3 + y) & 31) | (((x + y * 5) & 31) << 5) | (((x * 7 + y * 3 + 11) & 31) << 10));
}
// Any 16-bit value: for copies that carry pixels unchanged.
uint16_t pattern16(int32_t x, int32_t y) { return uint16_t(pattern555(x, y) | ((x ^ y) & 1) << 15); }

Source make16(int32_t width, int32_t height, const Pattern16& pattern) {
  Source s;
  s.memory.resize(size_t(width) * height * 2);
  s.bitmap = Bitmap{nullptr, s.memory.data(), width, height, width * 2, 16, 15, BMP_SYSMEM};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t p = pattern(x, y);
      s.memory[size_t(y) * width * 2 + 2 * x] = uint8_t(p);
      s.memory[size_t(y) * width * 2 + 2 * x + 1] = uint8_t(p >> 8);
    }
  return s;
}

// A 24-bit picture as the video memory describes one: 2048-byte rows of 682 pixels.
Source make24(int32_t height) {
  Source s;
  s.memory.resize(size_t(2048) * height);
  for (size_t i = 0; i < s.memory.size(); ++i) s.memory[i] = uint8_t(i * 37 + (i >> 11) * 11);
  s.bitmap = Bitmap{nullptr, s.memory.data(), 682, height, 2048, 24, 24, BMP_SYSMEM};
  return s;
}

// What the converters make of a pixel, as the raw value of the screen.
uint32_t from555(uint32_t p, uint32_t bpp) {
  if (bpp == 16) return p;
  return ((p >> 10 & 31) << 19) | ((p >> 5 & 31) << 11) | ((p & 31) << 3);
}
uint32_t from24(const uint8_t* s, SurfaceFormat format) {
  const uint32_t r = s[0], g = s[1], b = s[2];
  switch (format) {
    case kFormatRgb565: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case kFormatRgb555: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case kFormatRgb24:
    case kFormatRgb32: return r | g << 8 | b << 16;
    default: return b | g << 8 | r << 16;
  }
}
uint32_t average565(uint32_t p, uint32_t q) { return ((p & 0xF7DF) + (q & 0xF7DF)) >> 1; }
uint32_t average555(uint32_t p, uint32_t q) { return ((p & 0x7BDF) + (q & 0x7BDF)) >> 1; }

class BlitTest : public DisplayTest {
 protected:
  // A full-screen display of `mode` whose screen is filled with the marker.
  void full_screen(int32_t width, int32_t height, SimPixelFormat format) {
    SIM_SetModeFormat(format);
    open(width, height, int32_t(format.bpp), true);
    mark();
  }
  void mark() { SIM_FillScreen(marker()); }
  uint32_t marker() const {
    return VGA_Screen.bpp == 16 ? kMarker16 : VGA_Screen.bpp == 24 ? kMarker24 : kMarker32;
  }
  // Every screen pixel: inside the w x h area at (x0, y0) as `expected` says (nullopt for
  // untouched), outside it the marker.
  void expect_screen(int32_t x0, int32_t y0, int32_t w, int32_t h,
                     const std::function<uint32_t(int32_t, int32_t)>& expected, const std::string& what) {
    int wrong = 0;
    for (int32_t y = 0; y < SIM_Screen().height && wrong < 5; ++y)
      for (int32_t x = 0; x < SIM_Screen().width && wrong < 5; ++x) {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        const uint32_t want = inside ? expected(x - x0, y - y0) : marker();
        const uint32_t got = SIM_ScreenPixel(x, y);
        if (got != want) {
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", expected 0x" << want;
          ++wrong;
        }
      }
  }
};

// ---------------------------------------------------------------------------------------
// Scaler choice and the area written
// ---------------------------------------------------------------------------------------

TEST_F(BlitTest, TheSizesChooseTheFactors) {
  struct Case {
    PlatRect source, dest;
    int32_t fx, fy, w, h;  // factors and the source size drawn
  } cases[] = {
      {{0, 0, 320, 240}, {0, 0, 640, 480}, 2, 2, 320, 240},
      {{0, 0, 640, 240}, {0, 0, 640, 480}, 1, 2, 640, 240},
      {{0, 0, 320, 480}, {0, 0, 640, 480}, 2, 1, 320, 480},
      {{0, 0, 640, 480}, {0, 0, 640, 480}, 1, 1, 640, 480},
      {{0, 0, 320, 240}, {0, 0, 600, 480}, 1, 2, 320, 240},  // only the height doubles
      {{2, 8, 322, 248}, {0, 0, 640, 480}, 2, 2, 320, 240},  // columns rounded down to 0-319
      {{0, 0, 256, 240}, {64, 0, 576, 480}, 2, 2, 256, 240},
  };
  const Source src = make16(1024, 512, pattern16);
  full_screen(640, 480, kSimRgb565);
  for (const Case& c : cases) {
    mark();
    EXPECT_EQ(VGA_Blit(const_cast<Bitmap*>(&src.bitmap), c.source, c.dest, kBlitStretch), 0);
    const int32_t left = c.source.left & ~3;
    expect_screen(c.dest.left, c.dest.top, c.w * c.fx, c.h * c.fy,
                  [&](int32_t x, int32_t y) { return src.at16(left + x / c.fx, c.source.top + y / c.fy); },
                  std::to_string(c.fx) + "x" + std::to_string(c.fy));
  }
}

TEST_F(BlitTest, ADestinationSmallerThanTheSourceDrawsNothing) {
  const Source src = make16(640, 480, pattern16);
  full_screen(640, 480, kSimRgb565);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 640, 480}, {0, 0, 639, 480}, kBlitStretch);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 640, 480}, {0, 0, 640, 479}, kBlitStretch);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {5, 0, 7, 10}, {0, 0, 640, 480}, kBlitStretch);  // no whole group of 4
  VGA_Blit(nullptr, {0, 0, 64, 64}, {0, 0, 640, 480}, kBlitStretch);
  expect_screen(0, 0, 0, 0, nullptr, "nothing");
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 0);
}

TEST_F(BlitTest, WithoutADisplayNothingIsDrawn) {
  const Source src = make16(64, 64, pattern16);
  EXPECT_EQ(VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 64, 64}, {0, 0, 128, 128}, kBlitStretch), 0);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 0);
}

// ---------------------------------------------------------------------------------------
// Zoom modes on 16-bit screens, both layouts
// ---------------------------------------------------------------------------------------

struct Screen16 {
  SimPixelFormat format;
  uint32_t (*average)(uint32_t, uint32_t);
  const char* name;
};
const Screen16 kScreens16[] = {{kSimRgb565, average565, "RGB565"}, {kSimRgb555, average555, "RGB555"}};

// What a doubling blit leaves at (x, y) of the area it writes: source column left + x / fx,
// row y / fy, or as the mode changes that.
struct Doubled {
  const Source& src;
  int32_t left, fx, fy;
  uint32_t marker;
  uint32_t (*average)(uint32_t, uint32_t);
  uint32_t at(int32_t x, int32_t y) const { return src.at16(left + x / fx, y / fy); }
};
using DoubledRule = uint32_t (*)(const Doubled&, int32_t x, int32_t y);

uint32_t stretched(const Doubled& d, int32_t x, int32_t y) { return d.at(x, y); }
// Interline leaves the rows between the picture's rows untouched.
uint32_t interline_rows(const Doubled& d, int32_t x, int32_t y) { return y % 2 ? d.marker : d.at(x, y); }
// Interline writes black columns.
uint32_t interline_columns(const Doubled& d, int32_t x, int32_t y) { return x % 2 ? 0u : d.at(x, y); }
// Each second row the average of its row and the next; the last row repeated.
uint32_t filtered_rows(const Doubled& d, int32_t x, int32_t y) {
  const int32_t i = y / 2;
  if (y % 2 == 0 || i == d.src.bitmap.height - 1) return d.at(x, y);
  return d.average(d.src.at16(d.left + x / d.fx, i), d.src.at16(d.left + x / d.fx, i + 1));
}
// Each second column the average of its pixel and the one right of it, at the bitmap's right
// edge of the pixel with itself.
uint32_t filtered_columns(const Doubled& d, int32_t x, int32_t y) {
  const int32_t i = d.left + x / 2;
  if (x % 2 == 0) return d.src.at16(i, y);
  return d.average(d.src.at16(i, y), d.src.at16(std::min(i + 1, d.src.bitmap.width - 1), y));
}

TEST_F(BlitTest, DoublingInEveryMode) {
  struct Case {
    const char* what;
    int32_t width, height;  // the source bitmap
    PlatRect source, dest;  // the area written: the source's size times the factors at dest
    int32_t fx, fy;
    uint8_t mode;
    DoubledRule rule;
    bool lastRowsAlike;  // the last two rows written are the same
  } cases[] = {
      {"2x2 stretch", 64, 32, {0, 0, 64, 32}, {8, 4, 136, 68}, 2, 2, kBlitStretch, stretched, false},
      {"2x2 interline", 64, 32, {0, 0, 64, 32}, {8, 4, 136, 68}, 2, 2, kBlitInterline, interline_rows, false},
      {"2x2 filtered", 64, 32, {0, 0, 64, 32}, {8, 4, 136, 68}, 2, 2, kBlitFiltered, filtered_rows, true},
      {"1x2 stretch", 640, 240, {0, 0, 640, 240}, {0, 0, 640, 480}, 1, 2, kBlitStretch, stretched, false},
      {"1x2 interline leaves rows y+1, y+3, ... untouched", 640, 240, {0, 0, 640, 240}, {0, 0, 640, 480}, 1, 2,
       kBlitInterline, interline_rows, false},
      {"1x2 filtered", 640, 240, {0, 0, 640, 240}, {0, 0, 640, 480}, 1, 2, kBlitFiltered, filtered_rows, true},
      {"2x1 stretch", 320, 480, {0, 0, 320, 480}, {0, 0, 640, 480}, 2, 1, kBlitStretch, stretched, false},
      {"2x1 interline writes black columns", 320, 480, {0, 0, 320, 480}, {0, 0, 640, 480}, 2, 1, kBlitInterline,
       interline_columns, false},
      // The last pixel of a rectangle inside the bitmap is averaged with the pixel right of it.
      {"2x1 filtered inside the bitmap", 320, 480, {0, 0, 316, 480}, {0, 0, 640, 480}, 2, 1, kBlitFiltered,
       filtered_columns, false},
      {"2x1 filtered at the bitmap's right edge", 320, 480, {4, 0, 320, 480}, {0, 0, 640, 480}, 2, 1, kBlitFiltered,
       filtered_columns, false},
  };
  for (const Screen16& screen : kScreens16) {
    full_screen(640, 480, screen.format);
    const std::string on = std::string(" on ") + screen.name;
    for (const Case& c : cases) {
      const Source src = make16(c.width, c.height, pattern16);
      mark();
      VGA_Blit(const_cast<Bitmap*>(&src.bitmap), c.source, c.dest, c.mode);
      const Doubled d{src, c.source.left, c.fx, c.fy, marker(), screen.average};
      const int32_t x0 = c.dest.left, y0 = c.dest.top;
      const int32_t w = (c.source.right - c.source.left) * c.fx, h = (c.source.bottom - c.source.top) * c.fy;
      expect_screen(x0, y0, w, h, [&](int32_t x, int32_t y) { return c.rule(d, x, y); }, c.what + on);
      if (c.lastRowsAlike) {
        for (int32_t x = x0; x < x0 + w; ++x)
          ASSERT_EQ(SIM_ScreenPixel(x, y0 + h - 1), SIM_ScreenPixel(x, y0 + h - 2)) << c.what << on;
      }
    }
    VGA_DisplayRelease();
  }
}

TEST_F(BlitTest, OneToOneCopiesWhateverTheMode) {
  const Source src = make16(644, 480, pattern16);
  full_screen(640, 480, kSimRgb565);
  for (uint8_t mode : {kBlitStretch, kBlitInterline, kBlitFiltered}) {
    mark();
    VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {4, 0, 644, 480}, {0, 0, 640, 480}, mode);
    expect_screen(0, 0, 640, 480, [&](int32_t x, int32_t y) { return src.at16(4 + x, y); }, "1:1");
  }
  // A width of 4 more than a multiple of 8 is copied whole.
  mark();
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 36, 10}, {0, 0, 36, 10}, kBlitStretch);
  expect_screen(0, 0, 36, 10, [&](int32_t x, int32_t y) { return src.at16(x, y); }, "36 columns");
}

// The averages of the worked examples, in the low pixel of a word and in the high one.
TEST_F(BlitTest, FieldMaskAverages) {
  struct Case {
    SimPixelFormat format;
    uint16_t a, b;     // row i and row i+1 of one column
    uint32_t average;  // target row 2i+1
  } cases[] = {
      {kSimRgb565, 0xFFFF, 0x0000, (0xFFFFu & 0xF7DF) >> 1},
      {kSimRgb555, 0x7FFF, 0x0000, (0x7FFFu & 0x7BDF) >> 1},
      {kSimRgb565, 0x0000, 0xFFFF, (0xFFFFu & 0xF7DF) >> 1},
      {kSimRgb565, 0x4000, 0xC000, 0x8000},  // red 8 and 24 average to 16
      {kSimRgb565, 0xF800, 0xF800, 0xF000},  // the masks drop the lowest red bit
      {kSimRgb555, 0x7C00, 0x0400, 0x3C00},
  };
  for (const Case& c : cases)
    for (const int32_t column : {0, 1}) {
      const Source src = make16(4, 2, [&](int32_t x, int32_t y) { return uint16_t(x == column ? (y ? c.b : c.a) : 0); });
      Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
      full_screen(640, 480, c.format);
      VGA_Blit(s, {0, 0, 4, 2}, {0, 0, 4, 4}, kBlitFiltered);  // vertical averaging
      EXPECT_EQ(SIM_ScreenPixel(column, 1), c.average) << std::hex << c.a << " " << c.b << " column " << column;
      VGA_Blit(s, {0, 0, 4, 2}, {0, 0, 8, 4}, kBlitFiltered);  // 2 x 2 filter
      EXPECT_EQ(SIM_ScreenPixel(2 * column, 1), c.average) << std::hex << c.a << " " << c.b << " 2x2 column " << column;
      EXPECT_EQ(SIM_ScreenPixel(2 * column + 1, 1), c.average);
      VGA_DisplayRelease();
    }
}

// ---------------------------------------------------------------------------------------
// Depth converters
// ---------------------------------------------------------------------------------------

// The factors and zoom modes of the depth tests: every one of them draws stretched here.
struct Stretched {
  const char* what;
  int32_t fx, fy;
  uint8_t mode;
};

TEST_F(BlitTest, SixteenBitSourcesOnDeeperScreens) {
  const Stretched cases[] = {
      {"1:1", 1, 1, kBlitStretch},
      {"2x2", 2, 2, kBlitStretch},
      {"2x1", 2, 1, kBlitStretch},
      // Filtered and interline need a 16-bit screen here: they become stretch.
      {"filtered 2x2 as stretch", 2, 2, kBlitFiltered},
      {"filtered 1x2 as stretch", 1, 2, kBlitFiltered},
      {"interline 2x1 as stretch", 2, 1, kBlitInterline},
  };
  for (const SimPixelFormat format : {kSimBgr24, kSimBgr32}) {
    const Source src = make16(64, 16, pattern555);
    full_screen(640, 480, format);
    const uint32_t bpp = format.bpp;
    for (const Stretched& c : cases) {
      mark();
      VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 64, 16}, {0, 0, 64 * c.fx, 16 * c.fy}, c.mode);
      expect_screen(0, 0, 64 * c.fx, 16 * c.fy,
                    [&](int32_t x, int32_t y) { return from555(src.at16(x / c.fx, y / c.fy), bpp); },
                    c.what + std::string(" on ") + std::to_string(bpp) + " bits");
    }
    VGA_DisplayRelease();
  }
}

TEST_F(BlitTest, TheHighestLevelIsTwoHundredFortyEight) {
  const Source src = make16(4, 1, [](int32_t, int32_t) { return uint16_t(0x7FFF); });
  full_screen(640, 480, kSimBgr32);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 4, 1}, {0, 0, 4, 1}, kBlitStretch);
  EXPECT_EQ(SIM_ScreenPixel(0, 0) & 0xFFFFFF, 0xF8F8F8u);
}

TEST_F(BlitTest, TwentyFourBitSourcesOnEveryScreen) {
  const Stretched cases[] = {
      {"1:1", 1, 1, kBlitStretch},
      {"2x2", 2, 2, kBlitStretch},
      // No filter and no interline columns for a 24-bit source.
      {"filtered 2x1 as stretch", 2, 1, kBlitFiltered},
      {"interline 2x1 as stretch", 2, 1, kBlitInterline},
      {"filtered 1x2 as stretch", 1, 2, kBlitFiltered},
  };
  const SimPixelFormat formats[] = {kSimRgb565, kSimRgb555, kSimBgr24, kSimRgb24, kSimBgr32, kSimRgb32};
  const Source src = make24(16);
  for (const SimPixelFormat& format : formats) {
    full_screen(640, 480, format);
    const SurfaceFormat f = SurfaceFormat(VGA_Screen.format);
    const std::string name = " on format " + std::to_string(f);
    for (const Stretched& c : cases) {
      mark();
      VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {8, 0, 72, 16}, {0, 0, 64 * c.fx, 16 * c.fy}, c.mode);
      expect_screen(0, 0, 64 * c.fx, 16 * c.fy,
                    [&](int32_t x, int32_t y) { return from24(src.at24(8 + x / c.fx, y / c.fy), f); }, c.what + name);
    }
    VGA_DisplayRelease();
  }
}

TEST_F(BlitTest, OtherDepthPairsDrawNothing) {
  const Source src = make16(64, 16, pattern16);
  Source eight = src;
  eight.bitmap.pixels = eight.memory.data();
  eight.bitmap.bpp = 8;
  full_screen(640, 480, kSimRgb565);
  VGA_Blit(&eight.bitmap, {0, 0, 64, 16}, {0, 0, 64, 16}, kBlitStretch);
  VGA_Blit(&eight.bitmap, {0, 0, 64, 16}, {0, 0, 128, 32}, kBlitFiltered);
  expect_screen(0, 0, 0, 0, nullptr, "8-bit source");
  VGA_DisplayRelease();

  SIM_SetDisplayModes({{640, 480, 8}});
  SIM_SetModeFormat(kSimPal8);
  open(640, 480, 8, true);
  ASSERT_EQ(VGA_Screen.bpp, 8);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 64, 16}, {0, 0, 128, 32}, kBlitStretch);
  for (int32_t x = 0; x < 128; ++x) ASSERT_EQ(SIM_ScreenPixel(x, 0), 0u);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Unlock), SIM_CallCount(SimDisplayOp::Lock));
}

// ---------------------------------------------------------------------------------------
// Reads inside the source, writes inside the target
// ---------------------------------------------------------------------------------------

TEST_F(BlitTest, ARectanglePastTheSourceIsCutToIt) {
  // The video memory's size: a rectangle reaching past its last row and column.
  const Source src = make16(1024, 1024, pattern16);
  Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
  full_screen(800, 600, kSimRgb565);
  VGA_Blit(s, {1000, 1000, 1100, 1100}, {0, 0, 200, 200}, kBlitFiltered);
  expect_screen(0, 0, 48, 48, [&](int32_t x, int32_t y) {
    const int32_t i = 1000 + x / 2, row = 1000 + y / 2;
    if (y % 2 == 0 || row == 1023) return uint32_t(src.at16(i, row));
    return average565(src.at16(i, row), src.at16(i, row + 1));
  }, "cut at the last row and column");
  for (uint8_t mode : {kBlitStretch, kBlitInterline, kBlitFiltered}) {
    VGA_Blit(s, {1000, 1000, 1100, 1100}, {0, 0, 200, 100}, mode);  // 2 x 1, the neighbour of the last pixel
    VGA_Blit(s, {1000, 1000, 1100, 1100}, {0, 0, 100, 200}, mode);
    VGA_Blit(s, {-8, -8, 16, 16}, {0, 0, 48, 48}, mode);
  }
  // A negative start draws the part inside, where it belongs.
  mark();
  VGA_Blit(s, {-8, -4, 16, 12}, {0, 0, 48, 32}, kBlitStretch);
  expect_screen(16, 8, 32, 24, [&](int32_t x, int32_t y) { return src.at16(x / 2, y / 2); }, "negative start");
}

TEST_F(BlitTest, TwentyFourBitRowsStayInsideTheirSixHundredEightyTwoPixels) {
  const Source src = make24(512);
  full_screen(800, 600, kSimBgr32);
  const SurfaceFormat f = SurfaceFormat(VGA_Screen.format);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {600, 500, 800, 600}, {0, 0, 400, 200}, kBlitStretch);
  expect_screen(0, 0, 160, 24, [&](int32_t x, int32_t y) { return from24(src.at24(600 + x / 2, 500 + y / 2), f); },
                "columns 600-679, rows 500-511");
}

TEST_F(BlitTest, APicturePastTheScreenIsCutToIt) {
  const Source src = make16(1024, 512, pattern16);
  Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
  full_screen(640, 480, kSimRgb565);
  // 368 x 240 doubled, centred on a 640-wide screen that an 800 x 600 mode did not replace.
  VGA_Blit(s, {0, 0, 368, 240}, {-48, 0, 688, 480}, kBlitStretch);
  expect_screen(0, 0, 640, 480, [&](int32_t x, int32_t y) { return src.at16((x + 48) / 2, y / 2); }, "cut left and right");
  mark();
  VGA_Blit(s, {0, 0, 640, 480}, {100, 100, 740, 580}, kBlitFiltered);
  expect_screen(100, 100, 540, 380, [&](int32_t x, int32_t y) { return src.at16(x, y); }, "cut right and bottom");
  mark();
  VGA_Blit(s, {0, 0, 320, 240}, {0, -9, 640, 471}, kBlitStretch);
  expect_screen(0, 1, 640, 470, [&](int32_t x, int32_t y) { return src.at16(x / 2, 5 + y / 2); }, "cut at the top");
}

// ---------------------------------------------------------------------------------------
// Windowed frames
// ---------------------------------------------------------------------------------------

class WindowBlitTest : public BlitTest {
 protected:
  void SetUp() override {
    BlitTest::SetUp();
    open(640, 480, 16);
    PLAT_WindowClientToScreen(window, &cx, &cy);
    mark();
  }
  int32_t cx = 0, cy = 0;
};

TEST_F(WindowBlitTest, AnUncoveredWindowIsDrawnAtItsClientArea) {
  const Source src = make16(320, 240, pattern16);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 320, 240}, {50, 60, 690, 540}, kBlitStretch);
  expect_screen(cx, cy, 640, 480, [&](int32_t x, int32_t y) { return src.at16(x / 2, y / 2); }, "at the client area");
  EXPECT_EQ(vga_ccbuffer.surface, nullptr);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Blt), 0);
  // Duplicated rows are copied without a clipper; the next buffered frame attaches it again.
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(vgaPrimary, &info));
  EXPECT_FALSE(info.clipped);
}

TEST_F(WindowBlitTest, AHiddenWindowGetsNothing) {
  const Source src = make16(320, 240, pattern16);
  SIM_SetWindowCover(window, {0, 0, 1024, 768});
  EXPECT_EQ(VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch), 0);
  expect_screen(0, 0, 0, 0, nullptr, "hidden");
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Lock), 0);
}

TEST_F(WindowBlitTest, ACoveredWindowIsDrawnThroughTheBufferAndTheClipper) {
  const Source src = make16(320, 240, pattern16);
  Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
  const PlatRect cover{cx + 320, cy, 1024, 768};  // the right half of the client area
  SIM_SetWindowCover(window, cover);
  EXPECT_EQ(VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch), 0);
  expect_screen(cx, cy, 320, 480, [&](int32_t x, int32_t y) { return src.at16(x / 2, y / 2); }, "the visible half");
  EXPECT_NE(vga_ccbuffer.surface, nullptr);
  EXPECT_EQ(vga_ccbuffer.width, 640);
  EXPECT_EQ(vga_ccbuffer.height, 480);
  EXPECT_EQ(SIM_SurfacePixel(vga_ccbuffer.surface, 639, 479), src.at16(319, 239));
  SimSurfaceInfo info;
  ASSERT_TRUE(SIM_SurfaceInfo(vgaPrimary, &info));
  EXPECT_TRUE(info.clipped);

  // The same size again: the buffer is reused.
  VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitInterline);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::CreateOffscreen), 1);

  // Another size: made again, black where this frame does not draw.
  VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 500}, kBlitStretch);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::CreateOffscreen), 2);
  EXPECT_EQ(vga_ccbuffer.height, 500);
  EXPECT_EQ(SIM_SurfacePixel(vga_ccbuffer.surface, 0, 490), 0u);
  EXPECT_EQ(SIM_SurfacePixel(vga_ccbuffer.surface, 0, 0), src.at16(0, 0));

  // Uncovered: the buffer is left alone.
  SIM_SetWindowCover(window, {0, 0, 0, 0});
  const int blts = SIM_CallCount(SimDisplayOp::Blt);
  VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Blt), blts);
  EXPECT_EQ(vga_ccbuffer.height, 500);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(WindowBlitTest, AWindowPartlyOffTheDesktopShowsItsVisiblePart) {
  const Source src = make16(320, 240, pattern16);
  PLAT_WindowSetPos(window, 600, 400, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  int32_t x0 = 0, y0 = 0;
  PLAT_WindowClientToScreen(window, &x0, &y0);
  mark();
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch);
  expect_screen(x0, y0, 1024 - x0, 768 - y0, [&](int32_t x, int32_t y) { return src.at16(x / 2, y / 2); },
                "the part on the desktop");
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Blt), 1);  // cut to the screen, so the first copy takes
}

TEST_F(WindowBlitTest, AFailedBufferShowsBothMessagesAndIsTriedAgain) {
  const Source src = make16(320, 240, pattern16);
  Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
  SIM_SetWindowCover(window, {cx + 320, cy, 1024, 768});
  SIM_InjectFault(SimDisplayOp::CreateOffscreen, PLAT_DDERR_OUTOFMEMORY);
  EXPECT_EQ(VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch), -1);
  ASSERT_EQ(SIM_MessageBoxes().size(), 2u);
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "POS/Bmp : 127");
  EXPECT_EQ(SIM_MessageBoxes()[1].caption, "POS/Vga : 498");
  EXPECT_EQ(SIM_MessageBoxes()[1].text, "vctf_ccbuffer: can't allocate buffer for color conversion");
  EXPECT_EQ(vga_ccbuffer.width, 0);
  expect_screen(0, 0, 0, 0, nullptr, "nothing drawn");
  EXPECT_EQ(VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch), 0);
  EXPECT_EQ(vga_ccbuffer.width, 640);
}

TEST_F(WindowBlitTest, ReleasingTheDisplayReleasesTheBuffer) {
  const Source src = make16(320, 240, pattern16);
  SIM_SetWindowCover(window, {cx + 320, cy, 1024, 768});
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch);
  ASSERT_NE(vga_ccbuffer.surface, nullptr);
  VGA_DisplayRelease();
  EXPECT_EQ(vga_ccbuffer.surface, nullptr);
  EXPECT_EQ(vga_ccbuffer.width, 0);
}

// ---------------------------------------------------------------------------------------
// The display's answers: lost surfaces, retries, reports
// ---------------------------------------------------------------------------------------

TEST_F(BlitTest, ALostRowCopyIsRestoredAndTheRowsGoOn) {
  const Source src = make16(64, 8, pattern16);
  full_screen(640, 480, kSimRgb565);
  SIM_InjectFault(SimDisplayOp::BltFast, PLAT_DDERR_SURFACELOST);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 64, 8}, {0, 0, 128, 16}, kBlitStretch);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Restore), 2);  // the target, as both surfaces
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::BltFast), 8);
  EXPECT_EQ(SIM_ScreenPixel(0, 1), kMarker16);  // the failed row
  EXPECT_EQ(SIM_ScreenPixel(0, 3), src.at16(0, 1));
  EXPECT_TRUE(SIM_MessageBoxes().empty());

  // A restore that fails is reported and ends the row copies.
  SIM_InjectFault(SimDisplayOp::BltFast, PLAT_DDERR_SURFACELOST);
  SIM_InjectFault(SimDisplayOp::Restore, PLAT_DDERR_GENERIC);
  VGA_Blit(const_cast<Bitmap*>(&src.bitmap), {0, 0, 64, 8}, {0, 0, 128, 16}, kBlitStretch);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::BltFast), 9);
  EXPECT_EQ(reports(), std::vector<std::string>{"POS/Vga : 63 DDERR_GENERIC"});
}

TEST_F(WindowBlitTest, TheBufferCopyIsRetriedOnce) {
  const Source src = make16(320, 240, pattern16);
  Bitmap* s = const_cast<Bitmap*>(&src.bitmap);
  SIM_SetWindowCover(window, {cx + 320, cy, 1024, 768});
  SIM_InjectFault(SimDisplayOp::Blt, PLAT_DDERR_SURFACELOST);
  VGA_Blit(s, {0, 0, 320, 240}, {0, 0, 640, 480}, kBlitStretch);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Blt), 2);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::Restore), 2);  // buffer, then primary
  EXPECT_EQ(SIM_ScreenPixel(cx, cy), src.at16(0, 0));
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  EXPECT_EQ(vga_blt(vga_ccbuffer.surface, nullptr, vgaPrimary, nullptr), 0);

  // Still drawing, then failing again: both descriptions are read, -1.
  SIM_InjectFault(SimDisplayOp::Blt, PLAT_DDERR_WASSTILLDRAWING, 2);
  const int descs = SIM_CallCount(SimDisplayOp::GetDesc);
  EXPECT_EQ(vga_blt(vga_ccbuffer.surface, nullptr, vgaPrimary, nullptr), -1);
  EXPECT_EQ(SIM_CallCount(SimDisplayOp::GetDesc), descs + 2);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
}

TEST_F(WindowBlitTest, RestoreAndDescriptionFailuresAreReportedAtTheirSites) {
  Bitmap other{};
  ASSERT_EQ(BMP_Create(&other, 8, 8, 0, nullptr), 0);
  struct Case {
    PlatResult result;  // what the failed operation answered
    SimDisplayOp fails;
    Surface* a;
    Surface* b;
    int returned;
    const char* report;
  } cases[] = {
      {PLAT_DDERR_SURFACELOST, SimDisplayOp::Restore, other.surface, vgaPrimary, -1, "POS/Vga : 63 DDERR_GENERIC"},
      {PLAT_DDERR_SURFACELOST, SimDisplayOp::Restore, nullptr, vgaPrimary, -1, "POS/Vga : 75 DDERR_GENERIC"},
      {PLAT_DDERR_INVALIDRECT, SimDisplayOp::GetDesc, other.surface, nullptr, 0, "POS/Vga : 90 DDERR_GENERIC"},
      {PLAT_DDERR_INVALIDRECT, SimDisplayOp::GetDesc, nullptr, vgaPrimary, 0, "POS/Vga : 94 DDERR_GENERIC"},
  };
  for (const Case& c : cases) {
    SIM_ClearMessageBoxes();
    SIM_InjectFault(c.fails, PLAT_DDERR_GENERIC);
    EXPECT_EQ(vga_restore_surfaces(c.result, c.a, c.b), c.returned) << c.report;
    EXPECT_EQ(reports(), std::vector<std::string>{c.report});
  }
  SIM_ClearMessageBoxes();
  EXPECT_EQ(vga_restore_surfaces(PLAT_DDERR_SURFACELOST, other.surface, vgaPrimary), 0);
  EXPECT_EQ(vga_restore_surfaces(PLAT_DDERR_GENERIC, other.surface, vgaPrimary), 0);
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  BMP_Release(&other);
}

}  // namespace
