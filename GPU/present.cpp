// Frame presentation: bringing a display up (the request, the screen-format check that
// chooses the rasteriser's display type), and putting the visible part of the video memory
// on the screen: window fitting or the full-screen mode, doubling, the 24-bit picture, the
// whole-VRAM view, the frame rate, the overlay and the hot-key work left for the next frame.
// Owns the presentation state shared with the hot keys, the overlay and the start-up, and
// the presentation's own book-keeping.
#include <algorithm>

#include "GPU/display_state.h"
#include "GPU/gpu.h"
#include "GPU/pacing.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"

PresentationState presentState;
PresenterState presenter;

namespace {

// The display plane: rows 512-1023 of 16-bit pixels.
constexpr int32_t kDisplayPlaneTop = kPlaneHeight;
// A 24-bit picture lies in the PSX plane, rows 0-511, as 3-byte pixels: a 2048-byte row
// holds 682 whole ones.
constexpr int32_t kRowPixels24 = kVramWidth * 2 / 3;

// Below this many lines a picture is shown twice as high, below this many pixels twice as
// wide (unless the user chose 1x1).
constexpr int32_t kDoubleHeightBelow = 282;
constexpr int32_t kDoubleWidthBelow = 512;

// Builds the display of a request: remembers the request first, so that a failed one is not
// tried again at every frame (PresentationTest.AFailedSetUpSaysSoAndLeavesTheDisplayClosed),
// gives the display in force up, sets the new one up (a full screen cleared to black) and
// checks the screen's format. The display is open only when all of that went well.
int display_build(int32_t width, int32_t height, int32_t depth) {
  presenter.lastRequestedWidth = width;
  presenter.lastRequestedHeight = height;
  presenter.lastRequestedDepth = depth;
  presentState.displayOpen = false;
  VGA_DisplayRelease();
  if (VGA_DisplaySet(width, height, depth) != 0) {
    POS_MessageBox(kLibraryName, -1, "Cannot open display\nQuitting.");
    return -1;
  }
  if (VGA_IsFullScreen()) BMP_FillRect(&VGA_Screen, PlatRect{0, 0, VGA_Screen.width, VGA_Screen.height}, 0);
  if (display_check_format() != 0) return -1;
  presentState.displayOpen = true;
  return 0;
}

void clear_output() {
  if (VGA_IsFullScreen()) {
    BMP_FillRect(&VGA_Screen, PlatRect{0, 0, VGA_Screen.width, VGA_Screen.height}, 0);
    return;
  }
  VGA_ClearClient();
  PlatWindow window = POS_GetHostWindow();
  PlatDC dc = PLAT_WindowGetDC(window);
  if (!dc) return;
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  PLAT_FillBlack(dc, client);
  PLAT_WindowReleaseDC(window, dc);
}

bool key_down(int32_t key) { return PLAT_KeyState(key) < 0; }

// Gives the host window a client area of width x height, keeping its place and z-order.
void fit_window(int32_t width, int32_t height) {
  PlatWindow window = POS_GetHostWindow();
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  if (client.right - client.left == width && client.bottom - client.top == height) return;
  const PlatRect frame = VGA_WindowRectFor(window, width, height);
  PLAT_WindowSetPos(window, 0, 0, frame.right, frame.bottom, PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER | PLAT_SWP_NOACTIVATE);
}

// One frame: the source rectangle of the video memory it copies, the screen or client
// position of the picture's top-left corner, the enlargement across and down (1 or 2), the
// picture's size on the output, and whether the source is a 24-bit picture.
struct FrameCopy {
  PlatRect source;
  int32_t x, y;
  int32_t fx, fy;
  int32_t outWidth, outHeight;
  bool is24;
};

// The blit of one frame from `bitmap`. The source is cut to the plane it is read from: a
// display area that reaches past the plane's last row or its rows' last pixel shows only the
// part that lies in the plane (never memory outside it), and the destination shrinks with it
// so that the enlargement stays as it was.
void copy_frame(Bitmap& bitmap, const FrameCopy& c, int32_t columns, int32_t rowsEnd) {
  const PlatRect& s = c.source;
  const int32_t right = std::min(s.right, columns), bottom = std::min(s.bottom, rowsEnd);
  if (right <= s.left || bottom <= s.top) return;
  const PlatRect from{s.left, s.top, right, bottom};
  const PlatRect to{c.x, c.y, c.x + (right - s.left) * c.fx, c.y + (bottom - s.top) * c.fy};
  VGA_Blit(&bitmap, from, to, presenter.effectiveBlitMode);
}

// Chooses what the frame shows: the whole display plane, or the display area (a 24-bit one
// in the PSX plane), cut to the drawing area when it is only a few lines taller. False when
// the display area has no width or no height.
bool choose_source(bool wholeVram, FrameCopy& f) {
  if (wholeVram) {
    f.source = PlatRect{0, kDisplayPlaneTop, kVramWidth, kVramHeight};
    return true;
  }
  const DisplaySettings& current = displayState.current;
  const int32_t width = current.width;
  if (width <= 0 || current.height <= 0) return false;
  const int32_t height = shown_height(current, drawState.areaRect.h);
  f.is24 = current.is24Bit;
  const int32_t left = f.is24 ? shown_left_24(current) : current.startX;
  const int32_t top = f.is24 ? current.startY : current.startY + kDisplayPlaneTop;
  f.source = PlatRect{left, top, left + width, top + height};
  return true;
}

// Sizes the picture on the output: a small picture doubled across and down, unless the user
// chose 1x1.
void choose_enlargement(FrameCopy& f) {
  const int32_t width = f.source.right - f.source.left, height = f.source.bottom - f.source.top;
  f.outWidth = width;
  f.outHeight = height;
  if (presentState.blitMode != kBlitOneToOne) {
    if (f.outWidth < kDoubleWidthBelow) f.outWidth *= 2;
    if (f.outHeight < kDoubleHeightBelow) f.outHeight *= 2;
  }
  f.fx = f.outWidth / width;
  f.fy = f.outHeight / height;
}

// Counts the presentation towards the frame rate, measured over every four; the time now.
uint32_t sample_frame_rate() {
  const uint32_t t = PLAT_TimeMs();
  if (++presenter.fpsSampleCount == 4) {
    presenter.fpsSampleCount = 0;
    const uint32_t elapsed = t - presenter.lastSampleTime;
    presenter.frameRate = elapsed ? 4000.0f / float(elapsed) : 0.0f;
    presenter.lastSampleTime = t;
  }
  return t;
}

// Full screen: sets the smaller mode for a picture that fits in it, else the larger, at the
// console's depth, and centres the picture on an even column and row. False when the
// display could not be set up.
bool set_full_screen_mode(FrameCopy& f) {
  const int32_t depth = displayState.current.is24Bit ? 24 : 16;
  const bool fits = f.outWidth <= kFullScreenSmallWidth && f.outHeight <= kFullScreenSmallHeight;
  const bool ready = (fits ? display_set_mode(kFullScreenSmallWidth, kFullScreenSmallHeight, depth)
                           : display_set_mode(kFullScreenLargeWidth, kFullScreenLargeHeight, depth)) == 0;
  f.x = ((VGA_Screen.width - f.outWidth) / 2) & ~1;
  f.y = ((VGA_Screen.height - f.outHeight) / 2) & ~1;
  return ready;
}

// Puts the frame on the output. A 24-bit picture is re-described, not converted: the blit
// reads the PSX plane's bytes through a description of them as 3-byte pixels, and the
// shared vramBitmap stays as it is.
void blit_frame(const FrameCopy& f) {
  if (!f.is24) {
    copy_frame(vramBitmap, f, kVramWidth, kVramHeight);
    return;
  }
  Bitmap psxPlane24 = vramBitmap;
  psxPlane24.bpp = 24;
  psxPlane24.format = kFormatRgb24;
  psxPlane24.width = kRowPixels24;
  copy_frame(psxPlane24, f, kRowPixels24, kPlaneHeight);
}

// Counts the frame, and tells the frame skip that a frame reached its picture.
void end_frame() {
  poly_counter = 0;
  ++presenter.frameCount;
  frame_skip_end_frame();
}

}  // namespace

