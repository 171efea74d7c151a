// State of the simulated platform shared by its parts: the screen, windows, device
// contexts and surfaces. Only the simulated backend includes this.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/sim.h"

namespace sim {

// The framebuffer of the current screen mode; the primary surface's memory.
struct Screen {
  int32_t width = 0, height = 0, pitch = 0;
  SimPixelFormat format{};
  std::vector<uint8_t> pixels;
};
Screen& screen();

struct Window {
  std::string title;
  uint32_t style = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool minimized = false;
  PlatWndProc proc = nullptr;
  PlatRect cover{};
  std::vector<SimMessage> hostMessages;
  // Dialogs
  bool dialog = false;
  PlatDlgProc dialogProc = nullptr;
  bool ended = false;
  intptr_t result = 0;
  std::map<int32_t, uint32_t> checks;
};
// The window of a handle, or none for a handle that names no window.
Window* window(PlatWindow handle);

// The client rectangle in screen coordinates.
PlatRect client_on_screen(const Window& w);
// The visible part of a window's client area: its bounding box in screen coordinates and
// the region type (PLAT_REGION_NULL, _SIMPLE or _COMPLEX).
int32_t visible_region(const Window& w, PlatRect* box);
// Whether screen pixel (x, y) is in the visible part of the client area.
bool pixel_visible(const Window& w, int32_t x, int32_t y);
// The same for a stretch of a row: the columns in [left, right) of screen row y that are
// visible, as up to two runs (a covering window can split a row); how many there are.
struct ColumnRun {
  int32_t left, right;
};
int visible_runs(const Window& w, int32_t y, int32_t left, int32_t right, ColumnRun runs[2]);

// Writes one raw pixel value of `bpp` bits at `at`.
void put_raw(uint8_t* at, uint32_t bpp, uint32_t value);
uint32_t get_raw(const uint8_t* at, uint32_t bpp);
// Writes `count` neighbouring raw pixels of one value.
void put_raw_run(uint8_t* at, uint32_t bpp, uint32_t value, size_t count);
// The raw pixel value of a GDI colour 0x00BBGGRR in `format`.
uint32_t pixel_of_colour(const SimPixelFormat& format, uint32_t colour);

// A block of pixels that GDI draws into, with the clipping of its context.
struct Canvas {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;  // extent of the memory
  SimPixelFormat format{};
  int32_t originX = 0, originY = 0;           // memory position of the context's (0, 0)
  const Window* clipWindow = nullptr;         // for a window's context: its visible part
};
// Writes a GDI colour at context point (x, y) when it is inside the canvas and visible.
void canvas_put(const Canvas& c, int32_t x, int32_t y, uint32_t colour);

// The drawing target of a surface's device context; false for a surface that is gone.
bool surface_canvas(Surface* surface, Canvas* canvas);
// A surface's side of handing out and taking back its device context.
PlatResult surface_take_dc(Surface* surface);
PlatResult surface_return_dc(Surface* surface);

// Sends a message to a window's current procedure (a dialog's procedure for a dialog).
intptr_t deliver(PlatWindow handle, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Counts a call on a handle that names no live object: a fault of the caller.
void count_invalid_handle();

// Resets of the parts.
void reset_display();
void reset_windows();
void reset_services();

}  // namespace sim
