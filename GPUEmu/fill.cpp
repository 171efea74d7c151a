// Rectangles of one colour (the fill command and the flat rectangle share the worker) and
// the copy of a rectangle within the video memory.
#include <cstring>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/colour_simd.h"
#include "GPUEmu/primitives.h"

namespace {

constexpr int32_t min3(int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

}  // namespace

void fill_rect(Rect16 rect, uint32_t colourWord, bool clip) {
  uint16_t* origin = draw_origin();
  if (origin == nullptr) return;

  int32_t x0 = rect.x, y0 = rect.y;
  int32_t x1 = int32_t(rect.x) + rect.w - 1;  // inclusive
  int32_t y1 = int32_t(rect.y) + rect.h - 1;
  if (clip) {
    const Rect16& a = drawState.areaRect;
    const int32_t right = int32_t(a.x) + a.w - 1;
    const int32_t bottom = int32_t(a.y) + a.h - 1;
    if (x0 > right || y0 > bottom || x1 < a.x || y1 < a.y) return;
    if (x0 < a.x) x0 = a.x;
    if (y0 < a.y) y0 = a.y;
    if (x1 > right) x1 = right;
    if (y1 > bottom) y1 = bottom;
  } else if (x0 < 0 || y0 < 0 || x1 >= kVramWidth || y1 >= kPlaneHeight) {
    return;
  }
  const int32_t w = x1 - x0 + 1;
  if (w <= 0 || y1 < y0) return;

  const uint16_t c = display_colour(colourWord);
  uint16_t* row = origin + y0 * kVramWidth + x0;
  for (int32_t y = y0; y <= y1; ++y, row += kVramWidth) fill_pixels(row, w, c);
}

void gp0_fill(const uint32_t* packet) {
  // Placed exactly as sent: no drawing offset, no drawing area.
  const Rect16 rect = {int16_t(packet[1]), int16_t(packet[1] >> 16), int16_t(packet[2]), int16_t(packet[2] >> 16)};
  fill_rect(rect, packet[0], false);
}

// The copy reaches the array directly rather than through the published pointer: the array
// is static and never moves, and like an upload, a copy made while the display is released
// must be in the PSX plane when the display plane is rebuilt from it.
void gp0_copy(const uint32_t* packet) {
  const int32_t sx = packet[1] & 0x3FF, sy = (packet[1] >> 16) & 0x1FF;
  const int32_t dx = packet[2] & 0x3FF, dy = (packet[2] >> 16) & 0x1FF;
  // Cut at the plane's right and bottom edges; nothing wraps.
  const int32_t w = min3(int32_t(packet[3] & 0xFFFF), kVramWidth - sx, kVramWidth - dx);
  const int32_t h = min3(int32_t(packet[3] >> 16), kPlaneHeight - sy, kPlaneHeight - dy);

  // Downward, one row at a time, each row a block move. A copy onto the rows just below its
  // source therefore repeats its first row. Distinct rows never share a pixel, so only a
  // copy within the same rows that overlaps its source needs the move that is correct for
  // overlap; every other row is a plain copy.
  const bool overlapping = sy == dy && dx < sx + w && sx < dx + w;
  for (int32_t k = 0; k < h; ++k) {
    uint16_t* src = psxVram + vram_index(uint32_t(sx), uint32_t(sy + k));
    uint16_t* dst = psxVram + vram_index(uint32_t(dx), uint32_t(dy + k));
    if (overlapping) {
      const size_t bytes = size_t(w) * sizeof(uint16_t);
      std::memmove(dst, src, bytes);
      std::memmove(dst + kDisplayPlaneOffset, src + kDisplayPlaneOffset, bytes);
    } else {
      copy_pixels(dst, src, w);
      copy_pixels(dst + kDisplayPlaneOffset, src + kDisplayPlaneOffset, w);
    }
  }
}
