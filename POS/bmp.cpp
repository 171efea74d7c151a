// Bitmaps (module POS/Bmp): off-screen surfaces, locking, colour fills, device contexts and
// text in the shared fixed font. Failures of the display are reported with their site
// number and the name of the result; lock failures are silent, the caller skips a frame.
#include "POS/bmp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "POS/dd_errors.h"
#include "POS/pos.h"
#include "POS/vga_internal.h"

namespace {

constexpr const char* kModule = "POS/Bmp";
constexpr int kPrintfSize = 2048;

// Created once and kept for the life of the process.
PlatFont font = nullptr;

// The report sites of the module, the numbers its captions show ("POS/Bmp : 127").
enum BmpSite : int32_t {
  kBmpSiteCreate = 127,       // creating an off-screen surface
  kBmpSiteDescription = 134,  // reading its description
  kBmpSiteFill = 223,         // a colour fill
  kBmpSiteGetDC = 290,        // a surface's device context
  kBmpSiteReleaseDC = 312,    // giving it back
};

void report(BmpSite site, PlatResult result) { POS_Error(kModule, site, DD_ErrorName(result)); }

// GDI colours hold blue in the high byte, the system's text colours red.
constexpr uint32_t gdi_colour(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// A context of the bitmap (or the host window) with the font selected, or none.
PlatDC text_dc(Bitmap* bitmap) {
  PlatDC dc = BMP_GetDC(bitmap);
  if (dc) PLAT_SelectFont(dc, font);
  return dc;
}

}  // namespace

int BMP_Create(Bitmap* bitmap, int32_t width, int32_t height, int32_t flags, uint8_t* userPixels) {
  if (!bitmap || width == 0 || height == 0) return -1;
  *bitmap = Bitmap{};
  PlatSurfaceMemory memory = PlatSurfaceMemory::Any;
  if (flags & BMP_SYSMEM) memory = PlatSurfaceMemory::System;
  else if (flags & BMP_VIDMEM) memory = PlatSurfaceMemory::Video;

  Surface* surface = nullptr;
  if (const PlatResult r = PLAT_SurfaceCreateOffscreen(vgaDisplay, width, height, memory, &surface)) {
    report(kBmpSiteCreate, r);
    return -1;
  }
  bitmap->surface = surface;

  PlatSurfaceDesc desc{};
  if (const PlatResult r = PLAT_SurfaceGetDesc(surface, &desc)) {
    bitmap->pitch = 0;
    report(kBmpSiteDescription, r);
  } else {
    bitmap->pitch = desc.pitch;
  }
  if (flags & BMP_USERMEM) bitmap->pixels = userPixels;
  bitmap->bpp = uint8_t(desc.bitCount);
  bitmap->format = VGA_Screen.format;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->flags = flags;
  return 0;
}

void BMP_Release(Bitmap* bitmap) {
  if (!bitmap || !bitmap->surface) return;
  if (bitmap->pixels) BMP_Unlock(bitmap);
  PLAT_SurfaceRelease(bitmap->surface);
  *bitmap = Bitmap{};
}

uint8_t* BMP_Lock(Bitmap* bitmap) {
  if (!bitmap) return nullptr;
  if (bitmap->pixels) return bitmap->pixels;
  if (!bitmap->surface) return nullptr;
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  PlatResult r = PLAT_SurfaceLock(bitmap->surface, &pixels, &pitch);
  if (r == PLAT_DDERR_SURFACELOST) {
    if (PLAT_SurfaceRestore(bitmap->surface) != PLAT_DD_OK) return nullptr;
    r = PLAT_SurfaceLock(bitmap->surface, &pixels, &pitch);
  }
  if (r != PLAT_DD_OK) return nullptr;
  bitmap->pitch = pitch;
  bitmap->pixels = pixels;
  return pixels;
}

void BMP_Unlock(Bitmap* bitmap) {
  if (!bitmap || !bitmap->pixels) return;
  if (!bitmap->surface || (bitmap->flags & BMP_USERMEM)) return;
  // A refused unlock would leave the surface locked for good, and every later fill, copy
  // and device context of it refused: it is asked once more. A surface whose lock has
  // already ended answers "not locked" to the second request, which is just as good
  // (BmpTest.AnUnlockRefusedOnceIsAskedAgainAndTheSurfaceIsUsable).
  if (PLAT_SurfaceUnlock(bitmap->surface, bitmap->pixels) != PLAT_DD_OK) PLAT_SurfaceUnlock(bitmap->surface, bitmap->pixels);
  bitmap->pixels = nullptr;
}

int BMP_FillRect(Bitmap* bitmap, const PlatRect& rect, uint32_t colour) {
  if (!bitmap) return -1;
  PlatRect r = rect;
  r.left = std::clamp(r.left, 0, bitmap->width);
  r.right = std::clamp(r.right, r.left, bitmap->width);
  r.top = std::clamp(r.top, 0, bitmap->height);
  r.bottom = std::clamp(r.bottom, r.top, bitmap->height);
  // A rectangle clamped to nothing is filled by doing nothing; the display would refuse it.
  if (r.right == r.left || r.bottom == r.top) return 0;
  for (;;) {
    const PlatResult result = PLAT_SurfaceFill(bitmap->surface, r, colour);
    if (result == PLAT_DD_OK) return 0;
    if (result == PLAT_DDERR_WASSTILLDRAWING) continue;
    if (result == PLAT_DDERR_SURFACELOST) {
      if (PLAT_SurfaceRestore(bitmap->surface) == PLAT_DDERR_WASSTILLDRAWING) continue;
      return 0;
    }
    report(kBmpSiteFill, result);
    return -1;
  }
}

PlatDC BMP_GetDC(Bitmap* bitmap) {
  if (!bitmap) return PLAT_WindowGetDC(POS_GetHostWindow());
  if (bitmap->pixels || !bitmap->surface) return nullptr;
  PlatDC dc = nullptr;
  if (const PlatResult r = PLAT_SurfaceGetDC(bitmap->surface, &dc)) {
    report(kBmpSiteGetDC, r);
    return nullptr;
  }
  return dc;
}

void BMP_ReleaseDC(Bitmap* bitmap, PlatDC dc) {
  if (!bitmap) {
    PLAT_WindowReleaseDC(POS_GetHostWindow(), dc);
    return;
  }
  if (!dc) return;
  if (const PlatResult r = PLAT_SurfaceReleaseDC(bitmap->surface, dc)) report(kBmpSiteReleaseDC, r);
}

void BMP_CreateFont() {
  if (!font) font = PLAT_FontCreateFixed();
}

int32_t BMP_TextHeight(Bitmap* bitmap) {
  PlatDC dc = text_dc(bitmap);
  if (!dc) return 0;
  const int32_t height = std::abs(PLAT_TextHeight(dc));
  BMP_ReleaseDC(bitmap, dc);
  return height;
}

int32_t BMP_TextWidth(Bitmap* bitmap, const char* text, int32_t length) {
  if (!text) return 0;
  PlatDC dc = text_dc(bitmap);
  if (!dc) return 0;
  // Never measured past the text's end, whatever length is asked for.
  const int32_t whole = int32_t(std::strlen(text));
  const int32_t width = PLAT_TextWidth(dc, text, length < 0 ? whole : std::min(length, whole));
  BMP_ReleaseDC(bitmap, dc);
  return width;
}

void BMP_TextOut(Bitmap* bitmap, int32_t x, int32_t y, uint32_t colour, bool opaque, const char* text) {
  if (!text) return;
  PlatDC dc = text_dc(bitmap);
  if (!dc) return;
  if (opaque) PLAT_SetBackColour(dc, 0);
  PLAT_SetBackOpaque(dc, opaque);
  PLAT_SetTextColour(dc, gdi_colour(colour));
  PLAT_TextOut(dc, x, y, text, int32_t(std::strlen(text)));
  BMP_ReleaseDC(bitmap, dc);
}

void BMP_Printf(Bitmap* bitmap, int32_t x, int32_t y, uint32_t colour, bool opaque, const char* format, ...) {
  char text[kPrintfSize];
  va_list args;
  va_start(args, format);
  text[0] = '\0';
  if (format) std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  BMP_TextOut(bitmap, x, y, colour, opaque, text);
}
