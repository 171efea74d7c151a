// Bitmaps: off-screen surfaces of the screen's format, locking for CPU access, colour fills,
// device contexts, and text in the one fixed 8 x 16 font (module POS/Bmp).
#pragma once

#include <cstdint>

#include "POS/bitmap.h"
#include "platform/platform.h"

// An off-screen surface of width x height in the primary surface's format. `flags`:
// BMP_SYSMEM or BMP_VIDMEM choose the memory (neither lets the display choose);
// BMP_USERMEM makes `userPixels` the bitmap's pixels. 0, or -1 on failure.
int BMP_Create(Bitmap* bitmap, int32_t width, int32_t height, int32_t flags, uint8_t* userPixels);
// Frees the surface and clears the record; a bitmap without surface is left as it is.
void BMP_Release(Bitmap* bitmap);
// The address of pixel (0, 0), locking the surface unless the bitmap is locked already;
// none when it cannot be locked.
uint8_t* BMP_Lock(Bitmap* bitmap);
// Ends the lock, however many BMP_Lock calls came before.
void BMP_Unlock(Bitmap* bitmap);
// Fills `rect`, clamped to the bitmap, with a raw pixel value of its format. 0 or -1.
int BMP_FillRect(Bitmap* bitmap, const PlatRect& rect, uint32_t colour);
// A device context on the bitmap's surface, or on the host window when `bitmap` is none;
// none for a locked bitmap or one without surface.
PlatDC BMP_GetDC(Bitmap* bitmap);
void BMP_ReleaseDC(Bitmap* bitmap, PlatDC dc);

// Creates the shared font, once.
void BMP_CreateFont();
// Character height of the font in pixels.
int32_t BMP_TextHeight(Bitmap* bitmap);
// Width of the first `length` characters, or of the whole text when `length` is negative.
int32_t BMP_TextWidth(Bitmap* bitmap, const char* text, int32_t length);
// Draws `text` at (x, y) in colour 0xRRGGBB, on black glyph cells when `opaque`.
void BMP_TextOut(Bitmap* bitmap, int32_t x, int32_t y, uint32_t colour, bool opaque, const char* text);
// BMP_TextOut of a text formatted by the printf rules (cut to 2047 characters).
void BMP_Printf(Bitmap* bitmap, int32_t x, int32_t y, uint32_t colour, bool opaque, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;
