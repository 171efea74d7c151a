// The GPU emulation core: the two-plane video memory with its colour tables and routine
// slots, and the drawing state with the outcodes of points against its bounds. Knows no
// platform; its one outside call is POS_Error.
#pragma once

#include <cstdint>

#include "GPUEmu/pixel_format.h"
#include "POS/bitmap.h"

// ---------------------------------------------------------------------------------------
// The video memory
// ---------------------------------------------------------------------------------------

// One array of 1024 x 1024 pixels. Rows 0-511 hold the console's own pixels (the PSX
// plane); rows 512-1023 hold the same pixels in the display's format (the display plane).
constexpr int32_t kVramWidth = 1024;
constexpr int32_t kVramHeight = 1024;
constexpr int32_t kPlaneHeight = 512;
constexpr uint32_t kVramPixels = uint32_t(kVramWidth) * kVramHeight;
// Pixels from a PSX-plane pixel to its display-plane twin (1 MiB).
constexpr uint32_t kDisplayPlaneOffset = uint32_t(kPlaneHeight) * kVramWidth;

extern uint16_t psxVram[kVramPixels];

// Element of pixel (x, y); x in 0..1023, y in 0..1023.
constexpr uint32_t vram_index(uint32_t x, uint32_t y) { return y * uint32_t(kVramWidth) + x; }

// Describes the whole array once the planes are initialised.
extern Bitmap vramBitmap;
// What every primitive draws through: none until the display is first opened, then
// vramBitmap. Primitives draw nothing while it is none or has no pixels.
extern const Bitmap* drawTarget;
// The array while vram_lock has it published, or none; read by nothing of the plugin (why
// it stays: at its definition in vram.cpp).
extern uint16_t* psxVramPixels;
// Set by GPUEMU_VramInit, cleared by GPUEMU_VramRelease.
extern bool vramPlanesReady;

// Publishes vramBitmap's pixels; 0, or -1 while vramBitmap is not set up.
int vram_lock();
void vram_unlock();

// ---------------------------------------------------------------------------------------
// Colour tables and routine slots
// ---------------------------------------------------------------------------------------

enum BlendMode : int { kBlendAverage = 0, kBlendAdd = 1, kBlendSubtract = 2, kBlendAddQuarter = 3 };
enum BlendChannel : int { kChannelRed = 0, kChannelGreen = 1, kChannelBlue = 2 };

// All colour arithmetic of the rasteriser is a lookup in these, on 5-bit levels, through
// the operations of colour_ops.h.
struct ColourTables {
  int redShift;
  int greenShift;
  int blueShift;
  int maskShift;
  uint8_t modLevel[32 * 32];  // [c * 32 + t] = min((c * t) >> 4, 31)
  uint16_t modRed[32 * 32];   // modLevel placed at the red channel
  uint16_t modGreen[32 * 32];
  uint16_t modBlue[32 * 32];
  uint32_t modGrey[32 * 32];  // modLevel in all three channels
  uint16_t blendTable[4][3][32 * 32];  // [BlendMode][channel][F * 32 + B], placed
  uint16_t convTable[65536];           // display pixel of every console pixel
};
extern ColourTables colourTables;

// 1 / i in single precision, entry 0 being 0.
constexpr int kRecipEntries = 4096;
extern float recipTable[kRecipEntries];

// Draws one band of polygon rows: display-plane address of pixel (0, y), row count.
using SpanFiller = void (*)(uint16_t* row, int32_t rows);
// Draws a textured sprite: position, texture coordinates, colour, size, CLUT word, semi flag.
using SpriteFiller = void (*)(int32_t x, int32_t y, int32_t u, int32_t v, uint8_t r, uint8_t g,
                              uint8_t b, int32_t w, int32_t h, uint16_t clut, uint8_t semi);

// The polygon span fillers, each of them for one texture path where it reads texels. The
// polygon table of poly.cpp says which one draws which polygon.
enum SpanFillerId : uint8_t {
  kSpanNone,  // draws nothing: its slot holds no routine
  kSpanFlat,
  kSpanFlatSemi,
  kSpanGouraud,
  kSpanGouraudSemi,
  kSpanRaw4,
  kSpanRaw8,
  kSpanRaw15,
  kSpanRawSemi4,
  kSpanRawSemi8,  // blends only the texels that carry the mask bit
  kSpanRawSemi15,
  kSpanMod4,
  kSpanMod8,
  kSpanMod15,
  kSpanModSemi4,
  kSpanModSemi8,
  kSpanModSemi15,
  kSpanGouraudTex4,
  kSpanGouraudTex8,
  kSpanGouraudTex15,
  kSpanFillerCount,
};

// The routines written for one display format; GPUEMU_SetDispType installs one set.
struct FillerSlots {
  int displayType;  // the format the set was made for
  SpanFiller span[kSpanFillerCount];
  SpriteFiller sprite_fill;
};
extern FillerSlots fillerSlots;

// The set of one display format.
template <class Px>
FillerSlots filler_set();

// 15 (RGB555) or 16 (RGB565): selects the routine set and rebuilds every colour table.
// Any other type is reported and changes nothing; returns 0 or -1.
int GPUEMU_SetDispType(int type);
// Builds recipTable and empties vramBitmap.
void GPUEMU_Init();
// Sets up vramBitmap and rebuilds the display plane from the PSX plane, unless the planes
// are already initialised. It cannot fail: the array is static.
void GPUEMU_VramInit();
void GPUEMU_VramRelease();
// Makes the next Gouraud-shaded 4-bit polygon re-read its CLUT: called by every upload, so a
// palette uploaded in place takes effect. A VRAM copy over a palette does not call it.
void GPUEMU_InvalidateClutCache();

