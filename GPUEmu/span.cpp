// The polygon span fillers. Each draws a band of rows between the two sides of the span
// state and steps both sides one row at a time. Every filler is a template over the display
// format, so the RGB555 and RGB565 sets come from this one source; their colour operations
// are those of colour_ops.h, eight pixels at a time in their packed forms (colour_simd.h)
// with the scalar ones for the pixels left over. The texture path is a template parameter,
// one filler per path (the polygon table of poly.cpp picks it); per call, the blend mode and
// the transparency rule select a loop; the pixel loops themselves hold no mode branch,
// and no multiplication or division but the packed modulation's.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "GPUEmu/colour_cases.h"
#include "GPUEmu/poly.h"

namespace {

// ---------------------------------------------------------------------------------------
// Rows and sides
// ---------------------------------------------------------------------------------------

// The pixels of one row: the span xl..xr-1 from the floors of the two sides, and the part
// of it that may be written. Rounded edge steps can carry a side a fraction past the
// clipped outline, so writes are kept to the drawing area's columns; the span's own ends
// still decide its interpolation steps and pixel pairs.
struct SpanRow {
  const PolyEdge* left;
  const PolyEdge* right;
  int32_t xl, xr;  // the span
  int32_t ws, we;  // the written part
};

struct AreaColumns {
  int32_t first, end;  // first column and one past the last
};

AreaColumns area_columns() { return {drawState.areaLeft, drawState.areaRight + 1}; }

// The written part of the span xl..xr-1.
struct Written {
  int32_t ws, we;
};
inline Written written_part(const AreaColumns& area, int32_t xl, int32_t xr) {
  return {std::max(xl, area.first), std::min(xr, area.end)};
}

// False when the row writes nothing. Always inlined: it is the set-up of every row, and
// beside the many pixel loops of this file the compiler would otherwise call it.
[[gnu::always_inline]] inline bool span_row(const AreaColumns& area, SpanRow& row) {
  const SpanState& s = spanState;
  const bool backFirst = s.backEdge.x <= s.fwdEdge.x;
  row.left = backFirst ? &s.backEdge : &s.fwdEdge;
  row.right = backFirst ? &s.fwdEdge : &s.backEdge;
  row.xl = fx_floor(row.left->x);
  row.xr = fx_floor(row.right->x);
  const Written w = written_part(area, row.xl, row.xr);
  row.ws = w.ws;
  row.we = w.we;
  return row.ws < row.we;
}

enum SideFields : int { kFieldsX = 0, kFieldsUV = 1, kFieldsRGB = 2 };

// A side and its step hold their fields in the order x, u, v, r, g, b, so a filler's fields
// step in packed additions of four (add_steps4): those of u and v from x on (x, u, v), the
// Gouraud ones from v on (r, g, b) beside x, the Gouraud-textured ones from x on (all four)
// beside g and b.
static_assert(offsetof(PolyEdge, v) == 2 * sizeof(int32_t) && offsetof(PolyEdge, b) == 5 * sizeof(int32_t) &&
              sizeof(PolyEdge) == 6 * sizeof(int32_t));
static_assert(offsetof(PolyEdgeStep, v) == 2 * sizeof(int32_t) && offsetof(PolyEdgeStep, b) == 5 * sizeof(int32_t));

template <int Fields>
inline void advance_side(PolyEdge& e, const PolyEdgeStep& st) {
  constexpr bool uv = (Fields & kFieldsUV) != 0, rgb = (Fields & kFieldsRGB) != 0;
  if constexpr (uv) {
    add_steps4<rgb ? 0xFu : 0x7u>(&e.x, &st.x);
    if constexpr (rgb) {
      e.g = add_wrap(e.g, st.g);
      e.b = add_wrap(e.b, st.b);
    }
  } else {
    e.x = add_wrap(e.x, st.x);
    if constexpr (rgb) add_steps4<0xEu>(&e.v, &st.v);
  }
}

template <int Fields>
inline void advance_sides() {
  SpanState& s = spanState;
  advance_side<Fields>(s.backEdge, s.backStep);
  advance_side<Fields>(s.fwdEdge, s.fwdStep);
}

// One interpolated field across a span: per-pixel step from the span's ends, and its value
// at a given pixel.
struct Lerp {
  int32_t value, step;
};

inline Lerp span_lerp(int32_t leftValue, int32_t rightValue, const SpanRow& row, int32_t at) {
  const int32_t step = recip_step(sub_wrap(rightValue, leftValue), row.xr - row.xl);
  // Most rows start at the span's left end, whose value is the side's own: it then does not
  // wait behind the step (the reciprocal's conversions and multiplication) as the product
  // below would, and the row's first pixels need not either.
  if (__builtin_expect(at == row.xl, 1)) return {leftValue, step};
  return {add_wrap(leftValue, mul_wrap(at - row.xl, step)), step};
}

// Runs group(dst) over the pixels from dst eight at a time, then one(dst) over the rest.
template <class Group, class One>
inline void run_pixels(uint16_t* at, int32_t pixels, Group&& group, One&& one) {
  if constexpr (kPackedPixels)
    for (; pixels >= simd::kPixels; pixels -= simd::kPixels, at += simd::kPixels) group(at);
  for (; pixels > 0; --pixels, ++at) one(at);
}

inline void store_pair(uint16_t* at, uint16_t c) {
  const uint32_t pair = uint32_t(c) | (uint32_t(c) << 16);
  std::memcpy(at, &pair, sizeof pair);
}

// ---------------------------------------------------------------------------------------
// Texel paths: where texel (u, v) of the current page lies, and its display colour.
// Rows wrap at 256; columns run on linearly; an element past the array wraps around it.
// ---------------------------------------------------------------------------------------

inline uint32_t texel_row(int32_t v) { return uint32_t(tex_int(v) & 255) << 10; }

// CLUT indices of IndexBits (4 or 8) bits, packed into PSX-plane pixels from the lowest bits
// up: four 4-bit or two 8-bit indices to a pixel.
template <int IndexBits>
struct ClutPath {
  static_assert(IndexBits == 4 || IndexBits == 8);
  static constexpr int kBitsLog2 = IndexBits == 4 ? 2 : 3;
  static constexpr int kPerPixelLog2 = 4 - kBitsLog2;
  static constexpr int32_t kSlotMask = (1 << kPerPixelLog2) - 1;
  uint32_t base;
  const uint16_t* clut;
  static ClutPath of(const SpanState& s) { return {s.texelBase, s.clutBase}; }
  // A texel's place as one word, its cursor: u with the origin of its texture row (the
  // element of column 0, base + texel_row(v)) added at the bit where u's element number
  // starts. Its top bits are then the texel's element but for the array's wrap (none left for
  // 4-bit texels: they are 20 bits, the array's size), the bits below them its slot in the
  // element; along a row, u's step steps the cursor.
  static constexpr int kElementShift = kTexFractionBits + kPerPixelLog2;
  static uint32_t cursor(uint32_t origin, int32_t u) { return uint32_t(u) + (origin << kElementShift); }
  uint32_t index_at(uint32_t cursor) const {
    const uint16_t word = psxVram[vram_wrap(cursor >> kElementShift)];
    return (word >> (((cursor >> kTexFractionBits) & kSlotMask) << kBitsLog2)) & ((1u << IndexBits) - 1);
  }
  uint32_t index(int32_t u, int32_t v) const { return index_at(cursor(base + texel_row(v), u)); }
  uint16_t colour_at(uint32_t cursor) const { return clut[index_at(cursor)]; }
  uint16_t colour(int32_t u, int32_t v) const { return colour_at(cursor(base + texel_row(v), u)); }
  // The indices and colours of eight texels, u and v stepped on past them; V is a ramp of v
  // or, where v does not step, the texture row (simd::TexelRow).
  template <class V>
  void indices8(simd::Ramp& u, V& v, uint32_t* out) const {
    simd::TexelSpots<kPerPixelLog2> spots;
    simd::texel_spots(u, v, base, spots);
    for (int k = 0; k < simd::kPixels; ++k)
      out[k] = (psxVram[spots.element[k]] >> spots.shift[k]) & ((1u << IndexBits) - 1);
  }
  template <class V>
  auto colours8(simd::Ramp& u, V& v) const {
    uint32_t indices[simd::kPixels];
    indices8(u, v, indices);
    return simd::gather([&](int k) { return clut[indices[k]]; });
  }
};
using Path4 = ClutPath<4>;
using Path8 = ClutPath<8>;

struct Path15 {
  uint32_t base;
  static Path15 of(const SpanState& s) { return {s.texelBase}; }
  // As ClutPath's: one texel to an element.
  static constexpr int kElementShift = kTexFractionBits;
  static uint32_t cursor(uint32_t origin, int32_t u) { return uint32_t(u) + (origin << kElementShift); }
  uint16_t colour_at(uint32_t cursor) const { return psxVram[vram_wrap(cursor >> kElementShift)]; }
  uint16_t colour(int32_t u, int32_t v) const { return colour_at(cursor(base + texel_row(v), u)); }
  // Always inlined: called out of line, the 15-bit loops ran at two thirds of their speed
  // (the CLUT paths, with more to do per texel, run faster out of line).
  template <class V>
  [[gnu::always_inline]] auto colours8(simd::Ramp& u, V& v) const {
    simd::TexelSpots<0> spots;
    simd::texel_spots(u, v, base, spots);
    return simd::pixels_at(psxVram, spots);
  }
};

// Walks the rows of a band with each row's set-up done one row ahead: the written part
// and the starting values of row k + 1 are worked out before row k's pixels, so that work
// overlaps those pixels rather than waiting behind the hard-to-predict end of their loop.
// `prepare(sp)` gives a row's starting values, read from the sides before they step;
// `draw(dst, values, pixels)` draws the row's written part from dst.
template <int Fields, class Prepare, class Draw>
void rows_ahead(uint16_t* row, int32_t n, Prepare&& prepare, Draw&& draw) {
  using Values = decltype(prepare(std::declval<const SpanRow&>()));
  struct Ahead {
    int32_t ws = 0, pixels = 0;  // pixels is 0 when the row writes nothing
    Values values{};
  };
  const AreaColumns area = area_columns();
  const auto set_up = [&]() {
    Ahead a;
    SpanRow sp;
    if (span_row(area, sp)) {
      a.ws = sp.ws;
      a.pixels = sp.we - sp.ws;
      a.values = prepare(sp);
    }
    advance_sides<Fields>();
    return a;
  };
  if (n <= 0) return;
  Ahead cur = set_up();
  for (; n > 1; --n, row += kVramWidth) {
    const Ahead next = set_up();
    if (cur.pixels > 0) draw(row + cur.ws, cur.values, cur.pixels);
    cur = next;
  }
  if (cur.pixels > 0) draw(row + cur.ws, cur.values, cur.pixels);
}

// Whether the textured fillers may fetch texels eight at a time, asked for a row long enough
// for them: not for a polygon that may draw over its own texels or CLUT, whose every pixel
// reads its texel just before it is drawn, so that it sees the pixels drawn before it.
inline bool texel_groups_allowed() { return kPackedPixels && !draws_over_reads(); }

// Draws `groups` times eight pixels from dst: fetches their texels from a path (colours8)
// and draws them with group(dst, texels), u and v starting at the first pixel. OneRow: v
// does not step, so every texel lies in the one texture row of v, whose origin is worked
// out once; the v lanes would otherwise take two of the 32-bit build's eight vector
// registers.
template <bool OneRow, class Path, class Group>
[[gnu::always_inline]] inline void draw_texel_groups(uint16_t* at, int32_t groups, Lerp u, Lerp v, const Path& path,
                                                     Group& group) {
  simd::Ramp us = simd::ramp(u.value, u.step);
  const auto run = [&](auto vs) {
    for (int32_t k = 0; k < groups; ++k, at += simd::kPixels) group(at, path.colours8(us, vs));
  };
  if constexpr (OneRow) run(simd::TexelRow{path.base + texel_row(v.value)});
  else run(simd::ramp(v.value, v.step));
}

// The same as a function of its own for the fillers of u and v alone: inlined, the group
// loops left the rows' set-up and their pixels one at a time fewer registers, slowing
// small polygons. Everything of the row is passed by value, so that none of it has to be
// kept in memory for the call.
template <bool OneRow, class Path, class Group>
[[gnu::noinline]] void texel_groups_apart(uint16_t* at, int32_t groups, Lerp u, Lerp v, const Path& path,
                                          Group& group) {
  draw_texel_groups<OneRow>(at, groups, u, v, path, group);
}

// Draws the pixels from dst eight at a time while eight are left, if there are at least
// `fewest`; u and v step on past them. Apart: the fillers of u and v alone, whose groups
// are drawn out of line, each loop for the rows where v steps or where it does not.
template <bool Apart, class Path, class Group>
inline void texel_groups(uint16_t*& at, int32_t& pixels, Lerp& u, Lerp& v, const Path& path, Group&& group,
                         int32_t fewest = simd::kPixels) {
  if (pixels < fewest || !texel_groups_allowed()) return;
  const int32_t groups = pixels / simd::kPixels;
  if constexpr (Apart) {
    if (v.step == 0) texel_groups_apart<true>(at, groups, u, v, path, group);
    else texel_groups_apart<false>(at, groups, u, v, path, group);
  } else {
    draw_texel_groups<false>(at, groups, u, v, path, group);
  }
  const int32_t done = groups * simd::kPixels;
  at += done;
  u.value = add_wrap(u.value, mul_wrap(done, u.step));
  v.value = add_wrap(v.value, mul_wrap(done, v.step));
  pixels -= done;
}

// The row loop of the textured fillers that interpolate u and v only. Eight pixels at a
// time, their texels are fetched from `path` and drawn by `group(dst, texels)`;
// `pixel(dst, texel)` draws each pixel left over from its texel.
template <class Path, class Group, class Pixel>
void textured_rows(uint16_t* row, int32_t n, const Path& path, Group&& group, Pixel&& pixel,
                   int32_t fewest = simd::kPixels) {
  struct UV {
    Lerp u, v;
  };
  rows_ahead<kFieldsUV>(
      row, n,
      [](const SpanRow& sp) {
        // v the same at both ends, as on polygons mapped upright, needs no step worked out:
        // a difference of 0 has a step of 0.
        const Lerp v = sp.left->v == sp.right->v ? Lerp{sp.left->v, 0} : span_lerp(sp.left->v, sp.right->v, sp, sp.ws);
        return UV{span_lerp(sp.left->u, sp.right->u, sp, sp.ws), v};
      },
      [&](uint16_t* at, UV uv, int32_t pixels) __attribute__((always_inline)) {
        texel_groups<true>(at, pixels, uv.u, uv.v, path, group, fewest);
        if (uv.v.step == 0) {
          // Every texel in one texture row, as upright polygons mapped straight have them:
          // the row's origin once, in the cursor that u's step then steps.
          uint32_t cursor = path.cursor(path.base + texel_row(uv.v.value), uv.u.value);
          for (; pixels > 0; --pixels, ++at, cursor += uint32_t(uv.u.step)) pixel(at, path.colour_at(cursor));
        } else {
          for (; pixels > 0; --pixels, ++at) {
            pixel(at, path.colour(uv.u.value, uv.v.value));
            uv.u.value = add_wrap(uv.u.value, uv.u.step);
            uv.v.value = add_wrap(uv.v.value, uv.v.step);
          }
        }
      });
}

// The rows of a textured filler drawn in one colour case of colour_cases.h. Test: a texel
// of 0 leaves its pixel as it is.
template <bool Test, class Path, class Colour>
[[gnu::always_inline]] inline void case_rows(uint16_t* row, int32_t n, const Path& path, const Colour& colour,
                                             int32_t fewest = simd::kPixels) {
  textured_rows(
      row, n, path,
      [&](uint16_t* at, auto texels) {
        const auto bk = simd::load(at);
        if constexpr (Test) simd::store(at, simd::drawn_over(texels, colour(texels, bk), bk));
        else simd::store(at, colour(texels, bk));
      },
      [&](uint16_t* at, uint16_t c) {
        if constexpr (Test) {
          if (c != 0) *at = colour(c, *at);
        } else {
          *at = colour(c, *at);
        }
      },
      fewest);
}

// ---------------------------------------------------------------------------------------
// The fillers
// ---------------------------------------------------------------------------------------

// Whether a band's rows may skip the row set-up's comparison of the sides and its bounds: the
// sides keep one order and lie inside the drawing area's columns on every row, so that each
// row's span is its written part (the left floor at or right of the first column, the right
// at or left of the end). Sides step linearly, so that holds on every row when it holds on the
// first and the last; and from inside the columns (values under 2^27) a side's last value is
// exact in 32 bits for fewer than 2^11 rows of steps under 2^19. Other bands take the row
// set-up. backFirst: the back side is the left one. Both are words, not bools: as two bytes
// the 32-bit build kept them in the two low bytes of one register, stored and reloaded them,
// and small flat triangles ran 2-4 % slower.
struct PlainBand {
  int32_t plain, backFirst;
};
inline PlainBand plain_band(const AreaColumns& area, int32_t back, int32_t backStep, int32_t fwd, int32_t fwdStep,
                            int32_t n) {
  constexpr uint32_t kStepBound = 1u << 19;
  constexpr int32_t kRowBound = 1 << 11;
  const auto small = [](int32_t step) { return uint32_t(step) + kStepBound < 2 * kStepBound; };
  if (area.first >= area.end || n >= kRowBound || !small(backStep) || !small(fwdStep)) return {false, false};
  const uint32_t lo = uint32_t(area.first) << 16, width = (uint32_t(area.end - area.first + 1) << 16) - 1;
  const auto inside = [&](int32_t x) { return uint32_t(x) - lo <= width; };
  const int32_t backLast = add_wrap(back, mul_wrap(backStep, n - 1)), fwdLast = add_wrap(fwd, mul_wrap(fwdStep, n - 1));
  const bool backFirst = back <= fwd;
  return {inside(back) && inside(fwd) && inside(backLast) && inside(fwdLast) && backFirst == (backLast <= fwdLast),
          backFirst};
}

// The sides' columns are stepped in registers, their values after the band stored at once:
// the row's stores would otherwise make the compiler reload them from the span state per row.
// Aligned to a cache line, so that where its store loop falls does not move with the code
// before it: moved by 32 bytes, that loop came to straddle two lines, and the flat quad ran
// 10 % slower natively for a change to the textured fillers alone.
template <class Px>
[[gnu::aligned(64)]] void span_flat(uint16_t* row, int32_t n) {
  if (n <= 0) return;
  SpanState& s = spanState;
  const uint16_t c = s.flatColour;
  const AreaColumns area = area_columns();
  const int32_t back = s.backEdge.x, fwd = s.fwdEdge.x;
  const int32_t backStep = s.backStep.x, fwdStep = s.fwdStep.x;
  s.backEdge.x = add_wrap(back, mul_wrap(n, backStep));
  s.fwdEdge.x = add_wrap(fwd, mul_wrap(n, fwdStep));
  if (const PlainBand band = plain_band(area, back, backStep, fwd, fwdStep, n); band.plain) {
    int32_t left = band.backFirst ? back : fwd, right = band.backFirst ? fwd : back;
    const int32_t leftStep = band.backFirst ? backStep : fwdStep, rightStep = band.backFirst ? fwdStep : backStep;
    for (; n > 0; --n, row += kVramWidth, left += leftStep, right += rightStep) {
      const int32_t xl = fx_floor(left), xr = fx_floor(right);
      if (xl < xr) fill_pixels(row + xl, xr - xl, c);
    }
    return;
  }
  for (int32_t l = back, r = fwd; n > 0; --n, row += kVramWidth) {
    const bool backFirst = l <= r;
    const Written w = written_part(area, fx_floor(backFirst ? l : r), fx_floor(backFirst ? r : l));
    if (w.ws < w.we) fill_pixels(row + w.ws, w.we - w.ws, c);
    l = add_wrap(l, backStep);
    r = add_wrap(r, fwdStep);
  }
}

// Aligned as span_flat, for the same reason: the flat semi-transparent quad ran 4 % slower
// natively after the flat filler grew, its own code unchanged.
template <class Px>
[[gnu::aligned(64)]] void span_flat_semi(uint16_t* row, int32_t n) {
  const uint16_t c = spanState.flatColour;
  const simd::Levels f = simd::levels<Px>(simd::splat(c));
  const AreaColumns area = area_columns();
  with_blend_mode(drawState.blendMode, [&](auto mode) {
    const BlendedColour<Px, decltype(mode)::value> blended;
    for (; n > 0; --n, row += kVramWidth) {
      SpanRow sp;
      if (span_row(area, sp))
        run_pixels(
            row + sp.ws, sp.we - sp.ws, [&](uint16_t* at) { simd::store(at, blended(f, simd::load(at))); },
            [&](uint16_t* at) { *at = blended(c, *at); });
      advance_sides<kFieldsX>();
    }
  });
}

// True when a colour stepped across `pixels` pixels stays a level of 0..31 at every one:
// it starts and ends inside, and the exact values between lie between the two.
bool levels_inside(const Lerp& c, int32_t pixels) {
  constexpr int64_t kEnd = int64_t(32) << 16;
  const int64_t last = int64_t(c.value) + int64_t(c.step) * (pixels - 1);
  return c.value >= 0 && c.value < kEnd && last >= 0 && last < kEnd;
}

// Gouraud colour is formed per aligned pixel pair (2k, 2k + 1), at the even pixel; a pixel
// whose partner lies outside the span takes its own colour. `put8(dst, levels)` writes
// eight pixels (four pairs) from their levels, `put(dst, colour, pixels)` one or two.
template <class Px, class Put8, class Put>
void gouraud_rows(uint16_t* row, int32_t n, Put8&& put8, Put&& put) {
  struct Start {
    Lerp r, g, b;        // at the first pixel of a pair
    uint16_t oddColour;  // of an odd first pixel
    bool odd;
  };
  rows_ahead<kFieldsRGB>(
      row, n,
      [](const SpanRow& sp) {
        Start st{};
        int32_t x = sp.ws;
        if (x & 1) {
          // An odd first pixel shares the colour of its partner if the partner is in the span.
          const int32_t at = x - 1 >= sp.xl ? x - 1 : x;
          st.oddColour = Px::pack(held_level(span_lerp(sp.left->r, sp.right->r, sp, at).value),
                                  held_level(span_lerp(sp.left->g, sp.right->g, sp, at).value),
                                  held_level(span_lerp(sp.left->b, sp.right->b, sp, at).value));
          st.odd = true;
          ++x;
        }
        st.r = span_lerp(sp.left->r, sp.right->r, sp, x);
        st.g = span_lerp(sp.left->g, sp.right->g, sp, x);
        st.b = span_lerp(sp.left->b, sp.right->b, sp, x);
        return st;
      },
      [&](uint16_t* at, Start st, int32_t pixels) {
        if (st.odd) {
          put(at, st.oddColour, 1);
          ++at;
          --pixels;
        }
        const int32_t r2 = add_wrap(st.r.step, st.r.step), g2 = add_wrap(st.g.step, st.g.step),
                      b2 = add_wrap(st.b.step, st.b.step);
        if (const int32_t groups = kPackedPixels ? pixels / simd::kPixels : 0; groups > 0) {
          simd::Ramp r = simd::ramp(st.r.value, r2), g = simd::ramp(st.g.value, g2),
                       b = simd::ramp(st.b.value, b2);
          const int32_t pairs = groups * (simd::kPixels / 2);
          // Levels that stay within 0..31 over the groups' pairs need no holding: a fifth
          // fewer instructions per group.
          if (levels_inside({st.r.value, r2}, pairs) && levels_inside({st.g.value, g2}, pairs) &&
              levels_inside({st.b.value, b2}, pairs)) {
            for (int32_t k = 0; k < groups; ++k, at += simd::kPixels)
              put8(at, simd::Levels{simd::next_pair_levels8_inside(r), simd::next_pair_levels8_inside(g),
                                    simd::next_pair_levels8_inside(b)});
          } else {
            for (int32_t k = 0; k < groups; ++k, at += simd::kPixels)
              put8(at, simd::Levels{simd::next_pair_levels8(r), simd::next_pair_levels8(g),
                                    simd::next_pair_levels8(b)});
          }
          st.r.value = add_wrap(st.r.value, mul_wrap(pairs, r2));
          st.g.value = add_wrap(st.g.value, mul_wrap(pairs, g2));
          st.b.value = add_wrap(st.b.value, mul_wrap(pairs, b2));
          pixels -= groups * simd::kPixels;
        }
        for (; pixels > 1; pixels -= 2, at += 2) {
          put(at, Px::pack(held_level(st.r.value), held_level(st.g.value), held_level(st.b.value)), 2);
          st.r.value = add_wrap(st.r.value, r2);
          st.g.value = add_wrap(st.g.value, g2);
          st.b.value = add_wrap(st.b.value, b2);
        }
        if (pixels > 0) put(at, Px::pack(held_level(st.r.value), held_level(st.g.value), held_level(st.b.value)), 1);
      });
}

// Aligned as span_flat: aligning the flat semi-transparent filler moved this one, and the
// Gouraud quad ran 4 % slower natively.
template <class Px>
[[gnu::aligned(64)]] void span_gouraud(uint16_t* row, int32_t n) {
  gouraud_rows<Px>(
      row, n, [&](uint16_t* at, const simd::Levels& l) { simd::store(at, simd::pack<Px>(l)); },
      [](uint16_t* at, uint16_t c, int pixels) {
        if (pixels == 2) store_pair(at, c);
        else *at = c;
      });
}

template <class Px>
void span_gouraud_semi(uint16_t* row, int32_t n) {
  with_blend_mode(drawState.blendMode, [&](auto mode) {
    const BlendedColour<Px, decltype(mode)::value> blended;
    gouraud_rows<Px>(
        row, n, [&](uint16_t* at, const simd::Levels& l) { simd::store(at, blended(l, simd::load(at))); },
        [blended](uint16_t* at, uint16_t c, int pixels) {
          at[0] = blended(c, at[0]);
          if (pixels == 2) at[1] = blended(c, at[1]);
        });
  });
}

template <class Px, class Path>
void span_tex_raw(uint16_t* row, int32_t n) {
  // A 4-bit CLUT known to hold no transparent entry (clut_setup), or found to hold none here,
  // needs no test: drawn without one, its pixels take only its entries, so it keeps none of 0
  // even where the polygon draws over it.
  const bool test =
      !std::is_same_v<Path, Path4> || (spanState.zero_entry_flag && simd::any_zero16(spanState.clutBase));
  // Raw texels have no colour work to share: a row draws groups only when it has two, as a
  // single group's set-up cost the 32-bit build's small triangles a quarter of their speed.
  constexpr int32_t kFewest = 2 * simd::kPixels;
  const Path path = Path::of(spanState);
  if (test) case_rows<true>(row, n, path, RawColour{}, kFewest);
  else case_rows<false>(row, n, path, RawColour{}, kFewest);  // no transparent CLUT entry
}

// MaskSelectsBlend: the mask-bit rule (8-bit textures), else every texel blends.
template <class Px, class Path, bool MaskSelectsBlend>
void span_tex_raw_semi(uint16_t* row, int32_t n) {
  const Path path = Path::of(spanState);
  with_blend_mode(drawState.blendMode, [&](auto mode) {
    constexpr int kMode = decltype(mode)::value;
    case_rows<true>(row, n, path, RawSemiColour<Px, kMode, MaskSelectsBlend>{});
  });
}

template <class Px, class Path>
void span_tex_mod(uint16_t* row, int32_t n) {
  if constexpr (std::is_same_v<Path, Path4>)
    if (spanState.premodulated) return span_tex_raw<Px, Path4>(row, n);
  case_rows<true>(row, n, Path::of(spanState), ModulatedColour<Px>(spanState.modRows));
}

template <class Px, class Path>
void span_tex_mod_semi(uint16_t* row, int32_t n) {
  // Premodulated: every non-zero texel blends, not only mask-bit ones: SpanTest.TexturedFillerTransparencyAndMaskRules
  if constexpr (std::is_same_v<Path, Path4>)
    if (spanState.premodulated) return span_tex_raw_semi<Px, Path4, false>(row, n);
  const Path path = Path::of(spanState);
  with_blend_mode(drawState.blendMode, [&](auto mode) {
    constexpr int kMode = decltype(mode)::value;
    case_rows<true>(row, n, path, ModulatedMaskBlendedColour<Px, kMode>(spanState.modRows));
  });
}

// How a pixel's 5-bit level is read from an interpolated colour: held to 0..31, or taken as
// it is on rows whose levels are known to stay inside.
struct HeldLevel {
  static uint32_t at(int32_t c) { return held_level(c); }
};
struct InsideLevel {
  static uint32_t at(int32_t c) { return uint32_t(colour_level(c)); }
};


// Textured and Gouraud-modulated: every pixel has its own levels. 15-bit textures are
// modulated like CLUT colours, so such polygons are drawn rather than left out. Eight pixels
// at a time, the texels are fetched together and modulated by the levels of the eight
// pixels, always held to 0..31 (which leaves levels known to stay inside as they are).
template <class Px, class Path>
void span_tex_gouraud(uint16_t* row, int32_t n) {
  const SpanState& s = spanState;
  const AreaColumns area = area_columns();
  // `texels.colours8(u, v)` gives eight texels in the format Tex and `group(dst, texels,
  // levels)` draws eight pixels from them; `pixel(dst, u, v, r, g, b, level)` draws one
  // pixel left over from the interpolated fields.
  const auto rows = [&](const auto& texels, auto&& group, auto&& pixel) {
    for (; n > 0; --n, row += kVramWidth) {
      SpanRow sp;
      if (span_row(area, sp)) {
        Lerp u = span_lerp(sp.left->u, sp.right->u, sp, sp.ws);
        Lerp v = span_lerp(sp.left->v, sp.right->v, sp, sp.ws);
        Lerp r = span_lerp(sp.left->r, sp.right->r, sp, sp.ws);
        Lerp g = span_lerp(sp.left->g, sp.right->g, sp, sp.ws);
        Lerp b = span_lerp(sp.left->b, sp.right->b, sp, sp.ws);
        uint16_t* at = row + sp.ws;
        int32_t pixels = sp.we - sp.ws;
        if (const int32_t groups = pixels >= simd::kPixels && texel_groups_allowed() ? pixels / simd::kPixels : 0;
            groups > 0) {
          simd::Ramp pr = simd::ramp(r.value, r.step), pg = simd::ramp(g.value, g.step),
                     pb = simd::ramp(b.value, b.step);
          texel_groups<false>(at, pixels, u, v, texels, [&](uint16_t* dst, auto t) {
            const simd::Levels l{simd::next_levels8(pr), simd::next_levels8(pg), simd::next_levels8(pb)};
            group(dst, t, l);
          });
          const int32_t done = groups * simd::kPixels;
          r.value = add_wrap(r.value, mul_wrap(done, r.step));
          g.value = add_wrap(g.value, mul_wrap(done, g.step));
          b.value = add_wrap(b.value, mul_wrap(done, b.step));
        }
        const auto run = [&](auto level) {
          for (; pixels > 0; --pixels, ++at) {
            pixel(at, u.value, v.value, r.value, g.value, b.value, level);
            u.value = add_wrap(u.value, u.step);
            v.value = add_wrap(v.value, v.step);
            r.value = add_wrap(r.value, r.step);
            g.value = add_wrap(g.value, g.step);
            b.value = add_wrap(b.value, b.step);
          }
        };
        if (levels_inside(r, pixels) && levels_inside(g, pixels) && levels_inside(b, pixels)) run(InsideLevel{});
        else run(HeldLevel{});
      }
      // Both sides stepped here, not through advance_sides: called out of line, as the
      // compiler chooses to for some forms of this file, that costs a call per row.
      advance_side<kFieldsUV | kFieldsRGB>(spanState.backEdge, spanState.backStep);
      advance_side<kFieldsUV | kFieldsRGB>(spanState.fwdEdge, spanState.fwdStep);
    }
  };
  // The drawing of eight pixels from texels of the format Tex, leaving the background where
  // a texel is 0 when Test.
  const auto modulated = [](auto tex, auto test) {
    using Tex = decltype(tex);
    return [](uint16_t* at, auto texels, const simd::Levels& l) {
      const auto drawn = simd::pack<Px>(simd::modulate<Tex>(l, texels));
      if constexpr (decltype(test)::value) simd::store(at, simd::drawn_over(texels, drawn, simd::load(at)));
      else simd::store(at, drawn);
    };
  };
  const uint32_t* grey = grey_table();
  const auto by_colour = [&](auto path) {
    rows(path, modulated(Px{}, std::true_type{}),
         [&](uint16_t* at, int32_t u, int32_t v, int32_t r, int32_t g, int32_t b, auto level) {
           using Level = decltype(level);
           if (const uint16_t c = path.colour(u, v))
             *at = modulate_gouraud<Px>(grey_rows<Px>(grey, c), Level::at(r), Level::at(g), Level::at(b));
         });
  };

  if constexpr (std::is_same_v<Path, Path4>) {
    // The expanded CLUT holds the entries of the PSX plane.
    const Path4 path = Path4::of(s);
    const ExpandedClutEntry* clut = s.expanded_clut;
    struct ExpandedTexels {
      Path4 path;
      const ExpandedClutEntry* clut;
      auto colours8(simd::Ramp& u, simd::Ramp& v) const {
        uint32_t indices[simd::kPixels];
        path.indices8(u, v, indices);
        return simd::gather([&](int k) { return clut[indices[k]].raw; });
      }
    };
    const ExpandedTexels texels{path, clut};
    if (s.zero_entry_flag) {
      rows(texels, modulated(PsxPixel{}, std::true_type{}),
           [&](uint16_t* at, int32_t u, int32_t v, int32_t r, int32_t g, int32_t b, auto level) {
             using Level = decltype(level);
             const ExpandedClutEntry& e = clut[path.index(u, v)];
             if (e.raw != 0) *at = modulate_gouraud<Px>(e.rows, Level::at(r), Level::at(g), Level::at(b));
           });
    } else {
      rows(texels, modulated(PsxPixel{}, std::false_type{}),
           [&](uint16_t* at, int32_t u, int32_t v, int32_t r, int32_t g, int32_t b, auto level) {
             using Level = decltype(level);
             const ExpandedClutEntry& e = clut[path.index(u, v)];
             *at = modulate_gouraud<Px>(e.rows, Level::at(r), Level::at(g), Level::at(b));
           });
    }
  } else {
    by_colour(Path::of(s));
  }
}

}  // namespace

