// The platform seam: every outside service the plugin calls, described by the effect the
// plugin relies on and expressed in the project's own types. Two backends implement it:
// platform/win32 (the real system) and platform/sim (a deterministic in-process model).
//
// Numeric codes (results, styles, messages, keys) carry the values the host system uses, so
// that a value read from one service can be passed to another unchanged.
#pragma once

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#define PLAT_CALLBACK __stdcall
#else
#define PLAT_CALLBACK
#endif

// ---------------------------------------------------------------------------------------
// Handles and records
// ---------------------------------------------------------------------------------------

// Opaque handle of a top-level window (the host's window on Windows) or of a dialog.
using PlatWindow = void*;
// The loaded library itself (its resources hold the dialog templates).
using PlatModule = void*;

struct PlatDirectDraw;  // the display object (IDirectDraw2)
struct Surface;         // a display surface: the primary surface or an off-screen one
struct PlatClipper;     // limits copies into a surface to a window's visible region
struct PlatDCObject;    // a device context
struct PlatFontObject;  // a GDI font
struct PlatKeyObject;   // an open registry key

using PlatDC = PlatDCObject*;
using PlatFont = PlatFontObject*;
using PlatKey = PlatKeyObject*;

// Left, top, right, bottom; right and bottom exclusive.
struct PlatRect {
  int32_t left, top, right, bottom;
};

// ---------------------------------------------------------------------------------------
// Display (the DirectDraw operations). Every operation returns DirectDraw's 32-bit result:
// 0 for success, otherwise an error code. A missing handle gives PLAT_DDERR_INVALIDOBJECT.
// ---------------------------------------------------------------------------------------

using PlatResult = int32_t;

constexpr PlatResult PLAT_DD_OK = 0;
constexpr PlatResult PLAT_DDERR_GENERIC = int32_t(0x80004005u);
constexpr PlatResult PLAT_DDERR_UNSUPPORTED = int32_t(0x80004001u);
constexpr PlatResult PLAT_DDERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr PlatResult PLAT_DDERR_INVALIDPARAMS = int32_t(0x80070057u);
constexpr PlatResult PLAT_DDERR_INVALIDMODE = int32_t(0x88760078u);          // 120
constexpr PlatResult PLAT_DDERR_INVALIDOBJECT = int32_t(0x88760082u);        // 130
constexpr PlatResult PLAT_DDERR_INVALIDPIXELFORMAT = int32_t(0x88760091u);   // 145
constexpr PlatResult PLAT_DDERR_INVALIDRECT = int32_t(0x88760096u);          // 150
constexpr PlatResult PLAT_DDERR_NOCOOPERATIVELEVELSET = int32_t(0x887600D4u); // 212
constexpr PlatResult PLAT_DDERR_NOEXCLUSIVEMODE = int32_t(0x887600E1u);      // 225
constexpr PlatResult PLAT_DDERR_SURFACEBUSY = int32_t(0x887601AEu);          // 430
constexpr PlatResult PLAT_DDERR_SURFACELOST = int32_t(0x887601C2u);          // 450
constexpr PlatResult PLAT_DDERR_WASSTILLDRAWING = int32_t(0x8876021Cu);      // 540
constexpr PlatResult PLAT_DDERR_PRIMARYSURFACEALREADYEXISTS = int32_t(0x88760234u);  // 564
constexpr PlatResult PLAT_DDERR_NOCLIPPERATTACHED = int32_t(0x88760238u);    // 568
constexpr PlatResult PLAT_DDERR_NOHWND = int32_t(0x88760239u);               // 569
constexpr PlatResult PLAT_DDERR_BLTFASTCANTCLIP = int32_t(0x8876023Eu);      // 574
constexpr PlatResult PLAT_DDERR_NOTLOCKED = int32_t(0x88760248u);            // 584
constexpr PlatResult PLAT_DDERR_WRONGMODE = int32_t(0x8876024Bu);            // 587

// Cooperative levels.
constexpr uint32_t PLAT_DDSCL_NORMAL = 8;
constexpr uint32_t PLAT_DDSCL_EXCLUSIVE_FULLSCREEN = 17;

// Where an off-screen surface lives; "any" lets the display choose.
enum class PlatSurfaceMemory : int { Any, System, Video };

