// The packed pixel stores against their scalar twins, and the fills and copies that use them
// at every alignment of their rows. The packed colour operations against their scalar twins
// and the colour tables: every foreground and background level pair of the four blend modes
// with and without mask bits, every level pair of the modulations, the stepped Gouraud
// levels; the rounding of the reciprocal steps and the stepping of the polygon sides against
// their twins; then whole spans of every length 1-40 at every alignment, drawn by the
// fillers, against the scalar operations pixel by pixel, with nothing outside the span written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GPUEmu/colour_simd.h"
#include "GPUEmu/pixel_format.h"
#include "tests/unit/primitive_support.h"

namespace {

// Runs of every length 1-40 starting at every pixel of a 16-byte group, with room around
// them: a store that strays shows in the guards.
constexpr int kMaxRun = 40;
constexpr int kGuard = 16;
constexpr int kBufferPixels = kGuard + kStoreLanes + kMaxRun + kGuard;

struct alignas(16) Buffer {
  uint16_t pixels[kBufferPixels];
};

void randomise(Buffer& b, std::mt19937& rng) {
  for (uint16_t& p : b.pixels) p = uint16_t(rng());
}

// A display colour of the format with random levels and, at random, its mask bit.
template <class Px>
uint16_t random_colour(std::mt19937& rng) {
  return uint16_t(Px::pack(rng() & 31, rng() & 31, rng() & 31) | ((rng() & 1) ? Px::maskBit : 0));
}

template <class Px>
class StoreTwinTest : public ::testing::Test {};
using Formats = ::testing::Types<Rgb555, Rgb565>;
TYPED_TEST_SUITE(StoreTwinTest, Formats);

TYPED_TEST(StoreTwinTest, FillEqualsTheScalarTwinAndWritesOnlyTheRun) {
  std::mt19937 rng(7);
  for (int align = 0; align < kStoreLanes; ++align) {
    for (int n = 0; n <= kMaxRun; ++n) {
      const uint16_t c = random_colour<TypeParam>(rng);
      Buffer before, packed, scalar;
      randomise(before, rng);
      packed = before;
      scalar = before;
      const int first = kGuard + align;
      fill_pixels(packed.pixels + first, n, c);
      fill_pixels_scalar(scalar.pixels + first, n, c);
      for (int i = 0; i < kBufferPixels; ++i) {
        const bool inRun = i >= first && i < first + n;
        ASSERT_EQ(packed.pixels[i], scalar.pixels[i]) << "align " << align << " length " << n << " pixel " << i;
        ASSERT_EQ(scalar.pixels[i], inRun ? c : before.pixels[i]) << "align " << align << " length " << n << " pixel " << i;
      }
    }
  }
}

TYPED_TEST(StoreTwinTest, CopyEqualsTheScalarTwinAndWritesOnlyTheRun) {
  std::mt19937 rng(11);
  for (int dstAlign = 0; dstAlign < kStoreLanes; ++dstAlign) {
    for (int srcAlign = 0; srcAlign < kStoreLanes; ++srcAlign) {
      for (int n = 1; n <= kMaxRun; ++n) {
        Buffer source, before, packed, scalar;
        for (uint16_t& p : source.pixels) p = random_colour<TypeParam>(rng);
        randomise(before, rng);
        packed = before;
        scalar = before;
        const int first = kGuard + dstAlign;
        copy_pixels(packed.pixels + first, source.pixels + kGuard + srcAlign, n);
        copy_pixels_scalar(scalar.pixels + first, source.pixels + kGuard + srcAlign, n);
        for (int i = 0; i < kBufferPixels; ++i) {
          const bool inRun = i >= first && i < first + n;
          const uint16_t expected = inRun ? source.pixels[kGuard + srcAlign + (i - first)] : before.pixels[i];
          ASSERT_EQ(packed.pixels[i], scalar.pixels[i]) << dstAlign << " " << srcAlign << " " << n << " pixel " << i;
          ASSERT_EQ(scalar.pixels[i], expected) << dstAlign << " " << srcAlign << " " << n << " pixel " << i;
        }
      }
    }
  }
}

// --- The primitives that store through them, in both display types -----------------------

using StoreRowTest = PrimitiveTest;

// The rounding of every reciprocal step: halves either side of zero and of odd and even
// integers, the values just beside them, the ends of the range, and the products the steps
// round, a table reciprocal times differences of every size for every table length.
TEST(RoundTwinTest, RoundHalfEvenEqualsTheScalarTwinAndRoundsHalvesToEven) {
  struct Case {
    double v;
    int32_t rounded;
  };
  const Case cases[] = {{0.5, 0},       {1.5, 2},        {2.5, 2},        {-0.5, 0},        {-1.5, -2},
                        {-2.5, -2},     {0.49999999, 0}, {0.50000001, 1}, {-0.50000001, -1}, {1e-300, 0},
                        {2147483646.5, 2147483646},       {-2147483648.0, INT32_MIN},        {2147483647.4, INT32_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(round_half_even(c.v), c.rounded) << c.v;
    EXPECT_EQ(round_half_even_scalar(c.v), c.rounded) << c.v;
  }
  std::mt19937 rng(5);
  for (int length = 1; length < 4096; ++length) {
    const double q = double(float(1.0 / length));
    for (int k = 0; k < 64; ++k) {
      const int32_t difference = int32_t(rng()) >> (rng() % 32);
      const double v = double(difference) * q;
      ASSERT_EQ(round_half_even(v), round_half_even_scalar(v)) << difference << " / " << length;
      const double half = double(int32_t(v)) + 0.5;
      ASSERT_EQ(round_half_even(half), round_half_even_scalar(half)) << half;
    }
  }
}

// The stepping of the sides' fields: every lane choice the sides use and the values that
// wrap, against the scalar twin and the sum modulo 2^32 lane by lane, with the values beside
// the four left as they are.
template <unsigned Lanes>
void check_add_steps4(std::mt19937& rng) {
  const int32_t edges[] = {0, 1, -1, INT32_MAX, INT32_MIN, 0x10000, -0x10000};
  for (int round = 0; round < 200; ++round) {
    int32_t values[6], steps[6];
    for (int k = 0; k < 6; ++k) {
      values[k] = round < 49 ? edges[round % 7] : int32_t(rng());
      steps[k] = round < 49 ? edges[round / 7] : int32_t(rng());
    }
    int32_t packed[6], scalar[6];
    std::memcpy(packed, values, sizeof values);
    std::memcpy(scalar, values, sizeof values);
    add_steps4<Lanes>(packed + 1, steps + 1);
    add_steps4_scalar<Lanes>(scalar + 1, steps + 1);
    for (int k = 0; k < 6; ++k) {
      const bool stepped = k >= 1 && k <= 4 && ((Lanes >> (k - 1)) & 1u);
      const int32_t expected = stepped ? int32_t(uint32_t(values[k]) + uint32_t(steps[k])) : values[k];
      ASSERT_EQ(packed[k], expected) << "lanes " << Lanes << ", value " << k << ", round " << round;
      ASSERT_EQ(scalar[k], expected) << "lanes " << Lanes << ", value " << k << ", round " << round;
    }
  }
}

TEST(StepTwinTest, AddStepsEqualsTheScalarTwinInTheChosenLanesOnly) {
  std::mt19937 rng(11);
  check_add_steps4<0x7>(rng);
  check_add_steps4<0xE>(rng);
  check_add_steps4<0xF>(rng);
  check_add_steps4<0x1>(rng);
  check_add_steps4<0x6>(rng);
  check_add_steps4<0x9>(rng);
}

TEST(ZeroTwinTest, AnyZeroOfSixteenFindsAZeroAtEveryPlace) {
  // A zero at each of the 16 places or none, among entries whose low or high byte alone is 0.
  uint16_t entries[18];
  for (int place = -1; place < 16; ++place) {
    for (int k = 0; k < 18; ++k) entries[k] = k % 2 ? 0x0100 : 0x0001;
    entries[0] = entries[17] = 0;  // outside the 16, never looked at
    if (place >= 0) entries[1 + place] = 0;
    EXPECT_EQ(simd::any_zero16(entries + 1), place >= 0) << place;
    EXPECT_EQ(simd::any_zero16_scalar(entries + 1), place >= 0) << place;
  }
}

// Row y of the display plane (or the PSX plane) from column 0 to 95.
std::vector<uint16_t> row_of(int y, uint32_t plane) {
  const uint16_t* p = psxVram + vram_index(0, uint32_t(y)) + plane;
  return {p, p + 96};
}

void pattern_rows(int y0, int rows) {
  for (int y = y0; y < y0 + rows; ++y)
    for (int x = 0; x < 96; ++x) {
      psxVram[vram_index(x, y)] = uint16_t(x * 7 + y * 131 + 1);
      psxVram[vram_index(x, y) + kDisplayPlaneOffset] = uint16_t(x * 13 + y * 57 + 5);
    }
}

TEST_P(StoreRowTest, FillRowsOfEveryLengthAtEveryColumnOfAGroup) {
  const uint16_t white = levels(31, 31, 31);
  for (int align = 0; align < kStoreLanes; ++align) {
    for (int w = 1; w <= kMaxRun; ++w) {
      const int x = 16 + align;
      pattern_rows(0, 3);
      const std::vector<uint16_t> above = row_of(0, kDisplayPlaneOffset), before = row_of(1, kDisplayPlaneOffset),
                                  below = row_of(2, kDisplayPlaneOffset), psx = row_of(1, 0);
      send({0x02FFFFFFu, xy(x, 1), xy(w, 1)});
      const std::vector<uint16_t> after = row_of(1, kDisplayPlaneOffset);
      for (int i = 0; i < 96; ++i)
        ASSERT_EQ(after[i], i >= x && i < x + w ? white : before[i]) << "x " << x << " width " << w << " pixel " << i;
      ASSERT_EQ(row_of(0, kDisplayPlaneOffset), above);
      ASSERT_EQ(row_of(2, kDisplayPlaneOffset), below);
      ASSERT_EQ(row_of(1, 0), psx);
    }
  }
}

// A copy within the same rows, left and right by every distance up to a little more than
// a group (overlapping its source or not), from every column of a group, is a move in both
// planes.
TEST_P(StoreRowTest, CopyWithinTheSameRowsIsAMoveAtEveryAlignmentAndDistance) {
  for (int align = 0; align < kStoreLanes; ++align) {
    for (int distance = -(kStoreLanes + 1); distance <= kStoreLanes + 1; ++distance) {
      for (int w : {1, 7, 8, 9, 17, 31, 40}) {
        const int sx = 24 + align, dx = sx + distance;
        pattern_rows(0, 1);
        for (uint32_t plane : {0u, kDisplayPlaneOffset}) {
          std::vector<uint16_t> expected = row_of(0, plane);
          std::memmove(expected.data() + dx, expected.data() + sx, size_t(w) * 2);
          send({0x80000000u, xy(sx, 0), xy(dx, 0), xy(w, 1)});
          ASSERT_EQ(row_of(0, plane), expected) << "from " << sx << " to " << dx << " width " << w << " plane " << plane;
          pattern_rows(0, 1);
        }
      }
    }
  }
}

// A raw direct sprite copied without the transparency test from texels of the same rows:
// one that lands to the right of its texels and overlaps them copies them two at a time from
// the left, each pair read before it is written, so a texel it has already written is read
// again; one that lands on them, to their left or apart copies them as they were.
TEST_P(StoreRowTest, DirectSpriteOverItsOwnTexels) {
  for (int shift : {-9, -3, -1, 0, 1, 2, 3, 8}) {
    for (int w : {1, 2, 5, 8, 16, 33}) {
      const int x = 40, u = x - shift;
      pattern_rows(0, 1);
      std::vector<uint16_t> expected = row_of(0, kDisplayPlaneOffset);
      if (shift > 0 && shift < w) {
        int p = 0;
        for (; p + 1 < w; p += 2) {
          const uint16_t a = expected[u + p], b = expected[u + p + 1];
          expected[x + p] = a;
          expected[x + p + 1] = b;
        }
        if (p < w) expected[x + p] = expected[u + p];
      } else {
        std::memmove(expected.data() + x, expected.data() + u, size_t(w) * 2);
      }
      set_texpage(0x8100);  // 15-bit texels from page 0, no transparency test
      send({0x65000000u, xy(x, 0), uv(u, 0), xy(w, 1)});
      ASSERT_EQ(row_of(0, kDisplayPlaneOffset), expected) << "shift " << shift << " width " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothTypes, StoreRowTest, ::testing::ValuesIn(kDisplayTypes));

}  // namespace

// --- Packed colour operations ------------------------------------------------------------

namespace {

constexpr int kLanes = simd::kPixels;
using Lanes = std::array<uint16_t, kLanes>;

__m128i load_lanes(const Lanes& l) { return simd::load(l.data()); }
Lanes lanes_of(__m128i v) {
  Lanes l;
  simd::store(l.data(), v);
  return l;
}

// Runs check.template operator()<Px>() for the display type in force.
template <class Check>
void in_format(int type, Check&& check) {
  if (type == Rgb555::displayType) check.template operator()<Rgb555>();
  else check.template operator()<Rgb565>();
}

// Runs body(mode) for the four blend modes as compile-time constants.
template <class Body>
void each_mode(Body&& body) {
  for (int mode = 0; mode < 4; ++mode) with_blend_mode(mode, body);
}

// A pixel of format Fmt whose channels are level l, l + 11 and l + 23 (mod 32): every
// channel runs through all 32 levels as l does, each with other levels beside it.
template <class Fmt>
uint16_t spread(uint32_t l, bool mask) {
  return uint16_t(Fmt::pack(l, (l + 11) & 31, (l + 23) & 31) | (mask ? Fmt::maskBit : 0));
}

class ColourSimdTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { open_core(GetParam()); }
  void TearDown() override { close_core(); }
};

INSTANTIATE_TEST_SUITE_P(BothFormats, ColourSimdTest, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

// --- The operations ---------------------------------------------------------------------

TEST_P(ColourSimdTest, BlendOfEveryLevelPairEqualsTheTables) {
  in_format(GetParam(), [&]<class Px>() {
    each_mode([&](auto mode) {
      constexpr int kMode = decltype(mode)::value;
      const BlendRows rows = blend_rows(kMode);
      for (int masks = 0; masks < 4; ++masks)
        for (uint32_t f = 0; f < 32; ++f)
          for (uint32_t b0 = 0; b0 < 32; b0 += kLanes) {
            Lanes fg, bk;
            for (int k = 0; k < kLanes; ++k) {
              fg[k] = spread<Px>(f, masks & 1);
              bk[k] = spread<Px>(b0 + uint32_t(k), masks & 2);
            }
            const __m128i fv = load_lanes(fg), bv = load_lanes(bk);
            const Lanes byPixels = lanes_of(simd::blend<Px, kMode>(fv, bv));
            const Lanes byLevels = lanes_of(simd::blend<Px, kMode>(simd::levels<Px>(fv), bv));
            const Lanes masked = lanes_of(simd::blend_when_masked<Px, kMode>(fv, bv));
            for (int k = 0; k < kLanes; ++k) {
              const uint16_t want = blend<Px>(rows, fg[k], bk[k]);
              // The table entries themselves, for the red channel.
              ASSERT_EQ(want & Px::redMask, colourTables.blendTable[kMode][kChannelRed][f * 32 + b0 + uint32_t(k)]);
              ASSERT_EQ(byPixels[k], want) << "mode " << kMode << " f " << f << " b " << b0 + k << " masks " << masks;
              ASSERT_EQ(byLevels[k], want) << "mode " << kMode << " f " << f << " b " << b0 + k << " masks " << masks;
              ASSERT_EQ(masked[k], blend_when_masked<Px>(rows, fg[k], bk[k]))
                  << "mode " << kMode << " f " << f << " b " << b0 + k << " masks " << masks;
            }
          }
    });
  });
}

// Modulation of texels of format Tex (a display format, or the console's own for the
// expanded CLUT) by a primitive's levels and by per-pixel levels.
template <class Px, class Tex>
void check_modulation() {
  const uint32_t* grey = grey_table();
  for (int mask = 0; mask < 2; ++mask)
    for (uint32_t c = 0; c < 32; ++c) {
      const uint32_t cr = c, cg = (c + 7) & 31, cb = (c + 19) & 31;
      const ModRows rows = mod_rows(cr, cg, cb);
      const simd::Levels by = simd::levels_of(cr, cg, cb);
      for (uint32_t t0 = 0; t0 < 32; t0 += kLanes) {
        Lanes texels;
        for (int k = 0; k < kLanes; ++k) texels[k] = spread<Tex>(t0 + uint32_t(k), mask != 0);
        const __m128i tv = load_lanes(texels);
        const Lanes byPrimitive = lanes_of(simd::pack<Px>(simd::modulate<Tex>(by, tv)));
        // Per-pixel levels: lane k has the levels c, c + 7, c + 19 of lane k's own pixel,
        // shifted along by k so that every lane sees another level.
        Lanes lr, lg, lb;
        for (int k = 0; k < kLanes; ++k) {
          lr[k] = uint16_t((cr + uint32_t(k)) & 31);
          lg[k] = uint16_t((cg + uint32_t(k)) & 31);
          lb[k] = uint16_t((cb + uint32_t(k)) & 31);
        }
        const Lanes byPixel =
            lanes_of(simd::pack<Px>(simd::modulate<Tex>({load_lanes(lr), load_lanes(lg), load_lanes(lb)}, tv)));
        for (int k = 0; k < kLanes; ++k) {
          ASSERT_EQ(byPrimitive[k], modulate<Tex>(rows, texels[k])) << "c " << c << " texel " << std::hex << texels[k];
          ASSERT_EQ(byPixel[k], modulate_gouraud<Px>(grey_rows<Tex>(grey, texels[k]), lr[k], lg[k], lb[k]))
              << "c " << c << " texel " << std::hex << texels[k];
        }
      }
    }
}

TEST_P(ColourSimdTest, ModulationOfEveryLevelPairEqualsTheTables) {
  in_format(GetParam(), [&]<class Px>() {
    check_modulation<Px, Px>();
    check_modulation<Px, PsxPixel>();
  });
}

TEST_P(ColourSimdTest, ModulatedTexelsFollowTheMaskBitRule) {
  // Modulated texels with and without the mask bit over every background level: blended by
  // their modulated levels, or written as those levels without the mask bit.
  in_format(GetParam(), [&]<class Px>() {
    const ModRows rows = mod_rows(20, 9, 31);
    const simd::Levels by = simd::levels_of(20, 9, 31);
    each_mode([&](auto mode) {
      constexpr int kMode = decltype(mode)::value;
      const BlendRows t = blend_rows(kMode);
      for (uint32_t l = 0; l < 32; ++l)
        for (uint32_t b0 = 0; b0 < 32; b0 += kLanes) {
          Lanes texels, bk;
          for (int k = 0; k < kLanes; ++k) {
            texels[k] = spread<Px>(l, k & 1);
            bk[k] = spread<Px>(b0 + uint32_t(k), k & 2);
          }
          const __m128i tv = load_lanes(texels);
          const Lanes got =
              lanes_of(simd::blend_when_masked<Px, kMode>(tv, simd::modulate<Px>(by, tv), load_lanes(bk)));
          for (int k = 0; k < kLanes; ++k)
            ASSERT_EQ(got[k], blend_when_masked<Px>(t, texels[k], modulate_channels<Px>(rows, texels[k]), bk[k]))
                << "mode " << kMode << " level " << l << " lane " << k;
        }
    });
  });
}

TEST_P(ColourSimdTest, SteppedLevelsEqualTheHeldLevelOfEachValue) {
  struct Case {
    const char* what;
    int32_t value, step;
  } cases[] = {
      {"rising inside", fx_from_int(2) + 123, 40503},
      {"falling inside", fx_from_int(31) + 65535, -51234},
      {"from below 0", -fx_from_int(3), 30000},
      {"past 31", fx_from_int(30), 65536 * 3 + 7},
      {"far outside", -fx_from_int(20000), fx_from_int(2000)},
      {"wrapping", INT32_MAX - 100000, 70000},
      {"still", fx_from_int(17), 0},
  };
  for (const Case& c : cases) {
    simd::Ramp perPixel = simd::ramp(c.value, c.step);
    simd::Ramp perPair = simd::ramp(c.value, c.step);
    for (int group = 0; group < 4; ++group) {
      const Lanes pixels = lanes_of(simd::next_levels8(perPixel));
      const Lanes pairs = lanes_of(simd::next_pair_levels8(perPair));
      for (int k = 0; k < kLanes; ++k) {
        const int32_t pixel = group * kLanes + k;
        ASSERT_EQ(pixels[k], held_level(add_wrap(c.value, mul_wrap(pixel, c.step)))) << c.what << " pixel " << pixel;
        const int32_t pair = group * kLanes / 2 + k / 2;
        ASSERT_EQ(pairs[k], held_level(add_wrap(c.value, mul_wrap(pair, c.step)))) << c.what << " pair " << pair;
      }
    }
  }
}

// Ramps whose pair levels stay within 0..31 for four groups (sixteen pairs), up to the ends
// of the range: the unheld pair levels are the levels of the values as they are.
TEST_P(ColourSimdTest, PairLevelsKnownInsideEqualTheLevelOfEachValue) {
  struct Case {
    const char* what;
    int32_t value, step;
  } cases[] = {
      {"rising", fx_from_int(2) + 123, 40503},
      {"falling", fx_from_int(31) + 65535, -51234},
      {"from 0 to the top", 0, (fx_from_int(32) - 1) / 15},
      {"from the top to 0", fx_from_int(32) - 1, -((fx_from_int(32) - 1) / 15)},
      {"still", fx_from_int(17), 0},
      {"still at 0", 0, 0},
  };
  for (const Case& c : cases) {
    simd::Ramp perPair = simd::ramp(c.value, c.step);
    for (int group = 0; group < 4; ++group) {
      const Lanes pairs = lanes_of(simd::next_pair_levels8_inside(perPair));
      for (int k = 0; k < kLanes; ++k) {
        const int32_t pair = group * kLanes / 2 + k / 2;
        const int32_t value = add_wrap(c.value, mul_wrap(pair, c.step));
        ASSERT_TRUE(value >= 0 && value < fx_from_int(32)) << c.what << " pair " << pair << " is not inside";
        ASSERT_EQ(pairs[k], uint16_t(colour_level(value))) << c.what << " pair " << pair;
      }
    }
  }
}

// --- Spans drawn by the fillers -----------------------------------------------------------

constexpr int kRowY = 400;  // the display-plane row the spans are drawn on, below the textures
constexpr int kMaxLength = 40;
constexpr int kAlignments = kLanes;  // first columns 64 .. 71: every place in a 16-byte block

uint16_t* display_row(int y) { return psxVram + kDisplayPlaneOffset + uint32_t(y) * kVramWidth; }

// A span of one row from column first, `length` pixels, with the given fields at its ends.
struct SpanEnds {
  int32_t first, length;
  PolyEdge left, right;
};

// Sides of exactly the span's ends (the fraction of x is kept below one pixel).
void set_sides(const SpanEnds& s, std::mt19937& rng) {
  spanState.backEdge = s.left;
  spanState.fwdEdge = s.right;
  spanState.backEdge.x = fx_from_int(s.first) + int32_t(rng() & 0xFFFF);
  spanState.fwdEdge.x = fx_from_int(s.first + s.length) + int32_t(rng() & 0xFFFF);
  spanState.backStep = {};
  spanState.fwdStep = {};
}

// A field's value at column x of the span, as the fillers interpolate it.
int32_t field_at(int32_t left, int32_t right, const SpanEnds& s, int32_t x) {
  return add_wrap(left, mul_wrap(x - s.first, recip_step(sub_wrap(right, left), s.length)));
}

// A colour value near the levels 0..31, a little outside at times.
int32_t random_colour(std::mt19937& rng) { return int32_t(rng() % uint32_t(fx_from_int(36))) - fx_from_int(2); }

class SpanSimdTest : public ColourSimdTest {
 protected:
  void SetUp() override {
    open_core_for_drawing(GetParam(), {.area = {{0, 0, 1023, 511}}, .freshSpans = true});
  }

  // Draws every length and alignment with `filler` over random backgrounds; for each pixel
  // of the span `want(x, background)` is the scalar result, and every other pixel of the
  // row and of the rows around it must keep its value. `prepare(ends)` sets the span's
  // fields and whatever else the filler reads.
  template <class Prepare, class Want>
  void check_spans(const char* what, SpanFiller filler, Prepare&& prepare, Want&& want) {
    std::mt19937 rng(17);
    for (int32_t length = 1; length <= kMaxLength; ++length)
      for (int32_t a = 0; a < kAlignments; ++a) {
        SpanEnds s{64 + a, length, {}, {}};
        prepare(s, rng);
        for (int y = kRowY - 1; y <= kRowY + 1; ++y)
          for (int x = 0; x < kVramWidth; ++x) display_row(y)[x] = uint16_t(rng());
        const std::vector<uint16_t> before(display_row(kRowY - 1), display_row(kRowY + 2));
        set_sides(s, rng);
        filler(display_row(kRowY), 1);
        for (int dy = 0; dy < 3; ++dy)
          for (int x = 0; x < kVramWidth; ++x) {
            const uint16_t was = before[size_t(dy * kVramWidth + x)];
            const bool inSpan = dy == 1 && x >= s.first && x < s.first + length;
            ASSERT_EQ(display_row(kRowY - 1 + dy)[x], inSpan ? want(s, x, was) : was)
                << what << ", length " << length << ", first " << s.first << ", row " << dy - 1 << ", column " << x;
          }
      }
  }
};

// Texture page 0 at (0, 0) in each mode: random indices in the PSX plane's rows 0-255 and
// random 15-bit texels in the display plane's, one in eight of them 0 and half of them with
// the mask bit; the CLUT of such entries at (0, 500) in both planes.
constexpr uint16_t kClutWord = 500u << 6;
void random_textures() {
  std::mt19937 rng(5);
  const auto texel = [&]() { return rng() % 8 == 0 ? uint16_t(0) : uint16_t(rng() | 1); };
  for (uint32_t i = 0; i < 256 * uint32_t(kVramWidth); ++i) psxVram[i] = uint16_t(rng());
  for (int x = 0; x < 256; ++x) {
    psxVram[vram_index(uint32_t(x), 500)] = texel();
    display_row(500)[x] = texel();
  }
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) display_row(y)[x] = texel();
}

// Texel (tu, tv) of the page in a mode: the CLUT entry (clut: entry 0) or the 15-bit texel.
// Rows wrap at 256, columns run on (to the left of column 0 too).
uint16_t page_texel(int texMode, const uint16_t* clut, int32_t tu, int32_t tv) {
  const uint32_t base = texMode == kTex15Bit ? kDisplayPlaneOffset : 0;
  const int perWordLog2 = texMode == kTex4Bit ? 2 : texMode == kTex8Bit ? 1 : 0;
  const uint16_t word = psxVram[vram_wrap(base + (uint32_t(tv & 255) << 10) + uint32_t(tu >> perWordLog2))];
  if (texMode == kTex15Bit) return word;
  const int bits = 16 >> perWordLog2;
  return clut[(word >> ((tu & ((1 << perWordLog2) - 1)) * bits)) & ((1 << bits) - 1)];
}
template <int TexMode>
uint16_t texel_at(const SpanEnds& s, int32_t x, const uint16_t* clut) {
  return page_texel(TexMode, clut, tex_int(field_at(s.left.u, s.right.u, s, x)),
                    tex_int(field_at(s.left.v, s.right.v, s, x)));
}

// u and v at random between columns -64 and 900 (so that 15-bit texels stay in the rows
// above the span's) and rows -300 and 600, stepping either way; with oneRow, v is the same
// at both ends, so the span reads one texture row.
void random_uv(SpanEnds& s, std::mt19937& rng, bool oneRow = false) {
  for (PolyEdge* e : {&s.left, &s.right}) {
    e->u = int32_t(rng() % uint32_t(964 << 10)) - (64 << 10);
    e->v = int32_t(rng() % uint32_t(900 << 10)) - (300 << 10);
  }
  if (oneRow) s.right.v = s.left.v;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SpanSimdTest, ::testing::Values(15, 16),
                         [](const auto& info) { return info.param == 15 ? "Rgb555" : "Rgb565"; });

template <class Px>
uint16_t gouraud_colour(const SpanEnds& s, int32_t x) {
  // The colour of a pixel pair (2k, 2k + 1) is that of its even pixel, if that is in the span.
  const int32_t at = (x & 1) && x - 1 >= s.first ? x - 1 : x;
  return Px::pack(held_level(field_at(s.left.r, s.right.r, s, at)), held_level(field_at(s.left.g, s.right.g, s, at)),
                  held_level(field_at(s.left.b, s.right.b, s, at)));
}

TEST_P(SpanSimdTest, FlatSemiSpansEqualTheScalarBlend) {
  in_format(GetParam(), [&]<class Px>() {
    for (int mode = 0; mode < 4; ++mode) {
      set_texpage(uint32_t(mode) << 5);
      uint16_t colour = 0;
      check_spans(
          "flat semi", fillerSlots.span[kSpanFlatSemi],
          [&](SpanEnds&, std::mt19937& rng) {
            colour = uint16_t(rng()) & uint16_t(~Px::maskBit);
            spanState.flatColour = colour;
          },
          [&](const SpanEnds&, int32_t, uint16_t bk) { return blend<Px>(blend_rows(mode), colour, bk); });
    }
  });
}

TEST_P(SpanSimdTest, GouraudSpansEqualTheScalarPairs) {
  in_format(GetParam(), [&]<class Px>() {
    const auto levels = [](SpanEnds& s, std::mt19937& rng) {
      for (PolyEdge* e : {&s.left, &s.right}) {
        e->r = random_colour(rng);
        e->g = random_colour(rng);
        e->b = random_colour(rng);
      }
    };
    check_spans("Gouraud", fillerSlots.span[kSpanGouraud], levels,
                [](const SpanEnds& s, int32_t x, uint16_t) { return gouraud_colour<Px>(s, x); });
    for (int mode = 0; mode < 4; ++mode) {
      set_texpage(uint32_t(mode) << 5);
      check_spans("Gouraud semi", fillerSlots.span[kSpanGouraudSemi], levels,
                  [&](const SpanEnds& s, int32_t x, uint16_t bk) {
                    return blend<Px>(blend_rows(mode), gouraud_colour<Px>(s, x), bk);
                  });
    }
  });
}

TEST_P(SpanSimdTest, TexturedSpansEqualTheScalarRules) {
  // The fillers that interpolate u and v alone, in every texture and blend mode: a texel of 0
  // leaves the background; raw texels are written, or blended (8-bit ones only with the mask
  // bit); modulated ones are written by their modulated levels, or, semi-transparent, blended
  // by them when they have the mask bit. A 4-bit CLUT said to have no entry 0 is drawn
  // without the transparency test, and so is one that has none (row 501) when said to have
  // one. Spans whose v does not step read one texture row.
  in_format(GetParam(), [&]<class Px>() {
    random_textures();
    for (int k = 0; k < 256; ++k) display_row(501)[k] = uint16_t(0x0101 * (k % 255) + 1);
    ASSERT_TRUE(simd::any_zero16(display_row(500))) << "the test's transparent texels";
    enum Rule { kRaw, kRawUntested, kRawSemi, kModulated, kModulatedSemi };
    const struct Filler {
      const char* what;
      uint32_t command;  // the filler of a textured polygon of these bits
      Rule rule;
      int clutRow;
    } fillers[] = {{"raw", kPolyTextured | kPolyRaw, kRaw, 500},
                   {"raw, no entry 0", kPolyTextured | kPolyRaw, kRawUntested, 500},
                   {"raw, a CLUT without 0", kPolyTextured | kPolyRaw, kRaw, 501},
                   {"raw semi", kPolyTextured | kPolyRaw | kPolySemi, kRawSemi, 500},
                   {"modulated", kPolyTextured, kModulated, 500},
                   {"modulated semi", kPolyTextured | kPolySemi, kModulatedSemi, 500}};
    for (const Filler& f : fillers)
      for (int texMode : {kTex4Bit, kTex8Bit, kTex15Bit})
        for (int mode = 0; mode < 4 && ((f.rule != kRawUntested && f.clutRow == 500) || texMode == kTex4Bit); ++mode)
          for (const bool oneRow : {false, true}) {
            set_texpage((uint32_t(texMode) << 7) | (uint32_t(mode) << 5));
            spanState.texelBase = texMode == kTex15Bit ? kDisplayPlaneOffset : 0;
            spanState.clutBase = display_row(f.clutRow);
            spanState.premodulated = false;
            spanState.zero_entry_flag = f.rule != kRawUntested;
            const BlendRows t = blend_rows(mode);
            ModRows rows{};
            const std::string what = std::string(f.what) + (oneRow ? ", one texture row" : "");
            check_spans(
                what.c_str(), span_filler(f.command),
                [&](SpanEnds& s, std::mt19937& r) {
                  random_uv(s, r, oneRow);
                  rows = mod_rows(r() % 32, r() % 32, r() % 32);
                  spanState.modRows = rows;
                },
                [&](const SpanEnds& s, int32_t x, uint16_t bk) -> uint16_t {
                  const uint16_t c = texMode == kTex4Bit   ? texel_at<kTex4Bit>(s, x, display_row(f.clutRow))
                                     : texMode == kTex8Bit ? texel_at<kTex8Bit>(s, x, display_row(f.clutRow))
                                                           : texel_at<kTex15Bit>(s, x, nullptr);
                  if (f.rule == kRawUntested) return c;
                  if (c == 0) return bk;
                  switch (f.rule) {
                    case kRaw: return c;
                    case kRawSemi: return texMode == kTex8Bit ? blend_when_masked<Px>(t, c, bk) : blend<Px>(t, c, bk);
                    case kModulated: return modulate<Px>(rows, c);
                    default: return blend_when_masked<Px>(t, c, modulate_channels<Px>(rows, c), bk);
                  }
                });
          }
  });
}

TEST_P(SpanSimdTest, GouraudTexturedSpansEqualTheScalarModulation) {
  // Per-pixel levels, a little outside 0..31 at times; 4-bit textures from the expanded CLUT
  // of the PSX plane's entries, with a zero entry and without one.
  in_format(GetParam(), [&]<class Px>() {
    random_textures();
    const uint16_t* psxClut = psxVram + clut_index(kClutWord);
    const uint32_t* grey = grey_table();
    struct Case {
      const char* what;
      int texMode;
      bool zeroEntry;
    } cases[] = {{"4-bit with a zero entry", kTex4Bit, true},
                 {"4-bit", kTex4Bit, false},
                 {"8-bit", kTex8Bit, true},
                 {"15-bit", kTex15Bit, true}};
    for (const Case& c : cases) {
      psxVram[clut_index(kClutWord) + 3] = c.zeroEntry ? 0 : 0x1234;
      for (int k = 0; k < 16; ++k) ASSERT_TRUE(c.zeroEntry || psxClut[k] != 0);
      set_texpage(uint32_t(c.texMode) << 7);
      spanState.texelBase = c.texMode == kTex15Bit ? kDisplayPlaneOffset : 0;
      GPUEMU_InvalidateClutCache();
      clut_setup(kClutWord, true);
      ASSERT_EQ(spanState.zero_entry_flag, c.zeroEntry) << c.what;
      check_spans(
          c.what, span_filler(kPolyGouraud | kPolyTextured),
          [&](SpanEnds& s, std::mt19937& r) {
            random_uv(s, r);
            for (PolyEdge* e : {&s.left, &s.right}) {
              e->r = random_colour(r);
              e->g = random_colour(r);
              e->b = random_colour(r);
            }
          },
          [&](const SpanEnds& s, int32_t x, uint16_t bk) -> uint16_t {
            const uint32_t lr = held_level(field_at(s.left.r, s.right.r, s, x)),
                           lg = held_level(field_at(s.left.g, s.right.g, s, x)),
                           lb = held_level(field_at(s.left.b, s.right.b, s, x));
            if (c.texMode == kTex4Bit) {
              const uint16_t e = texel_at<kTex4Bit>(s, x, psxClut);
              return e == 0 ? bk : modulate_gouraud<Px>(grey_rows<PsxPixel>(grey, e), lr, lg, lb);
            }
            const uint16_t t = c.texMode == kTex8Bit ? texel_at<kTex8Bit>(s, x, display_row(500))
                                                     : texel_at<kTex15Bit>(s, x, nullptr);
            return t == 0 ? bk : modulate_gouraud<Px>(grey_rows<Px>(grey, t), lr, lg, lb);
          });
    }
  });
}

}  // namespace
