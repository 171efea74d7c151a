// The environment commands and the texture page of textured polygons.
#include <ostream>
#include <vector>

#include "tests/unit/test_support.h"

namespace {

void e1(uint32_t w) { uint32_t p = 0xE1000000 | w; gp0_texpage(&p); }
// 0xE3 or 0xE4 straight to its handler.
void area_command(uint32_t w) { (w >> 24 == 0xE3 ? gp0_area_start : gp0_area_end)(&w); }
void offset(uint32_t w) { uint32_t p = 0xE5000000 | w; gp0_offset(&p); }

// The texture page as the state holds it (its origin follows from x and y).
struct Page {
  uint16_t word;
  int x, y, blend, mode;
  bool operator==(const Page&) const = default;
};
Page page_of(const DrawState& s) { return {s.texPageWord, s.texPageX, s.texPageY, s.blendMode, s.texMode}; }
std::ostream& operator<<(std::ostream& o, const Page& p) {
  return o << "word " << std::hex << p.word << std::dec << " at " << p.x << ", " << p.y << " blend " << p.blend
           << " mode " << p.mode;
}

// The drawing area as the state holds it: both corners and the rectangle made of them.
struct Area {
  int left, top, right, bottom;
  int x, y, w, h;
  bool operator==(const Area&) const = default;
};
Area area_of(const DrawState& s) {
  return {s.areaLeft, s.areaTop, s.areaRight, s.areaBottom, s.areaRect.x, s.areaRect.y, s.areaRect.w, s.areaRect.h};
}
std::ostream& operator<<(std::ostream& o, const Area& a) {
  return o << a.left << ", " << a.top << " .. " << a.right << ", " << a.bottom << " as " << a.x << ", " << a.y << " "
           << a.w << " x " << a.h;
}

bool same(const DrawState& a, const DrawState& b) {
  return page_of(a) == page_of(b) && a.texPageOrigin == b.texPageOrigin && area_of(a) == area_of(b) &&
         a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

// Runs first in its program: the state as loaded.
TEST(DrawStateTest, InitialState) {
  const DrawState& s = drawState;
  EXPECT_EQ(page_of(s), (Page{0xFFFF, 0, 0, kBlendAverage, kTex4Bit}));
  EXPECT_EQ(s.texPageOrigin, psxVram);
  EXPECT_EQ(area_of(s), (Area{0, 0, 0, 0, 0, 0, 320, 240}));
  EXPECT_EQ(s.offsetX, 0);
  EXPECT_EQ(s.offsetY, 0);
}

// The page as 0xE1 gives it, and as a textured polygon's attribute does after 0xE1 of page
// word 0. 0xE1 keeps mode 3 (sprites then draw nothing); a polygon takes it as 15-bit direct.
TEST(DrawStateTest, TexturePageWords) {
  enum From { kE1, kPolygon };
  struct Case {
    From from;
    uint32_t word;
    Page page;
  } cases[] = {
      {kE1, 0x0000019F, {0x019F, 960, 256, 0, 3}},  // mode 3 is kept by 0xE1
      {kE1, 0x00000000, {0x0000, 0, 0, 0, 0}},
      {kE1, 0x00000025, {0x0025, 320, 0, 1, 0}},
      {kE1, 0x000000C0, {0x00C0, 0, 0, 2, 1}},
      {kE1, 0x00000160, {0x0160, 0, 0, 3, 2}},
      {kE1, 0x00FFFE1F, {0xFE1F, 960, 256, 0, 0}},  // bits 9-15 and 16-23 do not affect the page
      {kPolygon, 0x0180, {0x0180, 0, 0, 0, kTex15Bit}},  // mode 3 is direct
      {kPolygon, 0x0810, {0x0810, 0, 256, 0, kTex4Bit}},  // bit 11 plays no part
      {kPolygon, 0x8003, {0x8003, 192, 0, 0, kTex4Bit}},  // bit 15 stays in the word
  };
  for (const Case& c : cases) {
    if (c.from == kE1) {
      e1(c.word);
    } else {
      e1(0x0000);
      set_texture_page(uint16_t(c.word));
    }
    const char* from = c.from == kE1 ? "0xE1 " : "polygon ";
    EXPECT_EQ(page_of(drawState), c.page) << from << std::hex << c.word;
    EXPECT_EQ(drawState.texPageOrigin, psxVram + vram_index(c.page.x, c.page.y)) << from << std::hex << c.word;
  }
}

TEST(DrawStateTest, PolygonPageEqualToTheLastWordChangesNothing) {
  // 0xE1 leaves mode 3; a polygon naming the same word must not turn it into 2.
  e1(0x0180);
  set_texture_page(0x0180);
  EXPECT_EQ(drawState.texMode, kTexNone);

  // After an intervening 0xE1 of another word the same polygon word applies again.
  set_texture_page(0x0105);
  EXPECT_EQ(drawState.texMode, kTex15Bit);
  e1(0x0000);
  EXPECT_EQ(drawState.texMode, kTex4Bit);
  set_texture_page(0x0105);
  EXPECT_EQ(drawState.texMode, kTex15Bit);
  EXPECT_EQ(drawState.texPageX, 320);
}

// Each corner command keeps the other corner and makes the rectangle of both; coordinates
// are masked to their fields, and unordered corners give an empty rectangle.
TEST(DrawStateTest, DrawingAreaCommands) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;  // 0xE3 and 0xE4, in order
    Area area;
  } cases[] = {
      {"ordered corners", {area_start(100, 50), area_end(419, 289)}, {100, 50, 419, 289, 100, 50, 320, 240}},
      {"a new start keeps the end",
       {area_start(100, 50), area_end(419, 289), area_start(200, 50)},
       {200, 50, 419, 289, 200, 50, 220, 240}},
      {"unordered corners", {area_start(100, 100), area_end(10, 10)}, {100, 100, 10, 10, 100, 100, -89, -89}},
      {"start masked", {area_end(0, 0), 0xE3FFFFFFu}, {1023, 511, 0, 0, 1023, 511, -1022, -510}},
      {"masked start, last pixel", {0xE3FFFFFFu, area_end(1023, 511)}, {1023, 511, 1023, 511, 1023, 511, 1, 1}},
      {"end masked", {area_start(0, 0), 0xE4FFFFFFu}, {0, 0, 1023, 511, 0, 0, 1024, 512}},
  };
  for (const Case& c : cases) {
    for (uint32_t w : c.words) area_command(w);
    EXPECT_EQ(area_of(drawState), c.area) << c.what;
  }
}