// The part of a surface description the plugin reads.
struct PlatSurfaceDesc {
  int32_t width, height;
  int32_t pitch;  // bytes from one row to the next
  uint32_t bitCount;
  uint32_t redMask, greenMask, blueMask;
};

// The display object of the default driver, asked for its IDirectDraw2 interface.
PlatResult PLAT_DisplayCreate(PlatDirectDraw** display);
PlatResult PLAT_DisplaySetCooperativeLevel(PlatDirectDraw* display, PlatWindow window, uint32_t level);
// Width x height x bits per pixel, refresh and flags 0; fails for a mode the card lacks.
PlatResult PLAT_DisplaySetMode(PlatDirectDraw* display, int32_t width, int32_t height, int32_t bpp);
PlatResult PLAT_DisplayRestoreMode(PlatDirectDraw* display);
PlatResult PLAT_DisplayRelease(PlatDirectDraw* display);

// The visible screen.
PlatResult PLAT_SurfaceCreatePrimary(PlatDirectDraw* display, Surface** surface);
// An off-screen surface in the primary surface's pixel format.
PlatResult PLAT_SurfaceCreateOffscreen(PlatDirectDraw* display, int32_t width, int32_t height,
                                       PlatSurfaceMemory memory, Surface** surface);
PlatResult PLAT_SurfaceGetDesc(Surface* surface, PlatSurfaceDesc* desc);
// Locks the whole surface, waiting for the blitter: pixel (0, 0) and the current pitch,
// CPU-writable until the unlock.
PlatResult PLAT_SurfaceLock(Surface* surface, uint8_t** pixels, int32_t* pitch);
PlatResult PLAT_SurfaceUnlock(Surface* surface, uint8_t* pixels);
PlatResult PLAT_SurfaceGetDC(Surface* surface, PlatDC* dc);
PlatResult PLAT_SurfaceReleaseDC(Surface* surface, PlatDC dc);
// Colour fill of a rectangle with a raw pixel value, waiting for the blitter.
PlatResult PLAT_SurfaceFill(Surface* surface, const PlatRect& rect, uint32_t colour);
// Stretching copy, waiting for the blitter; a missing rectangle means the whole surface. An
// attached clipper keeps the copy inside its window's visible region; the target rectangle
// must lie inside the target all the same (Wine refuses one reaching past it).
PlatResult PLAT_SurfaceBlt(Surface* target, const PlatRect* targetRect, Surface* source,
                           const PlatRect* sourceRect);
// Unstretched copy of `sourceRect` of `source` to (x, y) of `target`, waiting for the
// blitter; refused while a clipper is attached to the target.
PlatResult PLAT_SurfaceBltFast(Surface* target, int32_t x, int32_t y, Surface* source, const PlatRect& sourceRect);
// Attaches a clipper, or detaches the one attached when `clipper` is none.
PlatResult PLAT_SurfaceSetClipper(Surface* surface, PlatClipper* clipper);
// Memory back after a loss; the contents are undefined.
PlatResult PLAT_SurfaceRestore(Surface* surface);
PlatResult PLAT_SurfaceRelease(Surface* surface);

PlatResult PLAT_ClipperCreate(PlatDirectDraw* display, PlatClipper** clipper);
PlatResult PLAT_ClipperSetWindow(PlatClipper* clipper, PlatWindow window);
PlatResult PLAT_ClipperRelease(PlatClipper* clipper);

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

constexpr uint32_t PLAT_WS_VISIBLE = 0x10000000;
constexpr uint32_t PLAT_WS_MINIMIZE = 0x20000000;
constexpr uint32_t PLAT_WS_CAPTION = 0x00C00000;  // title bar and border
constexpr uint32_t PLAT_WS_BORDER = 0x00800000;
constexpr uint32_t PLAT_WS_SYSMENU = 0x00080000;
constexpr uint32_t PLAT_WS_THICKFRAME = 0x00040000;
constexpr uint32_t PLAT_WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t PLAT_WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t PLAT_WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Flags of PLAT_WindowSetPos.
constexpr uint32_t PLAT_SWP_NOSIZE = 0x0001;
constexpr uint32_t PLAT_SWP_NOMOVE = 0x0002;
constexpr uint32_t PLAT_SWP_NOZORDER = 0x0004;
constexpr uint32_t PLAT_SWP_NOACTIVATE = 0x0010;
constexpr uint32_t PLAT_SWP_NOOWNERZORDER = 0x0200;