int display_set_mode(int32_t width, int32_t height, int32_t depth) {
  if (width == 0) width = presenter.lastRequestedWidth;
  if (height == 0) height = presenter.lastRequestedHeight;
  if (depth == 0) depth = presenter.lastRequestedDepth;
  if (width == presenter.lastRequestedWidth && height == presenter.lastRequestedHeight &&
      depth == presenter.lastRequestedDepth)
    return 0;
  // The set-up resizes the host window; the messages it sends arrive while this runs.
  const bool outer = presenter.displaySetupActive;
  presenter.displaySetupActive = true;
  const int result = display_build(width, height, depth);
  presenter.displaySetupActive = outer;
  return result;
}

int display_check_format() {
  const int32_t bpp = VGA_Screen.bpp;
  const uint8_t format = VGA_Screen.format;
  if (bpp < 16) {
    VGA_DisplayRelease();
    // The library's message word for word, slips included
    // (PresentationTest.ScreensTheRasteriserCannotServeAreRefusedWithTheirMessages).
    POS_MessageBox(kLibraryName, -1,
                   "Sorry but this display driver requires\nyou to run at at least 16 bit color\nit's almost 1999 "
                   "and if you have enough\nCPU power to run a PlayStation emulator\nthen I'm sure you are able to "
                   "switch your\ndesktop to 16 bit color.\nRemeber to switch in full-screen for better\n"
                   "performance\n\nQuitting. %ld",
                   long(bpp));
    return -1;
  }
  int type;
  switch (format) {
    case kFormatRgb555:
    case kFormatRgb565: type = format; break;
    // Blue-first 24- and 32-bit screens get an RGB555 display plane, which the blit engine
    // converts (PresentationTest.TheScreensFormatChoosesTheDisplayType).
    case kFormatOther24:
    case kFormatOther32: type = kFormatRgb555; break;
    default:
      POS_MessageBox(kLibraryName, -1, "Unsupported video format 0x%08lx\n\nQuitting.", static_cast<unsigned long>(format));
      return -1;
  }
  // The display plane holds the pixels in the format of the type in force; a screen of
  // another type needs it rebuilt from the PSX plane, not only new tables.
  if (fillerSlots.displayType != type) GPUEMU_VramRelease();
  // Always accepted: both types here have a routine set.
  GPUEMU_SetDispType(type);
  // No allocation to fail here: the video memory is a static array, and its set-up only
  // describes it and rebuilds the display plane.
  GPUEMU_VramInit();
  if (VGA_IsFullScreen()) presentState.helpReminderTime = PLAT_TimeMs();
  return 0;
}

