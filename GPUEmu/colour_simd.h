// The packed (SSE2) forms of the rasteriser's pixel operations and of the stepping of its
// polygon sides, each beside its scalar twin.
// SSE2 is the baseline of every build, so there is no run-time choice: the fillers call the
// packed entry point, the twin is the reference a test holds it to and does the pieces too
// short for a 16-byte register. The fillers never hold intrinsics themselves.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/fixed_point.h"

// ---------------------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------------------
// Runs of 16-bit pixels written with one colour or copied from another run. A copied run of
// fewer than a register's pixels is copied one pixel at a time; a filled one is written as
// its first and its last four (or two) pixels, two stores that overlap in the middle, as
// long as it has that many. A longer run starts and ends with
// an unaligned 16-byte store, at its first and at its last eight pixels, and everything
// between goes out as aligned 16-byte stores; those overlap the two ends and write the same
// values there again. A run of up to two registers' pixels is its two ends alone. Nothing
// outside the run is read or written.

// Pixels of a 16-byte register.
constexpr int32_t kStoreLanes = 8;

// Built with LUMEVO_SCALAR_PIXELS defined, the drawing core leaves out every packed group and
// store and draws with the scalar twins alone: the reference build whose pictures the packed
// one must equal, pixel for pixel, on any input.
#ifdef LUMEVO_SCALAR_PIXELS
constexpr bool kPackedPixels = false;
#else
constexpr bool kPackedPixels = true;
#endif

namespace simd_detail {

inline __m128i load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void store_aligned(uint16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// The first 16-byte boundary after p (p itself is covered by the run's first store). A pixel
// address is even, so the boundary is a whole number of pixels away.
inline uint16_t* boundary_after(uint16_t* p) {
  return p + (kStoreLanes - int32_t((reinterpret_cast<uintptr_t>(p) & 15u) / 2));
}

}  // namespace simd_detail

inline void fill_pixels_scalar(uint16_t* dst, int32_t n, uint16_t c) {
  for (int32_t i = 0; i < n; ++i) dst[i] = c;
}

// n pixels of colour c from dst.
inline void fill_pixels(uint16_t* dst, int32_t n, uint16_t c) {
  using namespace simd_detail;
  if (!kPackedPixels) return fill_pixels_scalar(dst, n, c);
  const __m128i v = _mm_set1_epi16(short(c));
  if (n < kStoreLanes) {
    // The short rows of small polygons: two stores rather than a loop of up to seven.
    if (n >= 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 4), v);
    } else if (n >= 2) {
      const uint32_t pair = uint32_t(c) | (uint32_t(c) << 16);
      std::memcpy(dst, &pair, sizeof pair);
      std::memcpy(dst + n - 2, &pair, sizeof pair);
    } else if (n == 1) {
      *dst = c;
    }
    return;
  }
  uint16_t* const last = dst + n - kStoreLanes;
  store(dst, v);
  store(last, v);
  if (n <= 2 * kStoreLanes) return;
  // Two stores to a step: a loop of one is held back by its own counting on cores that
  // retire two stores a cycle.
  uint16_t* p = boundary_after(dst);
  for (; p + kStoreLanes < last; p += 2 * kStoreLanes) {
    store_aligned(p, v);
    store_aligned(p + kStoreLanes, v);
  }
  if (p < last) store_aligned(p, v);
}

