// Display set-up (module POS/Vga): the display object, the primary surface with its clipper
// in a window, the full-screen mode with the 24, 32, 16 fallback, the screen's pixel layout
// as VGA_Screen, the switch between window and full screen, and the visibility test that
// tells the blit engine how a windowed frame can reach the screen.
#include "POS/bmp.h"
#include "POS/dd_errors.h"
#include "POS/pos.h"
#include "POS/vga_internal.h"

Bitmap VGA_Screen;
PlatDirectDraw* vgaDisplay = nullptr;
Surface* vgaPrimary = nullptr;
PlatClipper* vgaClipper = nullptr;
PlatWindow vgaWindow = nullptr;

namespace {

bool fullScreen = false;
uint16_t requestedWidth = 0;
uint16_t requestedHeight = 0;
uint8_t requestedDepth = 0;
bool ready = false;

void report(VgaSite site, PlatResult result) { POS_Error(kVgaModule, site, DD_ErrorName(result)); }

// Full screen: a bare visible window over the mode. Window: a normal framed window at the
// top-left corner whose client area is width x height.
void set_window_frame(int32_t width, int32_t height) {
  PLAT_WindowSetStyle(vgaWindow, fullScreen ? PLAT_WS_VISIBLE : PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  const PlatRect frame = VGA_WindowRectFor(vgaWindow, width, height);
  PLAT_WindowSetPos(vgaWindow, 0, 0, frame.right, frame.bottom,
                    fullScreen ? PLAT_SWP_NOZORDER : PLAT_SWP_NOOWNERZORDER | PLAT_SWP_NOZORDER);
}

}  // namespace

SurfaceFormat vga_surface_format(const PlatSurfaceDesc& d) {
  const bool redLow = d.redMask == 0x0000FF && d.greenMask == 0x00FF00 && d.blueMask == 0xFF0000;
  switch (d.bitCount) {
    case 8: return kFormatPalette8;
    case 16: return d.redMask == 0xF800 && d.greenMask == 0x07E0 && d.blueMask == 0x001F ? kFormatRgb565 : kFormatRgb555;
    case 24: return redLow ? kFormatRgb24 : kFormatOther24;
    case 32: return redLow ? kFormatRgb32 : kFormatOther32;
    default: return kFormatUnknown;
  }
}

int VGA_DisplaySet(int32_t width, int32_t height, int32_t bpp) {
  if (!vgaDisplay) {
    if (const PlatResult r = PLAT_DisplayCreate(&vgaDisplay)) {
      vgaDisplay = nullptr;
      report(kVgaSiteCreateDisplay, r);
      return -1;
    }
    vgaWindow = POS_GetHostWindow();
  }

  VGA_Screen = Bitmap{};
  requestedWidth = uint16_t(width);
  requestedHeight = uint16_t(height);
  requestedDepth = uint8_t(bpp);

  if (fullScreen) {
    if (const PlatResult r = PLAT_DisplaySetCooperativeLevel(vgaDisplay, vgaWindow, PLAT_DDSCL_EXCLUSIVE_FULLSCREEN)) {
      report(kVgaSiteFullScreenLevel, r);
      return -1;
    }
    // 24 bits first tries 32, then 16. A mode the card refuses goes on in the mode in force,
    // whatever the depth: the blit engine converts the picture to the screen's, while giving
    // up would leave no display until the next open (VgaTest.RefusedModesGoOnInTheModeInForce).
    if (PLAT_DisplaySetMode(vgaDisplay, width, height, bpp) != PLAT_DD_OK && bpp == 24 &&
        PLAT_DisplaySetMode(vgaDisplay, width, height, 32) != PLAT_DD_OK)
      PLAT_DisplaySetMode(vgaDisplay, width, height, 16);
  } else if (const PlatResult r = PLAT_DisplaySetCooperativeLevel(vgaDisplay, vgaWindow, PLAT_DDSCL_NORMAL)) {
    report(kVgaSiteWindowLevel, r);
    return -1;
  }

  set_window_frame(width, height);

  if (const PlatResult r = PLAT_SurfaceCreatePrimary(vgaDisplay, &vgaPrimary)) {
    vgaPrimary = nullptr;
    report(kVgaSitePrimary, r);
    return -1;
  }

  if (!fullScreen) {
    if (const PlatResult r = PLAT_ClipperCreate(vgaDisplay, &vgaClipper)) {
      vgaClipper = nullptr;
      report(kVgaSiteClipper, r);
      return -1;
    }
    if (const PlatResult r = PLAT_ClipperSetWindow(vgaClipper, vgaWindow)) {
      report(kVgaSiteClipperWindow, r);
      return -1;
    }
    PLAT_SurfaceSetClipper(vgaPrimary, vgaClipper);
  }

  PlatSurfaceDesc desc{};
  // An unreadable description is reported but not a failure: the display stays, with an empty
  // VGA_Screen that the blit engine draws nothing on (VgaTest.AnUnreadableDescriptionLeavesTheScreenEmpty).
  if (PLAT_SurfaceGetDesc(vgaPrimary, &desc) != PLAT_DD_OK) {
    POS_Error(kVgaModule, kVgaSiteDescription, "VGA_DisplaySet: can't obtain surface description");
  } else {
    VGA_Screen.surface = vgaPrimary;
    VGA_Screen.width = desc.width;
    VGA_Screen.height = desc.height;
    VGA_Screen.pitch = desc.pitch;
    VGA_Screen.bpp = uint8_t(desc.bitCount);
    VGA_Screen.flags = BMP_VIDMEM;
    VGA_Screen.format = vga_surface_format(desc);
    ready = true;
  }

  if (fullScreen && VGA_Screen.surface) BMP_FillRect(&VGA_Screen, PlatRect{0, 0, width, height}, 0);
  return 0;
}

void VGA_DisplayRelease() {
  if (!vgaDisplay) return;
  if (vgaClipper) PLAT_ClipperRelease(vgaClipper);
  vgaClipper = nullptr;
  if (vgaPrimary) PLAT_SurfaceRelease(vgaPrimary);
  vgaPrimary = nullptr;
  // Refusals go unheeded: the end of exclusive use, or the display object's release, gives
  // the desktop its mode back anyway (VgaTest.ClosingFullScreenAlwaysGivesTheDesktopItsModeBack).
  if (fullScreen) {
    PLAT_DisplayRestoreMode(vgaDisplay);
    PLAT_DisplaySetCooperativeLevel(vgaDisplay, vgaWindow, PLAT_DDSCL_NORMAL);
  }
  if (vga_ccbuffer.surface) BMP_Release(&vga_ccbuffer);
  PLAT_DisplayRelease(vgaDisplay);
  vgaDisplay = nullptr;
  VGA_Screen = Bitmap{};
  ready = false;
}

bool VGA_IsFullScreen() { return fullScreen; }

// A failed switch builds the display of the mode in force again rather than leave none
// (VgaTest.AFailedSwitchFallsBackToTheModeInForce).
int VGA_SetFullScreen(bool on) {
  if (!ready || fullScreen == on) {
    fullScreen = on;
    return 0;
  }
  const bool previous = fullScreen;
  VGA_DisplayRelease();
  fullScreen = on;
  if (VGA_DisplaySet(requestedWidth, requestedHeight, requestedDepth) == 0) return 0;
  fullScreen = previous;
  VGA_DisplayRelease();
  return VGA_DisplaySet(requestedWidth, requestedHeight, requestedDepth) == 0 ? 0 : -1;
}

PlatRect VGA_WindowRectFor(PlatWindow window, int32_t width, int32_t height) {
  PlatRect frame{0, 0, width, height};
  // A rectangle that cannot be worked out stays the client area's own.
  if (!fullScreen) PLAT_WindowAdjustRect(window, &frame);
  return PlatRect{0, 0, frame.right - frame.left, frame.bottom - frame.top};
}

void VGA_ClearClient() {
  if (fullScreen || !VGA_Screen.surface || !vgaClipper) return;
  PlatRect client{};
  PLAT_WindowGetClientRect(vgaWindow, &client);
  int32_t left = client.left, top = client.top, right = client.right, bottom = client.bottom;
  PLAT_WindowClientToScreen(vgaWindow, &left, &top);
  PLAT_WindowClientToScreen(vgaWindow, &right, &bottom);
  // The row copies of the blit engine take the clipper off; it keeps the fill off other
  // windows, and BMP_FillRect cuts off what lies past the screen.
  PLAT_SurfaceSetClipper(vgaPrimary, vgaClipper);
  BMP_FillRect(&VGA_Screen, PlatRect{left, top, right, bottom}, 0);
}

int vga_visibility(PlatWindow window) {
  PlatRect desktop{}, client{};
  PLAT_DesktopRect(&desktop);
  PLAT_WindowGetClientRect(window, &client);
  int32_t left = client.left, top = client.top, right = client.right, bottom = client.bottom;
  PLAT_WindowClientToScreen(window, &left, &top);
  PLAT_WindowClientToScreen(window, &right, &bottom);
  if (left < desktop.left || top < desktop.top || right > desktop.right || bottom > desktop.bottom) return 1;

  PlatDC dc = PLAT_WindowGetDC(window);
  PlatRect box{};
  const int32_t region = PLAT_GetClipBox(dc, &box);
  if (dc) PLAT_WindowReleaseDC(window, dc);
  if (region == PLAT_REGION_ERROR || region == PLAT_REGION_NULL) return 2;
  if (region == PLAT_REGION_SIMPLE)
    return box.left == client.left && box.top == client.top && box.right == client.right && box.bottom == client.bottom
               ? 0
               : 1;
  return 1;
}
