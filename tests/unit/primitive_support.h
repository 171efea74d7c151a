// Shared pieces of the primitive tests: a fixture that opens the video memory for drawing in
// one display type, pixels written and read in the type in force, and a record of the pixels
// a drawing changed.
#pragma once

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "tests/unit/test_support.h"

// The display types every primitive test runs in.
inline const int kDisplayTypes[] = {15, 16};

// A PSX-plane pixel and its display-plane twin, as an upload leaves them.
inline void put_texel(int x, int y, uint16_t psx) {
  psxVram[vram_index(x, y)] = psx;
  psxVram[vram_index(x, y) + kDisplayPlaneOffset] = colourTables.convTable[psx];
}
inline void put_display(int x, int y, uint16_t pixel) { psxVram[vram_index(x, y) + kDisplayPlaneOffset] = pixel; }

// Display pixel of three 5-bit levels in the type in force.
inline uint16_t levels(uint32_t r, uint32_t g, uint32_t b) {
  return uint16_t((r << colourTables.redShift) | (g << colourTables.greenShift) | (b << colourTables.blueShift));
}
inline uint16_t mask_bit() { return uint16_t(1u << colourTables.maskShift); }

using PixelSet = std::set<std::pair<int, int>>;

// The display-plane pixels that differ from a snapshot taken before drawing.
class PlaneWatch {
 public:
  PlaneWatch() : before_(psxVram, psxVram + kVramPixels) {}
  PixelSet changed_display() const {
    PixelSet s;
    for (uint32_t i = kDisplayPlaneOffset; i < kVramPixels; ++i)
      if (psxVram[i] != before_[i]) s.insert({int(i % kVramWidth), int(i / kVramWidth) - kPlaneHeight});
    return s;
  }
  bool psx_plane_unchanged() const {
    for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i)
      if (psxVram[i] != before_[i]) return false;
    return true;
  }
  uint16_t before_display(int x, int y) const { return before_[vram_index(x, y) + kDisplayPlaneOffset]; }
  uint16_t before_psx(int x, int y) const { return before_[vram_index(x, y)]; }

 private:
  std::vector<uint16_t> before_;
};

// Every display-plane pixel of columns x0..x1, rows y0..y1 (inclusive).
inline PixelSet block(int x0, int y0, int x1, int y1) {
  PixelSet s;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) s.insert({x, y});
  return s;
}

// The video memory open for drawing in one display type, the drawing area 0..319 x 0..239,
// no offset, texture page 0 in 15-bit mode with its page word's bit 15 clear.
class PrimitiveTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { open_core_for_drawing(GetParam(), {.area = {{0, 0, 319, 239}}, .texPage = 0x100}); }
  void TearDown() override { close_core(); }
};