inline void copy_pixels_scalar(uint16_t* dst, const uint16_t* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// n pixels from src to dst; the two runs must not overlap.
inline void copy_pixels(uint16_t* dst, const uint16_t* src, int32_t n) {
  using namespace simd_detail;
  if (!kPackedPixels || n < kStoreLanes) return copy_pixels_scalar(dst, src, n);
  uint16_t* const last = dst + n - kStoreLanes;
  store(dst, load(src));
  store(last, load(src + n - kStoreLanes));
  if (n <= 2 * kStoreLanes) return;
  uint16_t* p = boundary_after(dst);
  const uint16_t* from = src + (p - dst);
  for (; p + 3 * kStoreLanes < last; p += 4 * kStoreLanes, from += 4 * kStoreLanes) {
    const __m128i a = load(from), b = load(from + kStoreLanes), c = load(from + 2 * kStoreLanes),
                  d = load(from + 3 * kStoreLanes);
    store_aligned(p, a);
    store_aligned(p + kStoreLanes, b);
    store_aligned(p + 2 * kStoreLanes, c);
    store_aligned(p + 3 * kStoreLanes, d);
  }
  for (; p < last; p += kStoreLanes, from += kStoreLanes) store_aligned(p, load(from));
}

// ---------------------------------------------------------------------------------------
// Rounding
// ---------------------------------------------------------------------------------------

// Nearest integer, halves to even, for |v| < 2^31: how the reciprocal steps of polygon sides
// and spans round. The scalar twin: the sum with 1.5 * 2^52 has no fraction bits, so the
// addition itself rounds and the subtraction is exact (IEEE arithmetic forbids folding the
// pair away). The SSE2 conversion rounds the same way, in the same default rounding mode,
// in one instruction: a row's set-up waits on its steps, and so on two additions fewer.
inline int32_t round_half_even_scalar(double v) {
  constexpr double kShift = 6755399441055744.0;
  return int32_t((v + kShift) - kShift);
}

inline int32_t round_half_even(double v) {
  if constexpr (!kPackedPixels) return round_half_even_scalar(v);
  return _mm_cvtsd_si32(_mm_set_sd(v));
}

// ---------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------

// Four consecutive 32-bit values at `values`, stepped on by the four at `steps`, modulo
// 2^32, in the lanes whose bit of Lanes is set (bit k for value k); the other lanes keep
// their values. The polygon sides step their fields this way once a row: as one packed
// addition, the 32-bit build keeps its few general registers for the row's own set-up.
template <unsigned Lanes>
inline void add_steps4_scalar(int32_t* values, const int32_t* steps) {
  int32_t v[4], s[4];
  std::memcpy(v, values, sizeof v);
  std::memcpy(s, steps, sizeof s);
  for (int k = 0; k < 4; ++k)
    if ((Lanes >> k) & 1u) v[k] = add_wrap(v[k], s[k]);
  std::memcpy(values, v, sizeof v);
}

template <unsigned Lanes>
inline void add_steps4(int32_t* values, const int32_t* steps) {
  static_assert(Lanes < 16);
  if constexpr (!kPackedPixels) return add_steps4_scalar<Lanes>(values, steps);
  const auto lane = [](unsigned k) { return ((Lanes >> k) & 1u) ? -1 : 0; };
  const __m128i keep = _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  const __m128i s = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(steps)), keep);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm_add_epi32(v, s));
}

// ---------------------------------------------------------------------------------------
// Packed colour operations
// ---------------------------------------------------------------------------------------
// The arithmetic the tables of colourTables hold, worked out on the 5-bit levels of eight
// pixels at once, each channel in its own register with the level at bit 0 of every lane.

