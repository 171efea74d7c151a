// One-colour lines: Cohen-Sutherland clipping against the drawing area's inclusive bounds in
// integer arithmetic, then a 16.16 fixed-point stepper into the display plane.
#include <utility>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/primitives.h"

int outcode(int32_t x, int32_t y) {
  const DrawState& s = drawState;
  return outcode_of(x, y, s.areaLeft, s.areaTop, s.areaRight, s.areaBottom);
}

// Far end points make the products exceed 32 bits; they wrap, as all of this arithmetic does
// in 32 bits. A point moved to a wrong place by a wrapped product is only ever drawn once
// its code says it lies in the area.
void clip_line_end(int32_t& px, int32_t& py, int32_t dx, int32_t dy, int code) {
  const DrawState& s = drawState;
  if (code & (kOutLeft | kOutRight)) {
    const int32_t bound = (code & kOutLeft) ? s.areaLeft : s.areaRight;
    py = add_wrap(py, div_trunc(mul_wrap(sub_wrap(bound, px), dy), dx));
    px = bound;
    code = outcode(px, py);
  }
  if (code & (kOutTop | kOutBottom)) {
    const int32_t bound = (code & kOutTop) ? s.areaTop : s.areaBottom;
    px = add_wrap(px, div_trunc(mul_wrap(sub_wrap(bound, py), dx), dy));
    py = bound;
  }
}

// A line still outside after kMaxClipPasses has an end point caught alternating on both
// sides of a corner: the line passes that corner within a pixel, and nothing is drawn.
bool clip_line(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  const DrawState& s = drawState;
  if (s.areaRight < s.areaLeft || s.areaBottom < s.areaTop) return false;
  const int32_t dx = x1 - x0, dy = y1 - y0;
  int c0 = outcode(x0, y0), c1 = outcode(x1, y1);
  for (int pass = 0; (c0 & c1) == 0; ++pass) {
    if (c0 == 0 && c1 == 0) return true;
    if (pass == kMaxClipPasses) return false;
    if (c0 != 0) clip_line_end(x0, y0, dx, dy, c0);
    if (c1 != 0) clip_line_end(x1, y1, dx, dy, c1);
    c0 = outcode(x0, y0);
    c1 = outcode(x1, y1);
  }
  return false;
}

namespace {

constexpr int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// The stepped 16.16 coordinate of an end point: one half less one unit is added, so exact
// halves round down and the start point is hit exactly.
constexpr int32_t stepper_start(int32_t v) { return fx_from_int(v) + 0x7FFF; }

// Steep: one pixel per row, the end point with the larger y left out. Rows are 2 KiB apart, so
// each pixel has a cache line of its own, seldom one the first-level cache holds. Each line is
// prefetched just before the pixel's store: lines of 64 pixels ran 5 % faster with it natively
// and 13 % on the 32-bit build (side by side with the stores alone), the fetches presumably
// starting as soon as their addresses are known instead of as each store retires.
void step_rows(uint16_t* origin, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t c) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t slope = div_trunc(fx_from_int(x1 - x0), y1 - y0);
  int32_t x = stepper_start(x0);
  uint16_t* row = origin + y0 * kVramWidth;
  for (int32_t y = y0; y < y1; ++y, row += kVramWidth, x += slope) {
    uint16_t* pixel = row + fx_floor(x);
    __builtin_prefetch(pixel);
    *pixel = c;
  }
}

// Shallow: one pixel per column, both end points drawn. Each pixel's row is the floor of y,
// found afresh (rows are a power of two long) rather than followed by a test of whether y
// crossed into the next: with a fractional slope that test is hard to predict.
void step_columns(uint16_t* origin, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t c) {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t slope = x1 == x0 ? 0 : div_trunc(fx_from_int(y1 - y0), x1 - x0);
  int32_t y = stepper_start(y0);
  for (int32_t x = x0; x <= x1; ++x, y += slope) origin[fx_floor(y) * kVramWidth + x] = c;
}

}  // namespace

// Kept out of the command's handler: inlined into it, lines of 64 pixels ran 3-4 % slower on
// the 32-bit build (both versions side by side in one process).
[[gnu::noinline]] void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b) {
  uint16_t* origin = draw_origin();
  if (origin == nullptr) return;
  if (!clip_line(x0, y0, x1, y1)) return;
  const uint16_t c = display_colour(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16));

  // Both end points now lie in the area, so the differences are small.
  const int32_t dx = x1 - x0, dy = y1 - y0;
  if (magnitude(dy) > magnitude(dx)) step_rows(origin, x0, y0, x1, y1, c);
  else step_columns(origin, x0, y0, x1, y1, c);
}

void gp0_line(const uint32_t* packet) {
  // Every line is opaque: command bits 0 and 1 and the blend mode play no part.
  const int32_t ox = drawState.offsetX, oy = drawState.offsetY;
  draw_line(int32_t(int16_t(packet[1])) + ox, int32_t(int16_t(packet[1] >> 16)) + oy,
            int32_t(int16_t(packet[2])) + ox, int32_t(int16_t(packet[2] >> 16)) + oy, uint8_t(packet[0]),
            uint8_t(packet[0] >> 8), uint8_t(packet[0] >> 16));
}
