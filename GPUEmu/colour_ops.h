// The colour operations of every primitive, written once over the pixel-format traits: the
// display colour of levels and colour words, the blend of a foreground over a background
// pixel in a blend mode, and the modulation of a texel by a primitive's levels or by
// per-pixel Gouraud levels. Every result is a lookup in colourTables (built in vram.cpp),
// which define them. A primitive takes the table rows it needs once (BlendRows, ModRows, the
// modGrey table) and hands them to the per-pixel operations, which hold no mode branch,
// multiplication or division. Each operation has one scalar entry point here, the reference
// for any packed form of it. The per-pixel operations are always inlined: in a file of many
// pixel loops the compiler would otherwise call some of them once per pixel.
#pragma once

#include <cstdint>

#include "GPUEmu/gpuemu.h"

// ---------------------------------------------------------------------------------------
// Display colours of the format in force, for the code not written per format
// ---------------------------------------------------------------------------------------

// The display pixel of three 5-bit levels, placed by the tables' shifts; no mask bit.
inline uint16_t display_levels(uint32_t r, uint32_t g, uint32_t b) {
  const ColourTables& t = colourTables;
  return uint16_t((r << t.redShift) | (g << t.greenShift) | (b << t.blueShift));
}

// The display colour of a colour word's red (bits 0-7), green (8-15) and blue (16-23)
// bytes, each reduced to its 5-bit level; never carries the mask bit.
inline uint16_t display_colour(uint32_t colourWord) {
  return display_levels((colourWord >> 3) & 31, (colourWord >> 11) & 31, (colourWord >> 19) & 31);
}

// ---------------------------------------------------------------------------------------
// Table rows, taken once per primitive or span
// ---------------------------------------------------------------------------------------

// A channel's 5-bit level times 32, the row of that level in the [first * 32 + second]
// tables, from a value holding the channel at `Shift`; other bits are dropped.
template <int Shift>
[[gnu::always_inline]] constexpr uint32_t level_row(uint32_t p) {
  if constexpr (Shift >= 5) return (p >> (Shift - 5)) & 0x3E0u;
  else return (p << (5 - Shift)) & 0x3E0u;
}
// The same from a value that holds the channel at `Shift` and no other bit.
template <int Shift>
[[gnu::always_inline]] constexpr uint32_t channel_row(uint32_t c) {
  if constexpr (Shift >= 5) return c >> (Shift - 5);
  else return c << (5 - Shift);
}

// The three channel tables of one blend mode, each [foreground * 32 + background].
struct BlendRows {
  const uint16_t (*channel)[32 * 32];
};
inline BlendRows blend_rows(int mode) { return {colourTables.blendTable[mode & 3]}; }

// The modRed, modGreen and modBlue rows of a primitive's three 5-bit levels, and the levels
// themselves for the packed form of the modulation. Out of line, in vram.cpp: seen inline,
// the compiler may rebuild each row's address from the tables' per pixel instead of keeping
// the three rows in registers.
struct ModRows {
  const uint16_t *red, *green, *blue;
  uint8_t redLevel, greenLevel, blueLevel;
};
ModRows mod_rows(uint32_t r, uint32_t g, uint32_t b);

// The modGrey rows of one texel's three levels: entry l of a row is the channel's level
// times l, in all three channels.
struct GreyRows {
  const uint32_t *red, *green, *blue;
};
inline const uint32_t* grey_table() { return colourTables.modGrey; }
// Tex: the texel's own format (a display format, or PsxPixel for a PSX-plane CLUT entry).
template <class Tex>
[[gnu::always_inline]] inline GreyRows grey_rows(const uint32_t* grey, uint16_t texel) {
  return {grey + level_row<Tex::redShift>(texel), grey + level_row<Tex::greenShift>(texel),
          grey + level_row<Tex::blueShift>(texel)};
}

// ---------------------------------------------------------------------------------------
// The operations
// ---------------------------------------------------------------------------------------

// A display colour taken apart: each value holds one channel at its place and no other bit.
struct Channels {
  uint32_t red, green, blue;
};
[[gnu::always_inline]] inline uint16_t packed(Channels c) { return uint16_t(c.red | c.green | c.blue); }

// Blend over background pixel bk of the foreground levels whose rows are given: the step
// the two blends below share.
template <class Px>
[[gnu::always_inline]] inline uint16_t blend_at_rows(BlendRows t, uint32_t redRow, uint32_t greenRow, uint32_t blueRow,
                                                 uint16_t bk) {
  return uint16_t(t.channel[kChannelRed][redRow | Px::red(bk)] | t.channel[kChannelGreen][greenRow | Px::green(bk)] |
                  t.channel[kChannelBlue][blueRow | Px::blue(bk)]);
}

// Blend of foreground pixel f over background pixel bk; the mask bit of f plays no part.
template <class Px>
[[gnu::always_inline]] inline uint16_t blend(BlendRows t, uint16_t f, uint16_t bk) {
  return blend_at_rows<Px>(t, level_row<Px::redShift>(f), level_row<Px::greenShift>(f), level_row<Px::blueShift>(f),
                           bk);
}

// Blend of foreground channels over background pixel bk.
template <class Px>
[[gnu::always_inline]] inline uint16_t blend_channels(BlendRows t, Channels f, uint16_t bk) {
  return blend_at_rows<Px>(t, channel_row<Px::redShift>(f.red), channel_row<Px::greenShift>(f.green),
                           channel_row<Px::blueShift>(f.blue), bk);
}

// The rule of the texels that carry their own semi-transparency: a texel is blended over bk
// when it has the mask bit, and written as it is otherwise; a modulated texel is so
// blended or written by its modulated channels f.
template <class Px>
[[gnu::always_inline]] inline uint16_t blend_when_masked(BlendRows t, uint16_t texel, uint16_t bk) {
  return (texel & Px::maskBit) ? blend<Px>(t, texel, bk) : texel;
}
template <class Px>
[[gnu::always_inline]] inline uint16_t blend_when_masked(BlendRows t, uint16_t texel, Channels f, uint16_t bk) {
  return (texel & Px::maskBit) ? blend_channels<Px>(t, f, bk) : packed(f);
}

// A texel's levels scaled by a primitive's, kept apart to be packed or blended. Tex: the
// texel's own format; the result is in the display format of the tables.
template <class Tex>
[[gnu::always_inline]] inline Channels modulate_channels(const ModRows& m, uint16_t texel) {
  return {m.red[Tex::red(texel)], m.green[Tex::green(texel)], m.blue[Tex::blue(texel)]};
}

template <class Tex>
[[gnu::always_inline]] inline uint16_t modulate(const ModRows& m, uint16_t texel) {
  return packed(modulate_channels<Tex>(m, texel));
}

// A texel, given by its modGrey rows, scaled by per-pixel Gouraud levels lr, lg, lb (0..31).
template <class Px>
[[gnu::always_inline]] inline uint16_t modulate_gouraud(const GreyRows& rows, uint32_t lr, uint32_t lg, uint32_t lb) {
  return uint16_t((rows.red[lr] & Px::redMask) | (rows.green[lg] & Px::greenMask) | (rows.blue[lb] & Px::blueMask));
}