namespace simd {

constexpr int kPixels = kStoreLanes;  // pixels to a register
using Pixels = __m128i;     // eight pixels, or eight levels

using simd_detail::load;   // eight pixels from any address
using simd_detail::store;  // eight pixels to any address

// Lanes of a where mask is all ones, of b where it is 0.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// Eight pixels from lane(0) .. lane(7), put straight into the lanes: a register loaded
// from eight 16-bit stores would wait for them to reach the cache. The calls come in no set
// order, so lane(k) must depend on k alone.
template <class Lane>
inline __m128i gather(Lane&& lane) {
  return _mm_setr_epi16(int16_t(lane(0)), int16_t(lane(1)), int16_t(lane(2)), int16_t(lane(3)), int16_t(lane(4)),
                        int16_t(lane(5)), int16_t(lane(6)), int16_t(lane(7)));
}
// Every lane pixel p.
inline __m128i splat(uint16_t p) { return _mm_set1_epi16(int16_t(p)); }
// All ones in the lanes of the pixels that are 0: the transparent texels.
inline __m128i zero_lanes(__m128i p) { return _mm_cmpeq_epi16(p, _mm_setzero_si128()); }
// Whether any of the 16 pixels from p is 0: whether a 4-bit CLUT has a transparent entry.
inline bool any_zero16_scalar(const uint16_t* p) {
  bool any = false;
  for (int k = 0; k < 16; ++k) any |= p[k] == 0;
  return any;
}
inline bool any_zero16(const uint16_t* p) {
  if constexpr (!kPackedPixels) return any_zero16_scalar(p);
  return _mm_movemask_epi8(_mm_or_si128(zero_lanes(load(p)), zero_lanes(load(p + 8)))) != 0;
}
// The pixels drawn for eight texels, but bk where a texel is 0 (transparent): the packed
// form of the fillers' "if (texel != 0)".
inline __m128i drawn_over(__m128i texels, __m128i drawn, __m128i bk) { return select(zero_lanes(texels), bk, drawn); }
// All ones in the lanes of the pixels with the mask bit of Fmt.
template <class Fmt>
inline __m128i mask_lanes(__m128i p) {
  const __m128i bit = _mm_set1_epi16(int16_t(Fmt::maskBit));
  return _mm_cmpeq_epi16(_mm_and_si128(p, bit), bit);
}

// The three 5-bit levels of eight pixels.
struct Levels {
  __m128i red, green, blue;
};

// The level of the channel at Shift in every lane (Fmt::red and its siblings).
template <int Shift>
inline __m128i level_at(__m128i p) {
  const __m128i l = Shift == 0 ? p : _mm_srli_epi16(p, Shift);
  if constexpr (Shift + 5 == 16) return l;  // the top channel: nothing above it to drop
  else return _mm_and_si128(l, _mm_set1_epi16(31));
}
template <class Fmt>
inline Levels levels(__m128i p) {
  return {level_at<Fmt::redShift>(p), level_at<Fmt::greenShift>(p), level_at<Fmt::blueShift>(p)};
}
// Every lane one pixel's levels r, g, b (0..31).
inline Levels levels_of(uint32_t r, uint32_t g, uint32_t b) {
  return {_mm_set1_epi16(int16_t(r)), _mm_set1_epi16(int16_t(g)), _mm_set1_epi16(int16_t(b))};
}

// Eight pixels from their levels, without the mask bit (Fmt::pack).
template <int Shift>
inline __m128i placed(__m128i level) {
  if constexpr (Shift == 0) return level;
  else return _mm_slli_epi16(level, Shift);
}
template <class Fmt>
inline __m128i pack(const Levels& l) {
  return _mm_or_si128(_mm_or_si128(placed<Fmt::redShift>(l.red), placed<Fmt::greenShift>(l.green)),
                      placed<Fmt::blueShift>(l.blue));
}

// One channel of a blend mode, foreground f over background b: the entries of
// blendTable[Mode][channel].
template <int Mode>
inline __m128i blend_level(__m128i f, __m128i b) {
  const __m128i top = _mm_set1_epi16(31);
  if constexpr (Mode == kBlendAverage) return _mm_srli_epi16(_mm_add_epi16(b, f), 1);
  else if constexpr (Mode == kBlendAdd) return _mm_min_epi16(_mm_add_epi16(b, f), top);
  else if constexpr (Mode == kBlendSubtract) return _mm_subs_epu16(b, f);
  else return _mm_min_epi16(_mm_add_epi16(b, _mm_srli_epi16(f, 2)), top);
}

// Blend of foreground levels over eight background pixels; the twin of blend_channels.
template <class Px, int Mode>
inline __m128i blend(const Levels& f, __m128i bk) {
  return pack<Px>({blend_level<Mode>(f.red, level_at<Px::redShift>(bk)),
                   blend_level<Mode>(f.green, level_at<Px::greenShift>(bk)),
                   blend_level<Mode>(f.blue, level_at<Px::blueShift>(bk))});
}
// Blend of eight foreground pixels over eight background pixels, the mask bits of both
// playing no part; the twin of blend.
template <class Px, int Mode>
inline __m128i blend(__m128i f, __m128i bk) {
  return blend<Px, Mode>(levels<Px>(f), bk);
}

// The rule of the texels that carry their own semi-transparency: the twins of the two
// blend_when_masked. A texel with the mask bit is blended over bk, any other is written as
// it is; a modulated texel is blended or written by its modulated levels f.
template <class Px, int Mode>
inline __m128i blend_when_masked(__m128i texels, __m128i bk) {
  return select(mask_lanes<Px>(texels), blend<Px, Mode>(texels, bk), texels);
}
template <class Px, int Mode>
inline __m128i blend_when_masked(__m128i texels, const Levels& f, __m128i bk) {
  return select(mask_lanes<Px>(texels), blend<Px, Mode>(f, bk), pack<Px>(f));
}

// A level scaled by another: (c * t) >> 4 held at 31, the entries of modLevel.
inline __m128i mod_level(__m128i c, __m128i t) {
  return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, t), 4), _mm_set1_epi16(31));
}

