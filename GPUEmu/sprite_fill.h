// The textured-sprite fillers, written once over a pixel-format traits type (Rgb555,
// Rgb565) and instantiated for both in sprite.cpp. A filler picks its texel source and its
// colour case once per sprite; every combination is its own loop.
#pragma once

#include <cstring>

#include "GPUEmu/primitives.h"

namespace sprite_detail {

// The clipped sprite's first display-plane pixel and its size.
struct Target {
  uint16_t* dst;
  int32_t rowLength;
  int32_t w, h;
};

// Element of CLUT entry 0 in the display plane, whose entries are display-format colours.
constexpr uint32_t clut_origin(uint16_t clut) { return clut_index(clut) + kDisplayPlaneOffset; }

// --- Texel sources: the display-format texel of column j of the current texture row. ------
// Texture rows are 1024 pixels apart and u and v never wrap at 256, so a far texture
// coordinate walks on through the array; an element beyond its end wraps around it.

// 4-bit indices, four to a PSX-plane pixel, lowest nibble first.
struct Clut4Texels {
  uint32_t row;    // element of the page's first column in the current texture row
  uint32_t first;  // index number of column 0, always even
  uint32_t clut;   // element of CLUT entry 0
  uint16_t operator()(int32_t j) const {
    const uint32_t n = first + uint32_t(j);
    const uint32_t word = psxVram[vram_wrap(row + (n >> 2))];
    // The 16 entries end at the array's last element at the furthest: no wrap needed.
    return psxVram[clut + ((word >> ((n & 3) << 2)) & 15)];
  }
  void next_row() { row += kVramWidth; }
};

// 8-bit indices, two to a PSX-plane pixel, low byte first.
struct Clut8Texels {
  uint32_t row;
  uint32_t first;
  uint32_t clut;
  uint16_t operator()(int32_t j) const {
    const uint32_t n = first + uint32_t(j);
    const uint32_t word = psxVram[vram_wrap(row + (n >> 1))];
    // 256 entries from the last row's far columns run past the array's end.
    return psxVram[vram_wrap(clut + ((word >> ((n & 1) << 3)) & 255))];
  }
  void next_row() { row += kVramWidth; }
};

// 15-bit texels: display-plane pixels, used as they are.
struct DirectTexels {
  uint32_t row;  // element of column 0 in the current texture row
  uint16_t operator()(int32_t j) const { return psxVram[vram_wrap(row + uint32_t(j))]; }
  void next_row() { row += kVramWidth; }
};

// --- Colour cases: the pixel written for a non-transparent texel c over pixel d. ----------

struct RawColour {
  uint16_t operator()(uint16_t c, uint16_t) const { return c; }
};

template <class Px>
struct ModulatedColour {
  const uint16_t *red, *green, *blue;  // modulation rows of the sprite's levels
  ModulatedColour(uint8_t r, uint8_t g, uint8_t b)
      : red(colourTables.modRed + (r >> 3) * 32),
        green(colourTables.modGreen + (g >> 3) * 32),
        blue(colourTables.modBlue + (b >> 3) * 32) {}
  uint16_t operator()(uint16_t c, uint16_t) const { return red[Px::red(c)] | green[Px::green(c)] | blue[Px::blue(c)]; }
};

// The blend of foreground levels with the levels of d, in the current blend mode.
template <class Px>
struct Blend {
  const uint16_t *red, *green, *blue;
  Blend()
      : red(colourTables.blendTable[drawState.blendMode & 3][kChannelRed]),
        green(colourTables.blendTable[drawState.blendMode & 3][kChannelGreen]),
        blue(colourTables.blendTable[drawState.blendMode & 3][kChannelBlue]) {}
  uint16_t levels(uint32_t fr, uint32_t fg, uint32_t fb, uint16_t d) const {
    return red[(fr << 5) | Px::red(d)] | green[(fg << 5) | Px::green(d)] | blue[(fb << 5) | Px::blue(d)];
  }
};

template <class Px>
struct BlendedColour {
  Blend<Px> blend;
  uint16_t operator()(uint16_t c, uint16_t d) const { return blend.levels(Px::red(c), Px::green(c), Px::blue(c), d); }
};

// Only texels with the mask bit are blended; the others are written as they are.
template <class Px>
struct MaskBlendedColour {
  BlendedColour<Px> blended;
  uint16_t operator()(uint16_t c, uint16_t d) const { return (c & Px::maskBit) ? blended(c, d) : c; }
};

template <class Px>
struct ModulatedBlendedColour {
  Blend<Px> blend;
  const uint8_t *red, *green, *blue;  // modulated levels of the sprite's colour
  ModulatedBlendedColour(uint8_t r, uint8_t g, uint8_t b)
      : red(colourTables.modLevel + (r >> 3) * 32),
        green(colourTables.modLevel + (g >> 3) * 32),
        blue(colourTables.modLevel + (b >> 3) * 32) {}
  uint16_t operator()(uint16_t c, uint16_t d) const {
    return blend.levels(red[Px::red(c)], green[Px::green(c)], blue[Px::blue(c)], d);
  }
};

// --- Loops ------------------------------------------------------------------------------

// Rows from the top, pixels from the left; a texel of 0 leaves its pixel alone.
template <class Texels, class Colour>
void fill_rows(const Target& t, Texels texels, const Colour& colour) {
  uint16_t* dst = t.dst;
  for (int32_t k = 0; k < t.h; ++k, dst += t.rowLength, texels.next_row())
    for (int32_t j = 0; j < t.w; ++j) {
      const uint16_t c = texels(j);
      if (c != 0) dst[j] = colour(c, dst[j]);
    }
}

// n pixels, two to a 32-bit move and the odd last one alone.
inline void copy_pairs(uint16_t* dst, const uint16_t* src, int32_t n) {
  int32_t i = 0;
  for (; i + 1 < n; i += 2) {
    uint32_t pair;
    std::memcpy(&pair, src + i, sizeof pair);
    std::memcpy(dst + i, &pair, sizeof pair);
  }
  if (i < n) dst[i] = src[i];
}

// 15-bit texels copied with no transparency test. A row that runs past the array's end
// continues from its start, so it is moved as two pieces.
inline void copy_rows(const Target& t, DirectTexels texels) {
  uint16_t* dst = t.dst;
  for (int32_t k = 0; k < t.h; ++k, dst += t.rowLength, texels.next_row()) {
    const uint32_t s = vram_wrap(texels.row);
    const int32_t before = kVramPixels - s < uint32_t(t.w) ? int32_t(kVramPixels - s) : t.w;
    copy_pairs(dst, psxVram + s, before);
    copy_pairs(dst + before, psxVram, t.w - before);
  }
}

// Picks the colour case once per sprite. MaskSelectsBlend: a semi-transparent unmodulated
// sprite blends only the texels that carry the mask bit.
template <class Px, bool MaskSelectsBlend, class Texels>
void fill_colour_case(const Target& t, const Texels& texels, uint8_t r, uint8_t g, uint8_t b, uint8_t semi) {
  const bool raw = r == 0x80 && g == 0x80 && b == 0x80;
  if (semi == 0) {
    if (raw) fill_rows(t, texels, RawColour{});
    else fill_rows(t, texels, ModulatedColour<Px>(r, g, b));
  } else if (raw) {
    if constexpr (MaskSelectsBlend) fill_rows(t, texels, MaskBlendedColour<Px>{});
    else fill_rows(t, texels, BlendedColour<Px>{});
  } else {
    fill_rows(t, texels, ModulatedBlendedColour<Px>(r, g, b));
  }
}

inline Target target_of(const Rect16& rect) {
  const int32_t rowLength = draw_row_length();
  return {draw_origin() + rect.y * rowLength + rect.x, rowLength, rect.w, rect.h};
}

// Element of the page's first column in texture row v.
inline uint32_t page_row(int32_t v) { return vram_index(uint32_t(drawState.texPageX), uint32_t(drawState.texPageY + v)); }

}  // namespace sprite_detail

