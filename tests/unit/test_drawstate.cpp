// The environment commands and the texture page of textured polygons.
#include "tests/unit/test_support.h"

namespace {

void e1(uint32_t w) { uint32_t p = 0xE1000000 | w; gp0_texpage(&p); }
void area_start(int x, int y) { uint32_t p = 0xE3000000u | uint32_t(x) | (uint32_t(y) << 10); gp0_area_start(&p); }
void area_end(int x, int y) { uint32_t p = 0xE4000000u | uint32_t(x) | (uint32_t(y) << 10); gp0_area_end(&p); }
void offset(uint32_t w) { uint32_t p = 0xE5000000 | w; gp0_offset(&p); }

bool same(const DrawState& a, const DrawState& b) {
  return a.texPageWord == b.texPageWord && a.texPageX == b.texPageX && a.texPageY == b.texPageY &&
         a.texMode == b.texMode && a.blendMode == b.blendMode && a.texPageOrigin == b.texPageOrigin &&
         a.areaLeft == b.areaLeft && a.areaTop == b.areaTop && a.areaRight == b.areaRight &&
         a.areaBottom == b.areaBottom && a.areaRect.x == b.areaRect.x && a.areaRect.y == b.areaRect.y &&
         a.areaRect.w == b.areaRect.w && a.areaRect.h == b.areaRect.h && a.offsetX == b.offsetX &&
         a.offsetY == b.offsetY;
}

// Runs first in its program: the state as loaded.
TEST(DrawStateTest, InitialState) {
  const DrawState& s = drawState;
  EXPECT_EQ(s.texPageWord, 0xFFFF);
  EXPECT_EQ(s.texPageX, 0);
  EXPECT_EQ(s.texPageY, 0);
  EXPECT_EQ(s.texMode, kTex4Bit);
  EXPECT_EQ(s.blendMode, kBlendAverage);
  EXPECT_EQ(s.texPageOrigin, psxVram);
  EXPECT_EQ(s.areaLeft, 0);
  EXPECT_EQ(s.areaTop, 0);
  EXPECT_EQ(s.areaRight, 0);
  EXPECT_EQ(s.areaBottom, 0);
  EXPECT_EQ(s.areaRect.x, 0);
  EXPECT_EQ(s.areaRect.y, 0);
  EXPECT_EQ(s.areaRect.w, 320);
  EXPECT_EQ(s.areaRect.h, 240);
  EXPECT_EQ(s.offsetX, 0);
  EXPECT_EQ(s.offsetY, 0);
}

TEST(DrawStateTest, TexturePageCommand) {
  struct Case {
    uint32_t word;
    int x, y, blend, mode;
  } cases[] = {
      {0x0000019F, 960, 256, 0, 3},  // mode 3 is kept by 0xE1
      {0x00000000, 0, 0, 0, 0},
      {0x00000025, 320, 0, 1, 0},
      {0x000000C0, 0, 0, 2, 1},
      {0x00000160, 0, 0, 3, 2},
      {0x00FFFE1F, 960, 256, 0, 0},  // bits 9-15 and 16-23 do not affect the page
  };
  for (const Case& c : cases) {
    e1(c.word);
    EXPECT_EQ(drawState.texPageWord, uint16_t(c.word)) << std::hex << c.word;
    EXPECT_EQ(drawState.texPageX, c.x);
    EXPECT_EQ(drawState.texPageY, c.y);
    EXPECT_EQ(drawState.blendMode, c.blend);
    EXPECT_EQ(drawState.texMode, c.mode);
    EXPECT_EQ(drawState.texPageOrigin, psxVram + vram_index(c.x, c.y));
  }
}

TEST(DrawStateTest, PolygonPageMapsModeThreeToDirect) {
  e1(0x0000);
  set_texture_page(0x0180);
  EXPECT_EQ(drawState.texMode, kTex15Bit);
  EXPECT_EQ(drawState.texPageX, 0);
  EXPECT_EQ(drawState.blendMode, 0);
  EXPECT_EQ(drawState.texPageWord, 0x0180);
}

TEST(DrawStateTest, PolygonPageIgnoresBitEleven) {
  e1(0x0000);
  set_texture_page(0x0810);
  EXPECT_EQ(drawState.texPageY, 256);
  EXPECT_EQ(drawState.texPageX, 0);
}

TEST(DrawStateTest, PolygonPageKeepsBitFifteen) {
  e1(0x0000);
  set_texture_page(0x8003);
  EXPECT_EQ(drawState.texPageWord, 0x8003);
  EXPECT_EQ(drawState.texPageX, 192);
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

TEST(DrawStateTest, DrawingArea) {
  area_start(100, 50);
  area_end(419, 289);
  EXPECT_EQ(drawState.areaLeft, 100);
  EXPECT_EQ(drawState.areaTop, 50);
  EXPECT_EQ(drawState.areaRight, 419);
  EXPECT_EQ(drawState.areaBottom, 289);
  EXPECT_EQ(drawState.areaRect.x, 100);
  EXPECT_EQ(drawState.areaRect.y, 50);
  EXPECT_EQ(drawState.areaRect.w, 320);
  EXPECT_EQ(drawState.areaRect.h, 240);

  area_start(200, 50);
  EXPECT_EQ(drawState.areaLeft, 200);
  EXPECT_EQ(drawState.areaRight, 419);
  EXPECT_EQ(drawState.areaRect.x, 200);
  EXPECT_EQ(drawState.areaRect.w, 220);
  EXPECT_EQ(drawState.areaRect.h, 240);
}

TEST(DrawStateTest, UnorderedCornersGiveAnEmptyArea) {
  area_start(100, 100);
  area_end(10, 10);
  EXPECT_EQ(drawState.areaRect.w, -89);
  EXPECT_EQ(drawState.areaRect.h, -89);
}

TEST(DrawStateTest, AreaCoordinatesAreMaskedToTheirFields) {
  uint32_t w = 0xE3000000u | 0x00FFFFFFu;
  gp0_area_start(&w);
  EXPECT_EQ(drawState.areaLeft, 1023);
  EXPECT_EQ(drawState.areaTop, 511);
  area_end(1023, 511);
  EXPECT_EQ(drawState.areaRect.w, 1);
  EXPECT_EQ(drawState.areaRect.h, 1);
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
  area_start(3, 4);
  area_end(30, 40);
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