TEST(DrawStateTest, DrawingOffsetIsElevenBitSigned) {
  struct Case {
    uint32_t word;
    int x, y;
  } cases[] = {
      {0x000007FF, -1, 0},
      {0x00000400, -1024, 0},
      {0x000003FF, 1023, 0},
      {0x00000001 | (0x7FFu << 11), 1, -1},
      {0x00FFFFFF, -1, -1},  // bits 22-23 play no part
      {0x00000000 | (0x3FFu << 11), 0, 1023},
  };
  for (const Case& c : cases) {
    offset(c.word);
    EXPECT_EQ(drawState.offsetX, c.x) << std::hex << c.word;
    EXPECT_EQ(drawState.offsetY, c.y) << std::hex << c.word;
  }
}

TEST(DrawStateTest, TextureWindowAndMaskSettingChangeNothing) {
  e1(0x0125);
  area_command(area_start(3, 4));
  area_command(area_end(30, 40));
  offset(0x5);
  const DrawState before = drawState;
  for (uint32_t w : {0xE2000000u, 0xE2FFFFFFu, 0xE6000003u, 0xE6FFFFFFu}) {
    if ((w >> 24) == 0xE2) gp0_texwindow(&w); else gp0_mask(&w);
    EXPECT_TRUE(same(before, drawState)) << std::hex << w;
  }
}

TEST(DrawStateTest, CommandsReachTheStateThroughTheDataPort) {
  reset_ports();
  GPUwriteData(0xE3000000u | 10 | (20 << 10));
  GPUwriteData(0xE4000000u | 109 | (219 << 10));
  GPUwriteData(0xE5000000u | 0x7FF);
  GPUwriteData(0xE1000000u | 0x3F);
  EXPECT_EQ(drawState.areaRect.x, 10);
  EXPECT_EQ(drawState.areaRect.w, 100);
  EXPECT_EQ(drawState.areaRect.h, 200);
  EXPECT_EQ(drawState.offsetX, -1);
  EXPECT_EQ(drawState.texPageX, 960);
  EXPECT_EQ(drawState.blendMode, 1);
}

}  // namespace
