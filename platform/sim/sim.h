// Inspection and control of the simulated platform, for tests and tools.
//
// The model: one desktop of a configurable size and pixel format whose framebuffer is the
// primary surface; a "card" that accepts a list of display modes; windows with styles,
// client areas derived from the style, swappable procedures and a visibility that follows
// from their position, a covering rectangle and their show state; memory surfaces with a
// real clipper; a built-in 8 x 16 font that draws into surfaces and windows; fault injection
// per display operation; an in-memory registry; a virtual clock; recorded message boxes and
// shell requests; scripted dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------
// Whole model
// ---------------------------------------------------------------------------------------

// Back to the load-time model: a 1024 x 768 desktop, 16 bits RGB565; modes 640 x 480 and
// 800 x 600 at 16, 24 and 32 bits; no windows, surfaces, faults, registry keys, keys down,
// dialog scripts or records; the clock at 0. Message-box echo is left as it is.
void SIM_Reset();

// ---------------------------------------------------------------------------------------
// Desktop and card
// ---------------------------------------------------------------------------------------

struct SimPixelFormat {
  uint32_t bpp;
  uint32_t redMask, greenMask, blueMask;
};

constexpr SimPixelFormat kSimRgb565{16, 0xF800, 0x07E0, 0x001F};
constexpr SimPixelFormat kSimRgb555{16, 0x7C00, 0x03E0, 0x001F};
constexpr SimPixelFormat kSimBgr24{24, 0xFF0000, 0x00FF00, 0x0000FF};  // blue first in memory
constexpr SimPixelFormat kSimRgb24{24, 0x0000FF, 0x00FF00, 0xFF0000};  // red first in memory
constexpr SimPixelFormat kSimBgr32{32, 0xFF0000, 0x00FF00, 0x0000FF};  // blue in the lowest byte
constexpr SimPixelFormat kSimRgb32{32, 0x0000FF, 0x00FF00, 0xFF0000};  // red in the lowest byte
constexpr SimPixelFormat kSimPal8{8, 0, 0, 0};

// The desktop mode (what RestoreDisplayMode returns to). Its framebuffer starts black.
void SIM_SetDesktop(int32_t width, int32_t height, SimPixelFormat format);

struct SimDisplayMode {
  int32_t width, height, bpp;
};
// The modes SetDisplayMode accepts, and the pixel format the card uses at each depth
// (defaults: 565, 24-bit and 32-bit with blue lowest, 8-bit palettised).
void SIM_SetDisplayModes(const std::vector<SimDisplayMode>& modes);
void SIM_SetModeFormat(SimPixelFormat format);

// The screen as it is now (desktop mode or a mode set in full screen).
struct SimScreen {
  int32_t width, height, pitch;
  SimPixelFormat format;
  const uint8_t* pixels;  // the framebuffer, pitch x height bytes, until the next mode change
};
SimScreen SIM_Screen();
// Raw pixel value of the framebuffer at (x, y) of the screen (0 outside).
uint32_t SIM_ScreenPixel(int32_t x, int32_t y);
// Overwrites a framebuffer pixel, or all of them (to lay out a background before a test).
void SIM_SetScreenPixel(int32_t x, int32_t y, uint32_t value);
void SIM_FillScreen(uint32_t value);
// Cooperative level of the live display object (0 when none).
uint32_t SIM_CooperativeLevel();

// ---------------------------------------------------------------------------------------
// Display operations: counts, faults, live objects
// ---------------------------------------------------------------------------------------

enum class SimDisplayOp : int {
  Create,
  SetCooperativeLevel,
  SetMode,
  RestoreMode,
  ReleaseDisplay,
  CreatePrimary,
  CreateOffscreen,
  GetDesc,
  Lock,
  Unlock,
  GetDC,
  ReleaseDC,
  Fill,
  Blt,
  BltFast,
  SetClipper,
  Restore,
  ReleaseSurface,
  CreateClipper,
  ClipperSetWindow,
  ReleaseClipper,
  Count
};

// The next `count` calls of `op` return `code` and have no effect.
void SIM_InjectFault(SimDisplayOp op, PlatResult code, int count = 1);
// Calls of `op` since the last reset, whatever their result.
int SIM_CallCount(SimDisplayOp op);

// Live objects (created and not yet released).
int SIM_LiveDisplays();
int SIM_LiveSurfaces();
int SIM_LiveClippers();
// Marks every surface lost, as a mode switch by another program would.
void SIM_LoseSurfaces();

