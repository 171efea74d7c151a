// The packed pixel stores against their scalar twins, and the fills and copies that use them
// at every alignment of their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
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
    for (int n = 1; n <= kMaxRun; ++n) {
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
