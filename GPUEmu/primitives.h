// The axis-aligned and one-pixel-wide primitives: fills and copies of video memory, flat
// rectangles, textured sprites and lines. All of them draw into the display plane.
#pragma once

#include <cstdint>

#include "GPUEmu/fixed_point.h"
#include "GPUEmu/gpuemu.h"

// ---------------------------------------------------------------------------------------
// Where primitives draw
// ---------------------------------------------------------------------------------------

// Display-plane pixel (0, 0) of the draw target, or none while there is nothing to draw
// into (the display was never opened). The target is the array itself, so its rows are
// kVramWidth pixels apart for every primitive, as for the texel reads.
inline uint16_t* draw_origin() {
  if (drawTarget == nullptr || drawTarget->pixels == nullptr) return nullptr;
  return reinterpret_cast<uint16_t*>(drawTarget->pixels) + kDisplayPlaneOffset;
}

// ---------------------------------------------------------------------------------------
// Fill and VRAM-to-VRAM copy
// ---------------------------------------------------------------------------------------

void gp0_fill(const uint32_t* packet);  // 0x02
void gp0_copy(const uint32_t* packet);  // 0x80

// Fills a rectangle of the display plane, opaque, with the colour of word 0 of a packet.
// With clip on the rectangle is cut to the drawing area; with clip off it is drawn only if
// it lies wholly inside the plane.
void fill_rect(Rect16 rect, uint32_t colourWord, bool clip);

// ---------------------------------------------------------------------------------------
// Flat rectangles and textured sprites
// ---------------------------------------------------------------------------------------

void gp0_rect(const uint32_t* packet);      // 0x60
void gp0_sprite(const uint32_t* packet);    // 0x64-0x67, size from the packet
void gp0_sprite8(const uint32_t* packet);   // 0x74-0x77
void gp0_sprite16(const uint32_t* packet);  // 0x7C-0x7F

// Decodes a sprite packet and hands it to the sprite_fill slot.
void draw_sprite(const uint32_t* packet, int32_t width, int32_t height);

// Cuts a sprite to the area (both half-open); the texture coordinates advance by the pixels
// cut off on the left and at the top. False when nothing is left.
bool clip_sprite(const Rect16& area, const Rect16& sprite, Rect16& out, int32_t& u, int32_t& v);

// The sprite_fill slot routine of one display format: clips, then runs the filler of the
// current texture mode. Defined in sprite.cpp for Rgb555 and Rgb565.
template <class Px>
void sprite_fill(int32_t x, int32_t y, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, int32_t w,
                 int32_t h, uint16_t clut, uint8_t semi);

// ---------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------

void gp0_line(const uint32_t* packet);  // 0x40-0x43

// Clips against the drawing area's inclusive bounds and steps the rest into the display plane.
void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
// Cohen-Sutherland clip of both end points; false when nothing of the line is visible.
bool clip_line(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);
// Moves one end point onto the bound (or the two bounds) its code says it crosses.
void clip_line_end(int32_t& px, int32_t& py, int32_t dx, int32_t dy, int code);
// Where a point lies against the drawing area's inclusive bounds: Outcode bits.
int outcode(int32_t x, int32_t y);

// Passes of the clip loop after which a line still outside is given up. The clip truncates,
// so an end point can alternate for ever between two places just outside a corner; every
// other line settles within three passes.
constexpr int kMaxClipPasses = 8;
