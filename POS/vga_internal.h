// State and routines shared by the display module's files (set-up, blit engine, conversion
// buffer) and by the bitmap module, which creates its surfaces on the display object.
#pragma once

#include <cstdint>

#include "POS/vga.h"

constexpr const char* kVgaModule = "POS/Vga";

// The open display: object, primary surface, clipper (windowed only), display window.
extern PlatDirectDraw* vgaDisplay;
extern Surface* vgaPrimary;
extern PlatClipper* vgaClipper;
extern PlatWindow vgaWindow;

// Scalers: copy w x h source pixels from `rect` of `source` (left and right rounded down to
// multiples of 4) to `target` at (x, y), at factor 1 horizontally and `rowStep`
// vertically, or 2 x 2, or 2 x 1.
void vga_blit_1x(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, int32_t rowStep,
                 uint8_t mode);
void vga_blit_2x2(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, uint8_t mode);
void vga_blit_2x1(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, uint8_t mode);

// Copies target rows y, y+2, ... (h of them, `width` pixels from x) onto the row below each
// with the display's in-surface row copy.
void vga_duplicate_rows(Bitmap* target, int32_t x, int32_t y, int32_t width, int32_t h);
// Stretching copy with one retry after vga_restore_surfaces. 0 or -1.
int vga_blt(Surface* source, const PlatRect* sourceRect, Surface* target, const PlatRect* targetRect);
// After a failed operation: restores lost surfaces (-1 when a restore fails), otherwise
// checks that both surfaces still answer (0).
int vga_restore_surfaces(PlatResult result, Surface* a, Surface* b);