// Commands of PLAT_WindowShow.
constexpr int32_t PLAT_SW_HIDE = 0;
constexpr int32_t PLAT_SW_SHOW = 5;
constexpr int32_t PLAT_SW_MINIMIZE = 6;
constexpr int32_t PLAT_SW_RESTORE = 9;

// Messages the plugin handles or sends.
constexpr uint32_t PLAT_WM_MOVE = 0x0003;
constexpr uint32_t PLAT_WM_SIZE = 0x0005;
constexpr uint32_t PLAT_WM_PAINT = 0x000F;
constexpr uint32_t PLAT_WM_CLOSE = 0x0010;
constexpr uint32_t PLAT_WM_SHOWWINDOW = 0x0018;
constexpr uint32_t PLAT_WM_SETCURSOR = 0x0020;
constexpr uint32_t PLAT_WM_KEYDOWN = 0x0100;
constexpr uint32_t PLAT_WM_INITDIALOG = 0x0110;
constexpr uint32_t PLAT_WM_COMMAND = 0x0111;

// Size types of PLAT_WM_SIZE.
constexpr uintptr_t PLAT_SIZE_RESTORED = 0;
constexpr uintptr_t PLAT_SIZE_MINIMIZED = 1;

// A window procedure: window, message, first and second parameter; the message result.
using PlatWndProc = intptr_t(PLAT_CALLBACK*)(PlatWindow, uint32_t, uintptr_t, intptr_t);

