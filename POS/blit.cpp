// The blit engine (module POS/Vga): puts one frame on the screen. It picks the target (the
// locked primary surface, or the conversion buffer for a partly covered window), the scaler
// from the ratio of the sizes, and per frame one row routine for the pair of depths and the
// zoom mode; the routines convert 16-bit (RGB555) and 24-bit (red, green, blue) sources to
// the screen's 16, 24 or 32 bits, at factor 1 or 2 across, and average neighbours with
// field masks two pixels at a time. The vertical repetition of stretch is left to the
// display's in-surface row copy, so the CPU writes only half of the rows.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "POS/bmp.h"
#include "POS/dd_errors.h"
#include "POS/pos.h"
#include "POS/vga_internal.h"

namespace {

// ---------------------------------------------------------------------------------------
// Pixel access. Rows may start at any byte (a window's client area can begin on any
// column), so words are moved with memcpy, which compiles to plain loads and stores.
// ---------------------------------------------------------------------------------------

inline uint32_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store16(uint8_t* p, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// RGB555 to 8 bits per channel: each 5-bit level shifted up by 3.
inline uint32_t red8(uint32_t p) { return (p >> 7) & 0xF8; }
inline uint32_t green8(uint32_t p) { return (p >> 2) & 0xF8; }
inline uint32_t blue8(uint32_t p) { return (p << 3) & 0xF8; }
// RGB555 as the 32-bit word 0x00RRGGBB.
inline uint32_t word_of_555(uint32_t p) { return (red8(p) << 16) | (green8(p) << 8) | blue8(p); }

// ---------------------------------------------------------------------------------------
// The two 16-bit screen layouts. Their masks clear the lowest bit of every field that has a
// neighbour above it (and RGB555's spare top bit), so that two masked pixels can be added
// without a field carrying into the next.
// ---------------------------------------------------------------------------------------

struct Screen555 {
  static constexpr uint32_t kPairMask = 0x7BDE7BDFu;
  static constexpr uint32_t kMask = 0x7BDFu;
  static uint32_t from_rgb(uint32_t r, uint32_t g, uint32_t b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }
};

struct Screen565 {
  static constexpr uint32_t kPairMask = 0xF7DEF7DFu;
  static constexpr uint32_t kMask = 0xF7DFu;
  static uint32_t from_rgb(uint32_t r, uint32_t g, uint32_t b) { return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); }
};

// Average of two words of two pixels each: the 33-bit sum of the masked words, halved.
template <class Screen>
inline uint32_t average_pair(uint32_t a, uint32_t b) {
  const uint32_t ma = a & Screen::kPairMask, mb = b & Screen::kPairMask;
  return (ma >> 1) + (mb >> 1) + (ma & mb & 1u);
}
template <class Screen>
inline uint32_t average_one(uint32_t p, uint32_t q) {
  return ((p & Screen::kMask) + (q & Screen::kMask)) >> 1;
}

// Byte orders of a 3-byte source pixel (red, green, blue) in a 24- or 32-bit target.
struct RedLow {
  static uint32_t word(const uint8_t* s) { return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16); }
};
struct BlueLow {
  static uint32_t word(const uint8_t* s) { return uint32_t(s[2]) | (uint32_t(s[1]) << 8) | (uint32_t(s[0]) << 16); }
};
template <class Order>
inline void put3(uint8_t* d, const uint8_t* s) {
  const uint32_t w = Order::word(s);
  d[0] = uint8_t(w);
  d[1] = uint8_t(w >> 8);
  d[2] = uint8_t(w >> 16);
}

// ---------------------------------------------------------------------------------------
// Row routines. `w` source pixels, a multiple of 4.
// ---------------------------------------------------------------------------------------

using RowFn = void (*)(const uint8_t* s, uint8_t* d, int32_t w);

// 16 to 16: a plain copy, including a last group of 4 pixels when w is not a multiple of 8.
void row_16_16(const uint8_t* s, uint8_t* d, int32_t w) { std::memcpy(d, s, size_t(w) * 2); }

// 3-byte pixels are packed into whole words: four of them make three.
void row_16_24(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 8, d += 12) {
    const uint32_t a = word_of_555(load16(s)), b = word_of_555(load16(s + 2));
    const uint32_t c = word_of_555(load16(s + 4)), e = word_of_555(load16(s + 6));
    store32(d, a | b << 24);
    store32(d + 4, b >> 8 | c << 16);
    store32(d + 8, c >> 16 | e << 8);
  }
}

