// The flat rectangle and the textured sprites: packet decoding, clipping to the drawing
// area and the sprite_fill slot routines of both display formats.
#include "GPUEmu/sprite_fill.h"

void gp0_rect(const uint32_t* packet) {
  // Positions are 16-bit: the offset's sum wraps as a 16-bit value.
  const Rect16 rect = {int16_t(uint16_t(packet[1]) + uint16_t(drawState.offsetX)),
                       int16_t(uint16_t(packet[1] >> 16) + uint16_t(drawState.offsetY)), int16_t(packet[2]),
                       int16_t(packet[2] >> 16)};
  // Opaque whatever the blend state and the command's low bits.
  fill_rect(rect, packet[0], true);
}

void draw_sprite(const uint32_t* packet, int32_t width, int32_t height) {
  if (draw_origin() == nullptr) return;
  const uint32_t command = packet[0] >> 24;
  const bool raw = (command & 1) != 0;
  const uint8_t r = raw ? 0x80 : uint8_t(packet[0]);
  const uint8_t g = raw ? 0x80 : uint8_t(packet[0] >> 8);
  const uint8_t b = raw ? 0x80 : uint8_t(packet[0] >> 16);
  const int32_t x = int32_t(int16_t(packet[1])) + drawState.offsetX;
  const int32_t y = int32_t(int16_t(packet[1] >> 16)) + drawState.offsetY;
  const int32_t u = int32_t(packet[2] & 0xFF);
  const int32_t v = int32_t((packet[2] >> 8) & 0xFF);
  const uint16_t clut = uint16_t(packet[2] >> 16);
  fillerSlots.sprite_fill(x, y, u, v, r, g, b, width, height, clut, uint8_t((command >> 1) & 1));
}

void gp0_sprite(const uint32_t* packet) { draw_sprite(packet, int16_t(packet[3]), int16_t(packet[3] >> 16)); }
void gp0_sprite8(const uint32_t* packet) { draw_sprite(packet, 8, 8); }
void gp0_sprite16(const uint32_t* packet) { draw_sprite(packet, 16, 16); }

namespace {

// One axis of the clip: the sprite's start and length inside [areaStart, areaEnd), the
// texture coordinate advanced by what is cut off before the start. The two ranges overlap.
void clip_axis(int32_t areaStart, int32_t areaEnd, int32_t start, int32_t end, int16_t& outStart, int16_t& outLength,
               int32_t& t) {
  const int32_t last = end < areaEnd ? end : areaEnd;
  if (start < areaStart) {
    outStart = int16_t(areaStart);
    t += areaStart - start;
  } else {
    outStart = int16_t(start);
  }
  outLength = int16_t(last - outStart);
}

}  // namespace

bool clip_sprite(const Rect16& area, const Rect16& sprite, Rect16& out, int32_t& u, int32_t& v) {
  const int32_t areaRight = int32_t(area.x) + area.w, areaBottom = int32_t(area.y) + area.h;
  const int32_t spriteRight = int32_t(sprite.x) + sprite.w, spriteBottom = int32_t(sprite.y) + sprite.h;
  if (area.x >= spriteRight || area.y >= spriteBottom || sprite.x >= areaRight || sprite.y >= areaBottom)
    return false;
  clip_axis(area.x, areaRight, sprite.x, spriteRight, out.x, out.w, u);
  clip_axis(area.y, areaBottom, sprite.y, spriteBottom, out.y, out.h, v);
  return true;
}

template void sprite_fill<Rgb555>(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, int32_t, int32_t,
                                  uint16_t, uint8_t);
template void sprite_fill<Rgb565>(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, int32_t, int32_t,
                                  uint16_t, uint8_t);