int display_resume() {
  // The request is the last one; forgetting its depth makes it go ahead.
  const int32_t depth = presenter.lastRequestedDepth;
  presenter.lastRequestedDepth = -1;
  if (display_set_mode(presenter.lastRequestedWidth, presenter.lastRequestedHeight, depth) != 0) return -1;
  vram_lock();
  presentState.clearRequest = true;
  frame_present();
  return 0;
}

void blit_mode_select() {
  switch (presentState.blitMode) {
    case kBlitInterline: presenter.effectiveBlitMode = kBlitInterline; break;
    // Filtering is a full-screen feature (PresentationTest.TheEffectiveBlitMode).
    case kBlitFiltered: presenter.effectiveBlitMode = VGA_IsFullScreen() ? kBlitFiltered : kBlitStretch; break;
    default: presenter.effectiveBlitMode = kBlitStretch; break;
  }
}

bool frame_housekeeping() {
  if (presentState.pendingFullScreen) {
    // The switch re-creates the display with the last mode. Its results are not needed: a
    // failed switch falls back to the display in force (VgaTest.AFailedSwitchFallsBackToTheModeInForce),
    // every failure is reported where it happens, and the frames go on
    // (FaultSweepTest.EveryOperationFailingAtEveryStep).
    presenter.displaySetupActive = true;
    GPUEMU_VramRelease();
    VGA_SetFullScreen(!VGA_IsFullScreen());
    display_check_format();
    presenter.displaySetupActive = false;
    presentState.pendingFullScreen = false;
  }
  // A snapshot of a skipped frame would show the frame before it: it waits
  // (PresentationTest.ASkippedFrameEndsAtThePresentationAndBlitsNothing).
  if (presentState.pendingSnapshot && !frame_skipped()) {
    snapshot_write(displayState.current.is24Bit);
    presentState.pendingSnapshot = false;
  }
  if (presentState.clearRequest) {
    clear_output();
    presentState.clearRequest = false;
  }
  frame_skip_sample_key(key_down(PLAT_VK_SHIFT));
  return !VGA_IsFullScreen() && key_down(PLAT_VK_CONTROL);
}

void frame_present() {
  ++presenter.presentationCount;
  if (!presentState.displayOpen) return;
  blit_mode_select();
  const bool wholeVram = frame_housekeeping();
  FrameCopy frame{};
  if (!choose_source(wholeVram, frame)) return;
  choose_enlargement(frame);

  vram_unlock();
  const bool fullScreen = VGA_IsFullScreen();
  if (!fullScreen) fit_window(frame.outWidth, frame.outHeight);
  const uint32_t t = sample_frame_rate();
  if (frame_shown(wholeVram) && (!fullScreen || set_full_screen_mode(frame))) blit_frame(frame);

  osd_draw(t, presenter.frameRate, presenter.frameCount);
  vram_lock();
  end_frame();
}