// Eight texels' levels scaled by levels c, those of the primitive (levels_of) or of each
// pixel (the Gouraud levels below). Tex: the texels' own format. The twin of
// modulate_channels for a primitive's levels and of modulate_gouraud for per-pixel ones:
// modRed, modGreen, modBlue and modGrey all hold modLevel, placed.
template <class Tex>
inline Levels modulate(const Levels& c, __m128i texels) {
  return {mod_level(c.red, level_at<Tex::redShift>(texels)), mod_level(c.green, level_at<Tex::greenShift>(texels)),
          mod_level(c.blue, level_at<Tex::blueShift>(texels))};
}

// ---------------------------------------------------------------------------------------
// Gouraud levels
// ---------------------------------------------------------------------------------------

// One colour channel stepped across pixels: four of its 16.16 values in 32-bit lanes, at
// consecutive pixels (or pixel pairs), and four steps. Wraps like add_wrap.
struct Ramp {
  __m128i at, step4;
};
inline Ramp ramp(int32_t value, int32_t step) {
  return {_mm_set_epi32(add_wrap(value, mul_wrap(3, step)), add_wrap(value, add_wrap(step, step)),
                        add_wrap(value, step), value),
          _mm_set1_epi32(mul_wrap(4, step))};
}

// The 5-bit levels of eight 16.16 values, four in each register (lo holds the first four):
// the floor held to 0..31, the twin of held_level.
inline __m128i held_levels(__m128i lo, __m128i hi) {
  const __m128i l = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
  return _mm_min_epi16(_mm_max_epi16(l, _mm_setzero_si128()), _mm_set1_epi16(31));
}

// The levels at the next eight pixels of a ramp, which then moves on past them.
inline __m128i next_levels8(Ramp& c) {
  const __m128i hi = _mm_add_epi32(c.at, c.step4);
  const __m128i l = held_levels(c.at, hi);
  c.at = _mm_add_epi32(hi, c.step4);
  return l;
}
// The levels of the next four pixel pairs of a ramp over pairs, each level in both lanes of
// its pair; the ramp moves on past them.
inline __m128i next_pair_levels8(Ramp& c) {
  const __m128i l = held_levels(c.at, c.at);
  c.at = _mm_add_epi32(c.at, c.step4);
  return _mm_unpacklo_epi16(l, l);
}
// The same for a ramp whose levels are known to stay within 0..31, taken as they are: the
// twin of colour_level. Not holding them saves two of the six operations of a channel.
inline __m128i next_pair_levels8_inside(Ramp& c) {
  const __m128i l = _mm_srai_epi32(c.at, 16);
  c.at = _mm_add_epi32(c.at, c.step4);
  const __m128i w = _mm_packs_epi32(l, l);
  return _mm_unpacklo_epi16(w, w);
}

// ---------------------------------------------------------------------------------------
// Texel addresses
// ---------------------------------------------------------------------------------------

