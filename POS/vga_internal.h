// State and routines shared by the display module's files (set-up, blit engine, conversion
// buffer) and by the bitmap module, which creates its surfaces on the display object.
#pragma once

#include <cstdint>

#include "POS/vga.h"

constexpr const char* kVgaModule = "POS/Vga";

// The report sites of the module, the numbers its captions show ("POS/Vga : 312").
enum VgaSite : int32_t {
  kVgaSiteRestoreFirst = 63,       // restoring the first surface of a failed operation
  kVgaSiteRestoreSecond = 75,      // restoring the second
  kVgaSiteCheckFirst = 90,         // reading the first surface's description after a failure
  kVgaSiteCheckSecond = 94,        // reading the second's
  kVgaSiteCreateDisplay = 312,     // creating the display object
  kVgaSiteFullScreenLevel = 351,   // taking exclusive full-screen use
  kVgaSiteWindowLevel = 372,       // taking normal, windowed use
  kVgaSitePrimary = 385,           // creating the primary surface
  kVgaSiteClipper = 393,           // creating the clipper
  kVgaSiteClipperWindow = 398,     // tying the clipper to the window
  kVgaSiteDescription = 458,       // reading the primary surface's description
  kVgaSiteConversionBuffer = 498,  // creating the conversion buffer
};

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