// ---------------------------------------------------------------------------------------
// Drawing state
// ---------------------------------------------------------------------------------------

enum TexMode : int { kTex4Bit = 0, kTex8Bit = 1, kTex15Bit = 2, kTexNone = 3 };

struct Rect16 {
  int16_t x, y, w, h;
};

struct DrawState {
  uint16_t texPageWord;  // last texture-page word applied
  int texPageX;          // texture page origin in the PSX plane: 0..960
  int texPageY;          // 0 or 256
  int texMode;           // TexMode
  int blendMode;         // BlendMode
  const uint16_t* texPageOrigin;  // PSX-plane pixel (texPageX, texPageY)
  int areaLeft, areaTop;          // drawing area, inclusive bounds
  int areaRight, areaBottom;
  Rect16 areaRect;                // the same area as x, y, w, h
  int16_t offsetX, offsetY;       // added to every vertex and sprite position
};
extern DrawState drawState;

// Where a point lies against a rectangle's bounds, a bit for each bound it is beyond: the
// polygon set-up and the line clip classify their points so, each against its own bounds.
enum Outcode : int { kOutLeft = 1, kOutRight = 2, kOutTop = 4, kOutBottom = 8 };
constexpr int outcode_of(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int code = 0;
  if (x < left) code |= kOutLeft;
  else if (x > right) code |= kOutRight;
  if (y < top) code |= kOutTop;
  else if (y > bottom) code |= kOutBottom;
  return code;
}

// GP0 handlers of the environment commands; each receives the packet's first word.
void gp0_texpage(const uint32_t* packet);    // 0xE1
void gp0_texwindow(const uint32_t* packet);  // 0xE2
void gp0_area_start(const uint32_t* packet); // 0xE3
void gp0_area_end(const uint32_t* packet);   // 0xE4
void gp0_offset(const uint32_t* packet);     // 0xE5
void gp0_mask(const uint32_t* packet);       // 0xE6

// Applies a textured polygon's page attribute unless it equals the last page word.
void set_texture_page(uint16_t attribute);

// ---------------------------------------------------------------------------------------
// Texture reads
// ---------------------------------------------------------------------------------------

// Texel and CLUT reads address the array linearly (rows 1024 apart) from a page or CLUT
// origin. Coordinates the console can send (large u/v, page columns past 1023, CLUT rows
// with bit 15 set, the display plane's last rows) would reach past the array's end; such an
// element index wraps around the array instead. Every read inside the array is unchanged.
constexpr uint32_t kVramIndexMask = kVramPixels - 1;
constexpr uint32_t vram_wrap(uint32_t index) { return index & kVramIndexMask; }

// PSX-plane element of entry 0 of the CLUT a texture attribute names: column
// (attr & 63) * 16, row bits 6-14. Bit 15 would name a row past the planes; like the
// console, the CLUT position ignores it.
constexpr uint32_t clut_index(uint16_t attribute) {
  return vram_index((attribute & 63u) * 16u, (attribute >> 6) & 511u);
}

// ---------------------------------------------------------------------------------------
// Primitives that draw over what they read
// ---------------------------------------------------------------------------------------

// A primitive reads each texel and CLUT entry just before it draws the pixel that uses it,
// so where it draws over its own texels or CLUT, later pixels see what it drew. The packed
// loops read eight texels before they write eight pixels; a primitive takes them only where
// the elements it may write and those it may read lie apart, told by these blocks.

// A block of the array: rows top..bottom and columns left..right, inclusive, rows 0..1023.
struct VramBlock {
  int32_t top, bottom, left, right;
};

// The block that holds the elements origin + row * 1024 + column for rows firstRow..lastRow
// and columns firstColumn..lastColumn (counted from origin's column, and so possibly outside
// 0..1023), each wrapped into the array as the reads wrap. A run that crosses the end of a
// row takes whole rows; a block that crosses the array's end takes every row.
static_assert(kVramWidth == 1 << 10, "rows are told by a shift of 10");
constexpr VramBlock vram_block(uint32_t origin, int32_t firstRow, int32_t lastRow, int32_t firstColumn,
                               int32_t lastColumn) {
  const int64_t column = int64_t(origin & uint32_t(kVramWidth - 1));
  const int64_t first = int64_t(origin) + int64_t(firstRow) * kVramWidth + firstColumn;
  const int64_t last = int64_t(origin) + int64_t(lastRow) * kVramWidth + lastColumn;
  // Rows by an arithmetic shift, the floor: a run starting left of column 0 begins on the
  // row before.
  const int64_t top = (first >> 10) & (kVramHeight - 1);
  const int64_t bottom = top + ((last >> 10) - (first >> 10));
  if (bottom >= kVramHeight) return {0, kVramHeight - 1, 0, kVramWidth - 1};
  if (column + firstColumn < 0 || column + lastColumn >= kVramWidth) return {int32_t(top), int32_t(bottom), 0, kVramWidth - 1};
  return {int32_t(top), int32_t(bottom), int32_t(column + firstColumn), int32_t(column + lastColumn)};
}

// Whether p points into the array (a CLUT there, or one of the span state's copies).
inline bool in_vram(const uint16_t* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(psxVram);
  return at >= first && at < first + sizeof psxVram;
}

// A block of no elements, which meets none.
constexpr VramBlock kNoVramBlock{0, -1, 0, -1};

constexpr bool blocks_meet(const VramBlock& a, const VramBlock& b) {
  return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

#include "GPUEmu/primitives.h"