void row_16_32(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 4, d += 8) {
    const uint32_t pair = load32(s);
    store32(d, word_of_555(pair & 0xFFFF));
    store32(d + 4, word_of_555(pair >> 16));
  }
}

template <class Screen>
void row_24_16(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 12, d += 8)
    for (int i = 0; i < 4; ++i) store16(d + 2 * i, Screen::from_rgb(s[3 * i], s[3 * i + 1], s[3 * i + 2]));
}

template <class Order>
void row_24_24(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 3, d += 3) put3<Order>(d, s);
}

template <class Order>
void row_24_32(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 12, d += 16)
    for (int i = 0; i < 4; ++i) store32(d + 4 * i, Order::word(s + 3 * i));
}

// Doubling: every source pixel into two neighbouring target pixels.
void row2_16_16(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 4, d += 8) {
    const uint32_t pair = load32(s);
    const uint32_t lo = pair & 0xFFFF, hi = pair >> 16;
    store32(d, lo | (lo << 16));
    store32(d + 4, hi | (hi << 16));
  }
}

void row2_16_24(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 4, d += 12) {
    const uint32_t pair = load32(s);
    const uint32_t a = word_of_555(pair & 0xFFFF), b = word_of_555(pair >> 16);
    store32(d, a | a << 24);
    store32(d + 4, a >> 8 | b << 16);
    store32(d + 8, b >> 16 | b << 8);
  }
}

void row2_16_32(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 4, d += 16) {
    const uint32_t pair = load32(s);
    const uint32_t lo = word_of_555(pair & 0xFFFF), hi = word_of_555(pair >> 16);
    store32(d, lo);
    store32(d + 4, lo);
    store32(d + 8, hi);
    store32(d + 12, hi);
  }
}

template <class Screen>
void row2_24_16(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 12, d += 16)
    for (int i = 0; i < 4; ++i) {
      const uint32_t p = Screen::from_rgb(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
      store32(d + 4 * i, p | (p << 16));
    }
}

template <class Order>
void row2_24_24(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 12, d += 24)
    for (int i = 0; i < 4; ++i) {
      put3<Order>(d + 6 * i, s + 3 * i);
      put3<Order>(d + 6 * i + 3, s + 3 * i);
    }
}

template <class Order>
void row2_24_32(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 3; s != end; s += 12, d += 32)
    for (int i = 0; i < 4; ++i) {
      const uint32_t p = Order::word(s + 3 * i);
      store32(d + 8 * i, p);
      store32(d + 8 * i + 4, p);
    }
}

// Interline across: every pixel followed by a black one.
void row2_interline(const uint8_t* s, uint8_t* d, int32_t w) {
  for (const uint8_t* end = s + size_t(w) * 2; s != end; s += 4, d += 8) {
    const uint32_t pair = load32(s);
    store32(d, pair & 0xFFFF);
    store32(d + 4, pair >> 16);
  }
}

// Filtered across: every pixel followed by the average of it and its right neighbour; the
// last pixel's neighbour is `next`, the source pixel right of the row.
template <class Screen>
void row2_filtered(const uint8_t* s, uint8_t* d, int32_t w, uint32_t next) {
  const uint8_t* last = s + size_t(w - 1) * 2;
  for (; s != last; s += 2, d += 4) {
    const uint32_t p = load16(s);
    store32(d, p | (average_one<Screen>(p, load16(s + 2)) << 16));
  }
  const uint32_t p = load16(s);
  store32(d, p | (average_one<Screen>(p, next) << 16));
}

// A row of averages of two source rows, at factor 1 or (doubled) 2 across.
template <class Screen>
void row_average(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t w) {
  for (const uint8_t* end = a + size_t(w) * 2; a != end; a += 4, b += 4, d += 4)
    store32(d, average_pair<Screen>(load32(a), load32(b)));
}
template <class Screen>
void row2_average(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t w) {
  for (const uint8_t* end = a + size_t(w) * 2; a != end; a += 4, b += 4, d += 8) {
    const uint32_t m = average_pair<Screen>(load32(a), load32(b));
    const uint32_t lo = m & 0xFFFF, hi = m >> 16;
    store32(d, lo | (lo << 16));
    store32(d + 4, hi | (hi << 16));
  }
}

using PairFn = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t w);