// Where eight texels of a texture page lie, for u and v (10 fraction bits) stepped across
// the pixels: the element of each, from the page's element of texel (0, 0) on, rows 1024
// apart and wrapping at 256, wrapped into the array; and for CLUT indices the bit offset of
// each index in its element. PerElementLog2: log2 of the texels to an element (2 for 4-bit
// indices, 1 for 8-bit, 0 for 15-bit texels). The twin of the span fillers' texel paths
// (ClutPath::index, Path15::colour in span.cpp).
template <int PerElementLog2>
struct TexelSpots {
  alignas(16) uint32_t element[kPixels];
  alignas(16) uint32_t shift[kPixels];
};
// The element of column 0 of one texture row (v fixed), base included: for a span whose v
// does not step, every pixel's row is this one, worked out once.
struct TexelRow {
  uint32_t origin;
};
template <int PerElementLog2>
inline void texel_spots_of_rows(Ramp& u, __m128i row0, __m128i row1, TexelSpots<PerElementLog2>& spots) {
  constexpr int kBitsLog2 = 4 - PerElementLog2;
  const __m128i wrap = _mm_set1_epi32(int32_t(kVramIndexMask));
  const __m128i rows[2] = {row0, row1};
  for (int half = 0; half < 2; ++half) {
    const __m128i element = _mm_and_si128(_mm_add_epi32(rows[half], _mm_srai_epi32(u.at, kTexFractionBits + PerElementLog2)), wrap);
    _mm_store_si128(reinterpret_cast<__m128i*>(spots.element + 4 * half), element);
    if constexpr (PerElementLog2 > 0) {
      const __m128i slot = _mm_set1_epi32(((1 << PerElementLog2) - 1) << kBitsLog2);
      _mm_store_si128(reinterpret_cast<__m128i*>(spots.shift + 4 * half),
                      _mm_and_si128(_mm_srli_epi32(u.at, 10 - kBitsLog2), slot));
    }
    u.at = _mm_add_epi32(u.at, u.step4);
  }
}
template <int PerElementLog2>
inline void texel_spots(Ramp& u, Ramp& v, uint32_t base, TexelSpots<PerElementLog2>& spots) {
  const __m128i rows = _mm_set1_epi32(255 << 10), origin = _mm_set1_epi32(int32_t(base));
  const __m128i row0 = _mm_add_epi32(origin, _mm_and_si128(v.at, rows));
  v.at = _mm_add_epi32(v.at, v.step4);
  const __m128i row1 = _mm_add_epi32(origin, _mm_and_si128(v.at, rows));
  v.at = _mm_add_epi32(v.at, v.step4);
  texel_spots_of_rows(u, row0, row1, spots);
}
// The same for eight texels of one row; base is part of the row's origin.
template <int PerElementLog2>
inline void texel_spots(Ramp& u, TexelRow row, uint32_t, TexelSpots<PerElementLog2>& spots) {
  const __m128i origin = _mm_set1_epi32(int32_t(row.origin));
  texel_spots_of_rows(u, origin, origin, spots);
}

// The pixels of `plane` at the elements of eight spots, put straight into the lanes as
// gather puts them: eight 15-bit texels. Always inlined, unlike gather: the 32-bit build
// called gather out of line at each of the 40 sites of the 15-bit texel path, and drawn
// inline there the DLL's 15-bit raw quads ran at 2117 Mpix/s against 1741; gather inlined
// everywhere made the CLUT paths a third slower.
[[gnu::always_inline]] inline __m128i pixels_at(const uint16_t* plane, const TexelSpots<0>& spots) {
  const uint32_t* e = spots.element;
  return _mm_setr_epi16(int16_t(plane[e[0]]), int16_t(plane[e[1]]), int16_t(plane[e[2]]), int16_t(plane[e[3]]),
                        int16_t(plane[e[4]]), int16_t(plane[e[5]]), int16_t(plane[e[6]]), int16_t(plane[e[7]]));
}

}  // namespace simd

// Runs body(mode) with the blend mode as a compile-time constant (std::integral_constant),
// so that a packed loop is chosen once per primitive or span.
template <class Body>
inline void with_blend_mode(int mode, Body&& body) {
  switch (mode & 3) {
    case kBlendAverage: body(std::integral_constant<int, kBlendAverage>{}); break;
    case kBlendAdd: body(std::integral_constant<int, kBlendAdd>{}); break;
    case kBlendSubtract: body(std::integral_constant<int, kBlendSubtract>{}); break;
    default: body(std::integral_constant<int, kBlendAddQuarter>{}); break;
  }
}