// The title into `text` (always terminated, cut to size - 1 characters); its length.
int32_t PLAT_WindowGetTitle(PlatWindow window, char* text, int32_t size);
bool PLAT_WindowSetTitle(PlatWindow window, const char* text);
uint32_t PLAT_WindowGetStyle(PlatWindow window);
void PLAT_WindowSetStyle(PlatWindow window, uint32_t style);
// Window rectangle in screen coordinates.
bool PLAT_WindowGetRect(PlatWindow window, PlatRect* rect);
// Client rectangle in client coordinates: (0, 0, client width, client height).
bool PLAT_WindowGetClientRect(PlatWindow window, PlatRect* rect);
// Converts a client point to screen coordinates in place.
bool PLAT_WindowClientToScreen(PlatWindow window, int32_t* x, int32_t* y);
// Turns a wanted client rectangle into the window rectangle around it, from the window's
// style, extended style and whether it has a menu.
bool PLAT_WindowAdjustRect(PlatWindow window, PlatRect* rect);
bool PLAT_WindowSetPos(PlatWindow window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
void PLAT_WindowShow(PlatWindow window, int32_t command);
// The window's procedure, or none when it cannot be read.
PlatWndProc PLAT_WindowGetProc(PlatWindow window);
// Installs `proc`; returns the previous procedure, or none on failure.
PlatWndProc PLAT_WindowSetProc(PlatWindow window, PlatWndProc proc);
// Calls a procedure obtained from PLAT_WindowGetProc / PLAT_WindowSetProc.
intptr_t PLAT_WindowCallProc(PlatWndProc proc, PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t PLAT_WindowDefProc(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
bool PLAT_WindowPostMessage(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// One step of the mouse cursor's display count; the new count.
int32_t PLAT_ShowCursor(bool show);
// The desktop window's rectangle.
bool PLAT_DesktopRect(PlatRect* rect);

// ---------------------------------------------------------------------------------------
// Device contexts, painting and text
// ---------------------------------------------------------------------------------------

// Clip box results.
constexpr int32_t PLAT_REGION_ERROR = 0;
constexpr int32_t PLAT_REGION_NULL = 1;
constexpr int32_t PLAT_REGION_SIMPLE = 2;
constexpr int32_t PLAT_REGION_COMPLEX = 3;

// A window's device context (client area), or none.
PlatDC PLAT_WindowGetDC(PlatWindow window);
void PLAT_WindowReleaseDC(PlatWindow window, PlatDC dc);
// The bounding box of the visible part of the context, in its own coordinates; the result
// is one of the PLAT_REGION_ codes.
int32_t PLAT_GetClipBox(PlatDC dc, PlatRect* box);

// Painting in answer to PLAT_WM_PAINT.
struct PlatPaint {
  PlatDC dc;
  PlatRect rect;  // the area to be painted, client coordinates
  alignas(8) unsigned char system[72];  // kept for the backend between begin and end
};
PlatDC PLAT_BeginPaint(PlatWindow window, PlatPaint* paint);
void PLAT_EndPaint(PlatWindow window, PlatPaint* paint);
// Fills a rectangle with the black stock brush.
void PLAT_FillBlack(PlatDC dc, const PlatRect& rect);

// The fixed-pitch 8 x 16 system font (height 16, width 8, ANSI, proof quality, modern
// family); none on failure.
PlatFont PLAT_FontCreateFixed();
void PLAT_SelectFont(PlatDC dc, PlatFont font);
// Character height of the selected font as the text metrics give it.
int32_t PLAT_TextHeight(PlatDC dc);
// Width in pixels of the first `length` characters of `text`.
int32_t PLAT_TextWidth(PlatDC dc, const char* text, int32_t length);
// Colours are GDI values 0x00BBGGRR.
void PLAT_SetTextColour(PlatDC dc, uint32_t colour);
void PLAT_SetBackColour(PlatDC dc, uint32_t colour);
// Opaque: glyph cells are filled with the background colour; otherwise transparent.
void PLAT_SetBackOpaque(PlatDC dc, bool opaque);
void PLAT_TextOut(PlatDC dc, int32_t x, int32_t y, const char* text, int32_t length);

// ---------------------------------------------------------------------------------------
// Keys, dialogs and message boxes
// ---------------------------------------------------------------------------------------

constexpr int32_t PLAT_VK_SHIFT = 0x10;
constexpr int32_t PLAT_VK_CONTROL = 0x11;
constexpr int32_t PLAT_VK_SPACE = 0x20;
constexpr int32_t PLAT_VK_F5 = 0x74;
constexpr int32_t PLAT_VK_F6 = 0x75;
constexpr int32_t PLAT_VK_F7 = 0x76;
constexpr int32_t PLAT_VK_F8 = 0x77;
constexpr int32_t PLAT_VK_F9 = 0x78;

// The asynchronous state of a key: the most significant bit is set while it is down.
int16_t PLAT_KeyState(int32_t key);

// A dialog procedure: reports whether it handled the message.
using PlatDlgProc = intptr_t(PLAT_CALLBACK*)(PlatWindow, uint32_t, uintptr_t, intptr_t);
// Runs the modal dialog of template `templateId` from `module`; its result once ended.
intptr_t PLAT_DialogRun(PlatModule module, int32_t templateId, PlatWindow owner, PlatDlgProc proc);
void PLAT_DialogEnd(PlatWindow dialog, intptr_t result);
// Check states: 0 unchecked, 1 checked.
void PLAT_DialogSetCheck(PlatWindow dialog, int32_t control, uint32_t state);
uint32_t PLAT_DialogGetCheck(PlatWindow dialog, int32_t control);

// Shows a modal message box with a single OK button, owned by `owner` (may be none),
// and returns once the user has closed it. `text` and `caption` are shown as they are.
void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption);

// ---------------------------------------------------------------------------------------
// Registry (under the current user), clock, shell
// ---------------------------------------------------------------------------------------

// Opens an existing key with all access; none when it does not exist.
PlatKey PLAT_RegOpen(const char* path);
// Creates the key (non-volatile) or opens it; none on failure.
PlatKey PLAT_RegCreate(const char* path);
// Reads a value of any type that fits in 4 bytes into `value`, a shorter one zero-extended;
// false, `value` unchanged, when it is missing or longer.
bool PLAT_RegQueryDword(PlatKey key, const char* name, uint32_t* value);
bool PLAT_RegSetDword(PlatKey key, const char* name, uint32_t value);
void PLAT_RegClose(PlatKey key);

// The millisecond clock (wraps after 2^32 ms).
uint32_t PLAT_TimeMs();
void PLAT_Sleep(uint32_t ms);

// Asks the shell to perform the verb "open" on `target`; false when it could not.
bool PLAT_ShellOpen(PlatWindow owner, const char* target);

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

// Creates the file `name` for writing, only where nothing of that name exists yet: an
// existing file (readable or not), folder or link, even a link that points nowhere, is left
// as it is and never followed. The new, empty file open for writing (close it with fclose),
// or none: the name is taken, or nothing can be created there.
std::FILE* PLAT_FileCreateNew(const char* name);
