// The textured-sprite fillers, written once over a pixel-format traits type (Rgb555,
// Rgb565) and instantiated for both in sprite.cpp. A filler picks its texel source, its
// colour case (colour_cases.h, shared with the polygon spans) and the blend mode once per
// sprite; every combination is its own loop.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "GPUEmu/colour_cases.h"
#include "GPUEmu/primitives.h"

namespace sprite_detail {

// The clipped sprite's first display-plane pixel and its size.
struct Target {
  uint16_t* dst;
  int32_t rowLength;  // kVramWidth; kept in the record: stepped by a constant, the 32-bit sprite loops ran 15 % slower
  int32_t w, h;
  VramBlock covers() const { return vram_block(uint32_t(dst - psxVram), 0, h - 1, 0, w - 1); }
};

// Element of CLUT entry 0 in the display plane, whose entries are display-format colours.
constexpr uint32_t clut_origin(uint16_t clut) { return clut_index(clut) + kDisplayPlaneOffset; }

// --- Texel sources -----------------------------------------------------------------------
// Texture rows are 1024 pixels apart and u and v never wrap at 256, so a far texture
// coordinate walks on through the array; an element beyond its end wraps around it. A row
// is read through a pointer into the array; the one row that runs past the end is read in
// two pieces, the second from the array's start.

static_assert(std::endian::native == std::endian::little, "texture bytes are read in the console's order");

// Two neighbouring texels.
struct TexelPair {
  uint16_t left, right;
};

// One texture row from its column 0 on: pair p is texels 2p and 2p + 1; one(p) is texel 2p
// alone.
struct Clut4Row {
  const uint8_t* bytes;  // the byte of columns 0 and 1, lower nibble first
  const uint16_t* clut;
  TexelPair pair(uint32_t p) const {
    const uint8_t two = bytes[p];
    return {clut[two & 15], clut[two >> 4]};
  }
  uint16_t one(uint32_t p) const { return clut[bytes[p] & 15]; }
};

struct Clut8Row {
  const uint8_t* bytes;  // the byte of column 0
  const uint16_t* clut;
  TexelPair pair(uint32_t p) const { return {clut[bytes[2 * p]], clut[bytes[2 * p + 1]]}; }
  uint16_t one(uint32_t p) const { return clut[bytes[2 * p]]; }
};

struct DirectRow {
  const uint16_t* pixels;  // column 0
  TexelPair pair(uint32_t p) const { return {pixels[2 * p], pixels[2 * p + 1]}; }
  uint16_t one(uint32_t p) const { return pixels[2 * p]; }
};

// Where the current texture row begins: the element that holds its column 0, and how many
// texels of that element lie before column 0.
struct RowStart {
  uint32_t element;  // not yet wrapped
  uint32_t skipped;
};

// 4-bit indices, four to a PSX-plane pixel. Rows start on an even index, so column 0 is
// the first or the third texel of its element.
// Each source also tells the elements of the display plane it reads for a sprite: its CLUT
// entries, or its 15-bit texels.
struct Clut4Texels {
  static constexpr uint32_t kPerElement = 4;
  RowStart start;
  const uint16_t* clut;  // 16 entries end at the array's last element at the furthest
  VramBlock reads(const Target&) const { return vram_block(uint32_t(clut - psxVram), 0, 0, 0, 15); }
  Clut4Row row(const uint16_t* at, uint32_t skipped) const {
    return {reinterpret_cast<const uint8_t*>(at) + skipped / 2, clut};
  }
};

// 8-bit indices, two to a PSX-plane pixel; rows start on an element.
struct Clut8Texels {
  static constexpr uint32_t kPerElement = 2;
  RowStart start;
  const uint16_t* clut;  // in the array, or a gathered copy
  VramBlock reads(const Target&) const {
    if (!in_vram(clut)) return kNoVramBlock;
    return vram_block(uint32_t(clut - psxVram), 0, 0, 0, 255);
  }
  Clut8Row row(const uint16_t* at, uint32_t) const { return {reinterpret_cast<const uint8_t*>(at), clut}; }
};

// 15-bit texels: display-plane pixels, used as they are.
struct DirectTexels {
  static constexpr uint32_t kPerElement = 1;
  RowStart start;
  VramBlock reads(const Target& t) const { return vram_block(start.element, 0, t.h - 1, 0, t.w - 1); }
  DirectRow row(const uint16_t* at, uint32_t) const { return {at}; }
};

// --- Colour cases: those of colour_cases.h. -------------------------------------------

// --- Loops ------------------------------------------------------------------------------

// Runs piece(dst, n, row) over every row of the sprite, from the top: a row's texels up to
// the array's end, then, for a row that runs past it, the rest from the array's start.
template <class Texels, class Piece>
void for_each_row(const Target& t, const Texels& texels, const Piece& piece) {
  uint16_t* dst = t.dst;
  uint32_t element = texels.start.element;
  for (int32_t k = 0; k < t.h; ++k, dst += t.rowLength, element += kVramWidth) {
    const uint32_t at = vram_wrap(element);
    const uint32_t room = (kVramPixels - at) * Texels::kPerElement - texels.start.skipped;
    const int32_t first = room < uint32_t(t.w) ? int32_t(room) : t.w;
    piece(dst, first, texels.row(psxVram + at, texels.start.skipped));
    if (first < t.w) piece(dst + first, t.w - first, texels.row(psxVram, 0));
  }
}

// One pixel: a texel of 0 leaves it alone.
template <class Colour>
inline void put(uint16_t* p, uint16_t c, const Colour& colour) {
  if (c != 0) *p = colour(c, *p);
}

// Whether a colour case draws eight pixels at a time; all but the raw one do. Raw texels
// have no colour work to share between eight pixels: drawn in groups, 4-bit sprites ran at
// a third of their speed on the 32-bit build.
template <class Colour>
constexpr bool grouped() {
  return !std::is_same_v<Colour, RawColour>;
}

// Pixels from the left, texels fetched in pairs: eight pixels at a time drawn together,
// then the pairs left over and the odd last one alone. A sprite that may draw over its own
// texels or CLUT is drawn pair by pair throughout, each pair's texels read just before the
// pair is written.
template <class Colour>
struct FillPiece {
  Colour colour;
  bool inGroups;
  template <class Row>
  void operator()(uint16_t* dst, int32_t n, const Row row) const {
    constexpr uint32_t kGroupPairs = simd::kPixels / 2;
    uint32_t groups = 0;
    if constexpr (kPackedPixels && grouped<Colour>()) {
      groups = inGroups ? uint32_t(n) / simd::kPixels : 0;
      for (uint32_t k = 0; k < groups; ++k) {
        alignas(16) uint16_t texels[simd::kPixels];
        for (uint32_t q = 0; q < kGroupPairs; ++q) {
          const TexelPair two = row.pair(k * kGroupPairs + q);
          texels[2 * q] = two.left;
          texels[2 * q + 1] = two.right;
        }
        uint16_t* at = dst + k * simd::kPixels;
        const simd::Pixels c = simd::load(texels), d = simd::load(at);
        simd::store(at, simd::drawn_over(c, colour(c, d), d));
      }
    }
    const uint32_t pairs = uint32_t(n) / 2;
    for (uint32_t p = groups * kGroupPairs; p < pairs; ++p) {
      const TexelPair two = row.pair(p);
      put(dst + 2 * p, two.left, colour);
      put(dst + 2 * p + 1, two.right, colour);
    }
    if (n & 1) put(dst + 2 * pairs, row.one(pairs), colour);
  }
};

template <class Texels, class Colour>
void fill_rows(const Target& t, const Texels& texels, const Colour& colour) {
  bool inGroups = false;
  if constexpr (kPackedPixels && grouped<Colour>()) inGroups = !blocks_meet(t.covers(), texels.reads(t));
  for_each_row(t, texels, FillPiece<Colour>{colour, inGroups});
}

// 15-bit texels copied with no transparency test. The texels come from the display plane
// the sprite is drawn into, so a row may overlap its own texture row; such a row is copied
// two at a time from the left, each pair read before it is written (to the right of its
// texels, the texels it has already written are read again), the odd last one alone. Every
// other row is a plain copy.
struct CopyPiece {
  void operator()(uint16_t* dst, int32_t n, const DirectRow row) const {
    if (dst + n <= row.pixels || dst >= row.pixels + n) return copy_pixels(dst, row.pixels, n);
    const uint32_t pairs = uint32_t(n) / 2;
    for (uint32_t p = 0; p < pairs; ++p) {
      uint32_t two;
      std::memcpy(&two, row.pixels + 2 * p, sizeof two);
      std::memcpy(dst + 2 * p, &two, sizeof two);
    }
    if (n & 1) dst[2 * pairs] = row.one(pairs);
  }
};

// Picks the colour case once per sprite. MaskSelectsBlend: a semi-transparent unmodulated
// sprite blends only the texels that carry the mask bit.
template <class Px, bool MaskSelectsBlend, class Texels>
void fill_colour_case(const Target& t, const Texels& texels, uint8_t r, uint8_t g, uint8_t b, uint8_t semi) {
  const bool raw = r == 0x80 && g == 0x80 && b == 0x80;
  if (semi == 0) {
    if (raw) fill_rows(t, texels, RawColour{});
    else fill_rows(t, texels, ModulatedColour<Px>(mod_rows(r >> 3, g >> 3, b >> 3)));
  } else {
    with_blend_mode(drawState.blendMode, [&](auto mode) {
      constexpr int kMode = decltype(mode)::value;
      if (!raw) fill_rows(t, texels, ModulatedBlendedColour<Px, kMode>(mod_rows(r >> 3, g >> 3, b >> 3)));
      else fill_rows(t, texels, RawSemiColour<Px, kMode, MaskSelectsBlend>{});
    });
  }
}

inline Target target_of(const Rect16& rect) {
  return {draw_origin() + rect.y * kVramWidth + rect.x, kVramWidth, rect.w, rect.h};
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
  const Clut4Texels texels{{page_row(v) + (uint32_t(u) >> 2), uint32_t(u) & 2}, psxVram + clut_origin(clut)};
  fill_colour_case<Px, false>(target_of(rect), texels, r, g, b, semi);
}

template <class Px>
void sprite_fill_8bit(const Rect16& rect, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, uint16_t clut,
                      uint8_t semi) {
  using namespace sprite_detail;
  // A CLUT at the last row's far columns runs past the array's end: its entries are then
  // gathered, wrapping around like every texture read.
  const uint32_t entry0 = clut_origin(clut);
  uint16_t wrapped[256];
  const uint16_t* entries = psxVram + entry0;
  if (entry0 + 256 > kVramPixels) {
    for (uint32_t i = 0; i < 256; ++i) wrapped[i] = psxVram[vram_wrap(entry0 + i)];
    entries = wrapped;
  }
  const Clut8Texels texels{{page_row(v) + (uint32_t(u) >> 1), 0}, entries};
  fill_colour_case<Px, true>(target_of(rect), texels, r, g, b, semi);
}

template <class Px>
void sprite_fill_15bit(const Rect16& rect, int32_t u, int32_t v, uint8_t r, uint8_t g, uint8_t b, uint16_t,
                       uint8_t semi) {
  using namespace sprite_detail;
  const DirectTexels texels{{page_row(v + kPlaneHeight) + uint32_t(u), 0}};
  const bool raw = r == 0x80 && g == 0x80 && b == 0x80;
  // Bit 15 of the page word switches the transparency test off for opaque raw copies.
  if (raw && semi == 0 && (drawState.texPageWord & 0x8000)) for_each_row(target_of(rect), texels, CopyPiece{});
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
