// The packed (SSE2) forms of the rasteriser's pixel operations, each beside its scalar twin.
// SSE2 is the baseline of every build, so there is no run-time choice: the fillers call the
// packed entry point, the twin is the reference a test holds it to and does the pieces too
// short for a 16-byte register. The fillers never hold intrinsics themselves.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------------------
// Runs of 16-bit pixels written with one colour or copied from another run. A run of fewer
// than a register's pixels is written one pixel at a time. A longer one starts and ends with
// an unaligned 16-byte store, at its first and at its last eight pixels, and everything
// between goes out as aligned 16-byte stores; those overlap the two ends and write the same
// values there again. A run of up to two registers' pixels is its two ends alone. Nothing
// outside the run is read or written.

// Pixels of a 16-byte register.
constexpr int32_t kStoreLanes = 8;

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
  if (n < kStoreLanes) return fill_pixels_scalar(dst, n, c);
  const __m128i v = _mm_set1_epi16(short(c));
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
  if (n < kStoreLanes) return copy_pixels_scalar(dst, src, n);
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
