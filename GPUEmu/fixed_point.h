// The rasteriser's integer arithmetic: the 32-bit operations that wrap where the console's
// coordinates overflow them, and the fixed-point formats of columns, texture coordinates and
// colour levels. Every primitive takes these from here.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// 32-bit arithmetic the console's coordinates can overflow
// ---------------------------------------------------------------------------------------

// Sum, difference and product of two 32-bit values in two's complement, wrapped to 32 bits:
// stepping interpolants and clipping far end points wrap instead of overflowing.
constexpr int32_t add_wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t sub_wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
constexpr int32_t mul_wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// Quotient truncated toward zero; the one quotient that does not fit (the most negative value
// divided by -1) wraps to itself. The divisor must not be 0.
constexpr int32_t div_trunc(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }

// ---------------------------------------------------------------------------------------
// Fixed-point formats
// ---------------------------------------------------------------------------------------

// 16.16: polygon columns and the line stepper's coordinate.
constexpr int32_t fx_from_int(int32_t v) { return int32_t(uint32_t(v) << 16); }
constexpr int32_t fx_floor(int32_t v) { return v >> 16; }
// Texture coordinates: kTexFractionBits fraction bits.
constexpr int kTexFractionBits = 10;
constexpr int32_t tex_from_byte(uint32_t t) { return int32_t(t << kTexFractionBits); }
constexpr int32_t tex_int(int32_t t) { return t >> kTexFractionBits; }
// Colour channels: the 8-bit channel times 8192, i.e. the 5-bit level in 16.16.
constexpr int32_t colour_from_byte(uint32_t c) { return int32_t(c << 13); }
constexpr int32_t colour_level(int32_t c) { return fx_floor(c); }
// A level interpolated a little past its end values is held to 0..31.
constexpr uint32_t held_level(int32_t c) {
  const int32_t l = colour_level(c);
  return uint32_t(l < 0 ? 0 : (l > 31 ? 31 : l));
}