// The converter for a pair of depths, or none for a pair the engine does not draw.
RowFn converter(int srcBpp, const Bitmap& target, bool doubling) {
  const bool target565 = target.format == kFormatRgb565;
  // 3-byte sources keep their order on screens that want red lowest and exchange red and
  // blue on all others, the 124 and 132 screens that want blue lowest.
  const bool redLow = target.format == kFormatRgb24 || target.format == kFormatRgb32;
  if (srcBpp == 16) {
    switch (target.bpp) {
      case 16: return doubling ? row2_16_16 : row_16_16;
      case 24: return doubling ? row2_16_24 : row_16_24;
      case 32: return doubling ? row2_16_32 : row_16_32;
      default: return nullptr;
    }
  }
  if (srcBpp == 24) {
    switch (target.bpp) {
      case 16:
        if (target565) return doubling ? row2_24_16<Screen565> : row_24_16<Screen565>;
        return doubling ? row2_24_16<Screen555> : row_24_16<Screen555>;
      case 24:
        if (redLow) return doubling ? row2_24_24<RedLow> : row_24_24<RedLow>;
        return doubling ? row2_24_24<BlueLow> : row_24_24<BlueLow>;
      case 32:
        if (redLow) return doubling ? row2_24_32<RedLow> : row_24_32<RedLow>;
        return doubling ? row2_24_32<BlueLow> : row_24_32<BlueLow>;
      default: return nullptr;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The work of one scaler call
// ---------------------------------------------------------------------------------------

struct Job {
  Bitmap* source;
  Bitmap* target;
  int32_t left, top, w, h;  // source columns and rows
  int32_t x, y;             // target pixel of the picture's top-left corner
  const uint8_t* src;       // first source row, once locked
  uint8_t* dst;             // target pixel (x, y), once locked
};

// Rounds the source columns to multiples of 4 and keeps every read inside the source bitmap
// and every write inside the target: a rectangle reaching past the source, or a picture
// reaching past the target's edges, is cut to the part that fits (in whole groups of 4
// source columns). False when nothing is left. Worked in 64 bits, so that no rectangle can
// overflow the arithmetic.
bool plan(Job& j, Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, int32_t fx, int32_t fy) {
  int64_t left = rect.left & ~3, right = rect.right & ~3;
  int64_t top = rect.top, bottom = rect.bottom;
  int64_t tx = x, ty = y;
  // Source columns and rows before the bitmap's first.
  if (left < 0) {
    tx -= left * fx;
    left = 0;
  }
  if (top < 0) {
    ty -= top * fy;
    top = 0;
  }
  right = std::min<int64_t>(right, source->width & ~3);
  bottom = std::min<int64_t>(bottom, source->height);
  // Columns and rows whose target pixels would lie left of or above the target.
  if (tx < 0) {
    const int64_t skip = ((-tx + fx - 1) / fx + 3) & ~int64_t(3);
    left += skip;
    tx += skip * fx;
  }
  if (ty < 0) {
    const int64_t skip = (-ty + fy - 1) / fy;
    top += skip;
    ty += skip * fy;
  }
  right = std::min(right, left + (((target->width - tx) / fx) & ~int64_t(3)));
  bottom = std::min(bottom, top + (target->height - ty) / fy);
  if (right <= left || bottom <= top) return false;
  j = Job{source, target, int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top),
          int32_t(tx), int32_t(ty), nullptr, nullptr};
  return true;
}

bool lock(Job& j) {
  const uint8_t* s = BMP_Lock(j.source);
  if (!s) return false;
  uint8_t* d = BMP_Lock(j.target);
  if (!d) {
    BMP_Unlock(j.source);
    return false;
  }
  j.src = s + size_t(j.top) * size_t(j.source->pitch) + size_t(j.left) * j.source->bpp / 8;
  j.dst = d + size_t(j.y) * size_t(j.target->pitch) + size_t(j.x) * j.target->bpp / 8;
  return true;
}

void unlock(Job& j) {
  BMP_Unlock(j.target);
  BMP_Unlock(j.source);
}

// h source rows through one row routine, the target advancing `rowStep` rows each.
void run_rows(const Job& j, RowFn row, int32_t rowStep) {
  const uint8_t* s = j.src;
  uint8_t* d = j.dst;
  const ptrdiff_t targetStep = ptrdiff_t(j.target->pitch) * rowStep;
  for (int32_t i = 0; i < j.h; ++i, s += j.source->pitch, d += targetStep) row(s, d, j.w);
}

// Target rows 2i from source row i and 2i+1 from the average of rows i and i+1; the last
// source row fills both of its target rows.
void run_averaged_rows(const Job& j, RowFn copy, PairFn average) {
  const uint8_t* s = j.src;
  uint8_t* d = j.dst;
  const ptrdiff_t sp = j.source->pitch, tp = j.target->pitch;
  for (int32_t i = 0; i < j.h - 1; ++i, s += sp, d += 2 * tp) {
    copy(s, d, j.w);
    average(s, s + sp, d + tp, j.w);
  }
  copy(s, d, j.w);
  copy(s, d + tp, j.w);
}

bool rgb565(const Bitmap& target) { return target.format == kFormatRgb565; }

// Filtered 2 x 2: every pixel twice across, and between two source rows a row of their
// averages, also twice across.
void vga_filter_2x2(const Job& j) {
  run_averaged_rows(j, row2_16_16, rgb565(*j.target) ? row2_average<Screen565> : row2_average<Screen555>);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Scalers
// ---------------------------------------------------------------------------------------

void vga_blit_1x(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, int32_t rowStep,
                 uint8_t mode) {
  if (mode == kBlitFiltered && !(target->bpp == 16 && source->bpp != 24)) mode = kBlitStretch;
  Job j;
  if (!plan(j, source, rect, target, x, y, 1, rowStep)) return;
  // Filtered keeps only a 16-bit target, where a 16-bit source has the plain copy.
  const RowFn row = converter(source->bpp, *target, false);
  if (!row || !lock(j)) return;
  if (mode == kBlitFiltered && rowStep == 2)
    run_averaged_rows(j, row, rgb565(*target) ? row_average<Screen565> : row_average<Screen555>);
  else
    run_rows(j, row, rowStep);
  unlock(j);
  if (rowStep == 2 && mode == kBlitStretch) vga_duplicate_rows(target, j.x, j.y, j.w, j.h);
}

void vga_blit_2x2(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, uint8_t mode) {
  if (mode == kBlitFiltered && !(source->bpp == 16 && target->bpp == 16)) mode = kBlitStretch;
  Job j;
  if (!plan(j, source, rect, target, x, y, 2, 2)) return;
  const RowFn row = converter(source->bpp, *target, true);
  if (!row || !lock(j)) return;
  if (mode == kBlitFiltered)
    vga_filter_2x2(j);
  else
    run_rows(j, row, 2);
  unlock(j);
  if (mode == kBlitStretch) vga_duplicate_rows(target, j.x, j.y, 2 * j.w, j.h);
}

void vga_blit_2x1(Bitmap* source, const PlatRect& rect, Bitmap* target, int32_t x, int32_t y, uint8_t mode) {
  const bool both16 = source->bpp == 16 && target->bpp == 16;
  if ((mode == kBlitFiltered || mode == kBlitInterline) && !both16) mode = kBlitStretch;
  Job j;
  if (!plan(j, source, rect, target, x, y, 2, 1)) return;
  const RowFn row = mode == kBlitInterline ? row2_interline : converter(source->bpp, *target, true);
  if (!row || !lock(j)) return;
  if (mode == kBlitFiltered) {
    // The last pixel of a row is averaged with the pixel right of the rectangle, or with
    // itself where the rectangle ends at the bitmap's right edge.
    const auto filtered = rgb565(*target) ? row2_filtered<Screen565> : row2_filtered<Screen555>;
    const ptrdiff_t nextOffset = j.left + j.w < source->width ? ptrdiff_t(j.w) * 2 : ptrdiff_t(j.w - 1) * 2;
    const uint8_t* s = j.src;
    uint8_t* d = j.dst;
    for (int32_t i = 0; i < j.h; ++i, s += source->pitch, d += target->pitch) filtered(s, d, j.w, load16(s + nextOffset));
  } else {
    run_rows(j, row, 1);
  }
  unlock(j);
}

// ---------------------------------------------------------------------------------------
// Display-side copies
// ---------------------------------------------------------------------------------------

void vga_duplicate_rows(Bitmap* target, int32_t x, int32_t y, int32_t width, int32_t h) {
  Surface* s = target->surface;
  if (!s) return;
  // The in-surface row copy refuses a surface with a clipper.
  PLAT_SurfaceSetClipper(s, nullptr);
  // A failed row copy is not repeated: once the surfaces are restored the next rows go on
  // (BlitTest.ALostRowCopyIsRestoredAndTheRowsGoOn).
  for (int32_t r = y; r < y + 2 * h; r += 2) {
    const PlatResult result = PLAT_SurfaceBltFast(s, x, r + 1, s, PlatRect{x, r, x + width, r + 1});
    if (result != PLAT_DD_OK && vga_restore_surfaces(result, s, s) != 0) return;
  }
}

int vga_blt(Surface* source, const PlatRect* sourceRect, Surface* target, const PlatRect* targetRect) {
  const PlatResult result = PLAT_SurfaceBlt(target, targetRect, source, sourceRect);
  if (result == PLAT_DD_OK) return 0;
  // The restore's result is not needed: a failed restore is reported at its site, and the one
  // retry says whether the copy got through (WindowBlitTest.TheBufferCopyIsRetriedOnce).
  vga_restore_surfaces(result, source, target);
  return PLAT_SurfaceBlt(target, targetRect, source, sourceRect) == PLAT_DD_OK ? 0 : -1;
}

int vga_restore_surfaces(PlatResult result, Surface* a, Surface* b) {
  if (result == PLAT_DDERR_SURFACELOST) {
    if (a) {
      if (const PlatResult r = PLAT_SurfaceRestore(a)) {
        POS_Error(kVgaModule, kVgaSiteRestoreFirst, DD_ErrorName(r));
        return -1;
      }
    }
    if (b) {
      if (const PlatResult r = PLAT_SurfaceRestore(b)) {
        POS_Error(kVgaModule, kVgaSiteRestoreSecond, DD_ErrorName(r));
        return -1;
      }
    }
    return 0;
  }
  PlatSurfaceDesc desc{};
  if (a) {
    if (const PlatResult r = PLAT_SurfaceGetDesc(a, &desc)) POS_Error(kVgaModule, kVgaSiteCheckFirst, DD_ErrorName(r));
  }
  if (b) {
    if (const PlatResult r = PLAT_SurfaceGetDesc(b, &desc)) POS_Error(kVgaModule, kVgaSiteCheckSecond, DD_ErrorName(r));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// One frame
// ---------------------------------------------------------------------------------------

int VGA_Blit(Bitmap* source, const PlatRect& sourceRect, const PlatRect& destRect, uint8_t mode) {
  if (VGA_Screen.width == 0 || !source) return 0;
  const int32_t srcW = sourceRect.right - sourceRect.left, srcH = sourceRect.bottom - sourceRect.top;
  const int32_t dstW = destRect.right - destRect.left, dstH = destRect.bottom - destRect.top;

  Bitmap* target = &VGA_Screen;
  int32_t x = destRect.left, y = destRect.top;
  bool buffered = false;
  if (!VGA_IsFullScreen()) {
    switch (vga_visibility(vgaWindow)) {
      case 0:
        x = y = 0;
        PLAT_WindowClientToScreen(vgaWindow, &x, &y);
        break;
      case 1:
        if (const int r = vctf_ccbuffer(dstW, dstH)) return r;
        target = &vga_ccbuffer;
        x = y = 0;
        buffered = true;
        break;
      default:
        return 0;
    }
  }

  const bool tall = dstH >= 2 * srcH, wide = dstW >= 2 * srcW;
  if (dstH >= srcH && dstW >= srcW) {
    if (tall && wide) vga_blit_2x2(source, sourceRect, target, x, y, mode);
    else if (tall) vga_blit_1x(source, sourceRect, target, x, y, 2, mode);
    else if (wide) vga_blit_2x1(source, sourceRect, target, x, y, mode);
    // At 1 x 1 nothing is doubled or averaged, whatever the mode (BlitTest.OneToOneCopiesWhateverTheMode).
    else vga_blit_1x(source, sourceRect, target, x, y, 1, kBlitInterline);
  }

  if (buffered) {
    int32_t cx = 0, cy = 0;
    PLAT_WindowClientToScreen(vgaWindow, &cx, &cy);
    PLAT_SurfaceSetClipper(vgaPrimary, vgaClipper);
    // The clipper leaves out the covered parts; the parts off the screen are cut here, as
    // some display layers refuse a destination reaching past the primary surface.
    const PlatRect to{std::max(cx, 0), std::max(cy, 0), std::min(cx + dstW, VGA_Screen.width),
                      std::min(cy + dstH, VGA_Screen.height)};
    const PlatRect from{to.left - cx, to.top - cy, to.right - cx, to.bottom - cy};
    // A copy that fails after its retry costs this frame only; the next one is drawn afresh.
    if (to.right > to.left && to.bottom > to.top) vga_blt(vga_ccbuffer.surface, &from, vgaPrimary, &to);
  }
  return 0;
}