template <class Px>
void install_span_fillers(FillerSlots& slots) {
  SpanFiller* f = slots.span;
  f[kSpanNone] = nullptr;
  f[kSpanFlat] = span_flat<Px>;
  f[kSpanFlatSemi] = span_flat_semi<Px>;
  f[kSpanGouraud] = span_gouraud<Px>;
  f[kSpanGouraudSemi] = span_gouraud_semi<Px>;
  f[kSpanRaw4] = span_tex_raw<Px, Path4>;
  f[kSpanRaw8] = span_tex_raw<Px, Path8>;
  f[kSpanRaw15] = span_tex_raw<Px, Path15>;
  f[kSpanRawSemi4] = span_tex_raw_semi<Px, Path4, false>;
  f[kSpanRawSemi8] = span_tex_raw_semi<Px, Path8, true>;
  f[kSpanRawSemi15] = span_tex_raw_semi<Px, Path15, false>;
  f[kSpanMod4] = span_tex_mod<Px, Path4>;
  f[kSpanMod8] = span_tex_mod<Px, Path8>;
  f[kSpanMod15] = span_tex_mod<Px, Path15>;
  f[kSpanModSemi4] = span_tex_mod_semi<Px, Path4>;
  f[kSpanModSemi8] = span_tex_mod_semi<Px, Path8>;
  f[kSpanModSemi15] = span_tex_mod_semi<Px, Path15>;
  f[kSpanGouraudTex4] = span_tex_gouraud<Px, Path4>;
  f[kSpanGouraudTex8] = span_tex_gouraud<Px, Path8>;
  f[kSpanGouraudTex15] = span_tex_gouraud<Px, Path15>;
}

template void install_span_fillers<Rgb555>(FillerSlots&);
template void install_span_fillers<Rgb565>(FillerSlots&);
