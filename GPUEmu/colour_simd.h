// The packed (SSE2) forms of the rasteriser's pixel operations, each beside its scalar twin.
// SSE2 is the baseline of every build, so there is no run-time choice: the fillers call the
// packed entry point, the twin is the reference a test holds it to and does the pieces too
// short for a 16-byte register. The fillers never hold intrinsics themselves.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------------------
// Runs of 16-bit pixels written with one colour or copied from another run. The pixels up
// to the first 16-byte boundary of the destination and those after the last one are
// written one at a time; everything between goes out as aligned 16-byte stores. Nothing
// outside the run is read or written.

// Pixels of a 16-byte register.
constexpr int32_t kStoreLanes = 8;

// Pixels from p to its next 16-byte boundary, at most n: the scalar head of a run.
inline int32_t pixels_to_boundary(const uint16_t* p, int32_t n) {
  const int32_t head = int32_t((16u - (reinterpret_cast<uintptr_t>(p) & 15u)) & 15u) / 2;
  return head < n ? head : n;
}

inline void fill_pixels_scalar(uint16_t* dst, int32_t n, uint16_t c) {
  for (int32_t i = 0; i < n; ++i) dst[i] = c;
}

// n pixels of colour c from dst. A pixel address is even, so an odd one cannot occur; a
// destination that is not 2-byte aligned would never reach a boundary and is not allowed.
inline void fill_pixels(uint16_t* dst, int32_t n, uint16_t c) {
  if (n < kStoreLanes) return fill_pixels_scalar(dst, n, c);
  const int32_t head = pixels_to_boundary(dst, n);
  fill_pixels_scalar(dst, head, c);
  dst += head;
  n -= head;
  // Two stores to a step: a loop of one is held back by its own counting on cores that
  // retire two stores a cycle.
  const __m128i v = _mm_set1_epi16(short(c));
  for (; n >= 2 * kStoreLanes; n -= 2 * kStoreLanes, dst += 2 * kStoreLanes) {
    _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + kStoreLanes), v);
  }
  if (n >= kStoreLanes) {
    _mm_store_si128(reinterpret_cast<__m128i*>(dst), v);
    dst += kStoreLanes;
    n -= kStoreLanes;
  }
  fill_pixels_scalar(dst, n, c);
}

// Copies n pixels forward, each read before any later pixel is written: the result of a
// plain copy when the runs do not overlap or dst lies at or before src.
inline void copy_pixels_scalar(uint16_t* dst, const uint16_t* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// The same, 16 bytes at a time: each step loads its groups whole before it stores them, so
// with dst at or before src no pixel is overwritten before it is read.
inline void copy_pixels(uint16_t* dst, const uint16_t* src, int32_t n) {
  if (n < kStoreLanes) return copy_pixels_scalar(dst, src, n);
  const int32_t head = pixels_to_boundary(dst, n);
  copy_pixels_scalar(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  const auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto store = [](uint16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); };
  for (; n >= 4 * kStoreLanes; n -= 4 * kStoreLanes, dst += 4 * kStoreLanes, src += 4 * kStoreLanes) {
    const __m128i a = load(src), b = load(src + kStoreLanes), c = load(src + 2 * kStoreLanes),
                  d = load(src + 3 * kStoreLanes);
    store(dst, a);
    store(dst + kStoreLanes, b);
    store(dst + 2 * kStoreLanes, c);
    store(dst + 3 * kStoreLanes, d);
  }
  for (; n >= kStoreLanes; n -= kStoreLanes, dst += kStoreLanes, src += kStoreLanes) store(dst, load(src));
  copy_pixels_scalar(dst, src, n);
}
