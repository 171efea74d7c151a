// The display (module POS/Vga): set-up in a window or full screen, the screen's pixel
// layout, the visibility of a window, the blit engine that puts a frame on the screen, and
// the conversion buffer it uses for covered windows.
#pragma once

#include <cstdint>

#include "POS/bitmap.h"
#include "platform/platform.h"

// The SurfaceFormat (POS/bitmap.h) of a surface description.
SurfaceFormat vga_surface_format(const PlatSurfaceDesc& desc);

// Zoom modes. The engine takes stretch, interline and filtered; 1x1 is the presentation's.
enum BlitMode : uint8_t { kBlitStretch = 0, kBlitInterline = 1, kBlitFiltered = 2, kBlit1x1 = 3 };

// The primary surface of the open display; all fields 0 while no display is set up.
extern Bitmap VGA_Screen;

// Opens the display: in full screen the mode width x height x bpp (24 falls back to 32, then
// 16; a mode the card refuses goes on in the mode in force), in a window a client area of
// width x height. 0 or -1.
int VGA_DisplaySet(int32_t width, int32_t height, int32_t bpp);
// Undoes everything VGA_DisplaySet built; harmless when nothing is set up.
void VGA_DisplayRelease();
bool VGA_IsFullScreen();
// Switches an open display between window and full screen, falling back to the mode in force
// when the switch fails; before a display exists it only records the mode. 0 or -1.
int VGA_SetFullScreen(bool on);
// The window rectangle, at the screen's origin, whose client area (the drawing area) is
// width x height: in full screen the bare window over the mode is that area itself; in a
// window the frame of the window's style, extended style and menu goes around it. The
// windowed set-up and the fitting of the window to each picture both size the window by it.
PlatRect VGA_WindowRectFor(PlatWindow window, int32_t width, int32_t height);
// Windowed display only: fills the display window's client area on the primary surface with
// black, through the clipper. A display layer that keeps its own copy of the primary surface
// never sees a fill through the window's device context, and would go on showing the old
// picture in whatever the next frames leave untouched (the rows between interline rows).
void VGA_ClearClient();
// 0: the client area is on the desktop and uncovered; 1: partly covered or off the
// desktop; 2: nothing of it is visible.
int vga_visibility(PlatWindow window);

// Copies `sourceRect` of `source` to `destRect` of the screen (screen coordinates in full
// screen, client coordinates in a window), enlarged by 1 or 2 in each direction as the
// sizes say, converted to the screen's depth, in the BlitMode `mode` (0-2). -1 when the
// conversion buffer could not be made, else 0.
int VGA_Blit(Bitmap* source, const PlatRect& sourceRect, const PlatRect& destRect, uint8_t mode);

// The off-screen buffer that frames for a covered window are drawn into.
extern Bitmap vga_ccbuffer;
// Makes sure the buffer exists at width x height (reusing it when it does). 0 or -1.
int vctf_ccbuffer(int32_t width, int32_t height);
// Fills the whole buffer with black.
void vga_clear_ccbuffer();