// The fillers of one display format. rect is the clipped sprite, (u, v) the texel of its
// top-left pixel. In the two CLUT modes every row starts on an even index.
template <class Px>
void sprite_fill_4bit(const Rect16& rect, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, uint16_t clut,
                      uint8_t semi) {
  using namespace sprite_detail;
  const Clut4Texels texels{page_row(v), uint32_t(u) & ~1u, clut_origin(clut)};
  fill_colour_case<Px, false>(target_of(rect), texels, r, g, b, semi);
}

template <class Px>
void sprite_fill_8bit(const Rect16& rect, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, uint16_t clut,
                      uint8_t semi) {
  using namespace sprite_detail;
  const Clut8Texels texels{page_row(v), uint32_t(u) & ~1u, clut_origin(clut)};
  fill_colour_case<Px, true>(target_of(rect), texels, r, g, b, semi);
}

template <class Px>
void sprite_fill_15bit(const Rect16& rect, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, uint16_t,
                       uint8_t semi) {
  using namespace sprite_detail;
  const DirectTexels texels{page_row(v + kPlaneHeight) + uint32_t(u)};
  const bool raw = r == 0x80 && g == 0x80 && b == 0x80;
  // Bit 15 of the page word switches the transparency test off for opaque raw copies.
  if (raw && semi == 0 && (drawState.texPageWord & 0x8000)) copy_rows(target_of(rect), texels);
  else fill_colour_case<Px, false>(target_of(rect), texels, r, g, b, semi);
}

template <class Px>
void sprite_fill(int32_t x, int32_t y, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, int32_t w,
                 int32_t h, uint16_t clut, uint8_t semi) {
  if (draw_origin() == nullptr) return;
  const Rect16 sprite = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
  Rect16 rect;
  if (!clip_sprite(drawState.areaRect, sprite, rect, u, v) || rect.w <= 0 || rect.h <= 0) return;
  switch (drawState.texMode) {
    case kTex4Bit: sprite_fill_4bit<Px>(rect, u, v, r, g, b, clut, semi); break;
    case kTex8Bit: sprite_fill_8bit<Px>(rect, u, v, r, g, b, clut, semi); break;
    case kTex15Bit: sprite_fill_15bit<Px>(rect, u, v, r, g, b, clut, semi); break;
    default: break;  // no texture: nothing is drawn
  }
}