// Memory of an off-screen surface, or of the primary surface, for inspection.
struct SimSurfaceInfo {
  bool primary;
  bool lost;
  bool locked;
  bool clipped;  // a clipper is attached
  PlatSurfaceMemory memory;  // as asked for; Any when the display was left to choose
  int32_t width, height, pitch;
  SimPixelFormat format;
};
bool SIM_SurfaceInfo(Surface* surface, SimSurfaceInfo* info);
uint32_t SIM_SurfacePixel(Surface* surface, int32_t x, int32_t y);

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

struct SimMessage {
  PlatWindow window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

// Creates a top-level window at (x, y), `width` x `height` outside, whose procedure is the
// host's own: it records every message it receives and answers 0. The client area follows
// from the style: a thick frame is 4 pixels, another border 1; a caption adds 19 rows.
PlatWindow SIM_CreateWindow(const char* title, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height);
void SIM_DestroyWindow(PlatWindow window);
// Messages that reached the window's own (host) procedure, and those answered by the
// default procedure.
const std::vector<SimMessage>& SIM_HostMessages(PlatWindow window);
const std::vector<SimMessage>& SIM_DefaultProcMessages();
void SIM_ClearMessages();
// Sends a message to the window's current procedure; its result.
intptr_t SIM_SendMessage(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Delivers every posted message; how many there were.
int SIM_DispatchPosted();

std::string SIM_WindowTitle(PlatWindow window);
bool SIM_WindowClientSize(PlatWindow window, int32_t* width, int32_t* height);
// Another window covering `cover` (screen coordinates) on top of this one; an empty
// rectangle uncovers it.
void SIM_SetWindowCover(PlatWindow window, const PlatRect& cover);
int32_t SIM_CursorCount();

// ---------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------

// Fonts created since the last reset.
int SIM_FontsCreated();
// The built-in font's glyph row `row` (0-15) of character `c`: bit 7 is the leftmost pixel.
uint8_t SIM_GlyphRow(unsigned char c, int row);

// ---------------------------------------------------------------------------------------
// Keys, dialogs, message boxes, shell
// ---------------------------------------------------------------------------------------

void SIM_SetKeyDown(int32_t key, bool down);

// Clicks that the next modal dialog receives, one WM_COMMAND each, after its init message;
// posted messages are delivered after each. A dialog still open when its script runs out is
// sent WM_CLOSE, as if the user had closed it.
void SIM_ScriptDialog(const std::vector<int32_t>& clicks);
struct SimDialog {
  int32_t templateId;
  PlatWindow owner;
  intptr_t result;
  std::vector<std::pair<int32_t, uint32_t>> checks;  // (control, state) when it ended
};
const std::vector<SimDialog>& SIM_Dialogs();

struct SimMessageBox {
  PlatWindow owner;
  std::string text;
  std::string caption;
};

// Every message box shown since the last clear, oldest first.
const std::vector<SimMessageBox>& SIM_MessageBoxes();
void SIM_ClearMessageBoxes();

// Whether message boxes are echoed on stderr (on by default, so a tool's user sees them).
void SIM_SetMessageBoxEcho(bool on);

// Targets handed to the shell's "open".
const std::vector<std::string>& SIM_ShellOpens();

// ---------------------------------------------------------------------------------------
// Registry and clock
// ---------------------------------------------------------------------------------------

// Values under (key path, name); a key exists once created or given a value. SIM_RegSet
// stores a DWORD; SIM_RegSetValue a value of any type (numbered as the registry numbers
// them) and size, its bytes as a narrow-character read hands them out. SIM_RegGet answers
// only for a DWORD value.
void SIM_RegSet(const char* path, const char* name, uint32_t value);
void SIM_RegSetValue(const char* path, const char* name, uint32_t type, const void* bytes, size_t size);
bool SIM_RegGet(const char* path, const char* name, uint32_t* value);
bool SIM_RegKeyExists(const char* path);
// Makes creating or opening keys fail (a locked-down registry).
void SIM_RegSetFailing(bool failing);
// Text file of "path\tname\tvalue" lines; false when it cannot be read or written.
bool SIM_RegLoad(const char* file);
bool SIM_RegSave(const char* file);

void SIM_SetTime(uint32_t ms);
void SIM_AdvanceTime(uint32_t ms);
// Every sleep asked for, in order; each advanced the clock by its length. A long run that
// never looks at them (a replay of hours of play) forgets them as it goes.
const std::vector<uint32_t>& SIM_Sleeps();
void SIM_ForgetSleeps();

// Calls on a handle that names no live object (released twice, used after release, or never
// created) since the last reset; the real system would crash on most of them.
int SIM_InvalidHandleCalls();
