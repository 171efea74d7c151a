// The plain record that describes a block of pixels: the video memory, a screen, an
// off-screen surface or a buffer of the caller's.
#pragma once

#include <cstdint>

// Pixel layout of a bitmap, derived from its bits per pixel and channel masks.
enum SurfaceFormat : uint8_t {
  kFormatUnknown = 0,
  kFormatPalette8 = 8,
  kFormatRgb555 = 15,  // any 16-bit layout other than 565 is taken as 555
  kFormatRgb565 = 16,
  kFormatRgb24 = 24,   // red first in memory
  kFormatRgb32 = 32,   // red in the lowest byte
  kFormatOther24 = 124,  // normally blue first
  kFormatOther32 = 132,  // normally blue in the lowest byte
};

// A display surface of the platform; the record only carries it.
struct Surface;

enum : int32_t {
  BMP_SYSMEM = 1,
  BMP_VIDMEM = 2,
  BMP_USERMEM = 4,
};

struct Bitmap {
  Surface* surface;  // none for a bitmap that is plain memory
  uint8_t* pixels;   // pixel (0, 0); set while locked, or fixed for a bitmap without surface
  int32_t width;
  int32_t height;
  int32_t pitch;     // bytes from one row to the next
  uint8_t bpp;       // 8, 16, 24 or 32
  uint8_t format;    // a SurfaceFormat code
  int32_t flags;     // BMP_SYSMEM, BMP_VIDMEM, BMP_USERMEM
};
