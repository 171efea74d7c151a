// The real platform: the seam's services over Win32, GDI and DirectDraw (IDirectDraw2,
// IDirectDrawSurface, IDirectDrawClipper). The only code that includes Windows headers.
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "platform/platform.h"

namespace {

// Turns opaque platform handles back into the Windows objects they stand for and forwards each
// call. No wrapper object is kept: a handle is the interface pointer or Windows handle itself,
// cast, so whoever obtains one must give it back through the matching release, close or end call.
// Display, surface and clipper calls reject a null object with PLAT_DDERR_INVALIDOBJECT and a null
// output pointer with PLAT_DDERR_INVALIDPARAMS, and write outputs only after success. The usual
// order is display, cooperative level, mode, then surfaces and clippers. The window, text and
// registry calls mostly reduce failure to false, zero or null.
IDirectDraw2* dd(PlatDirectDraw* d) { return reinterpret_cast<IDirectDraw2*>(d); }
IDirectDrawSurface* surf(Surface* s) { return reinterpret_cast<IDirectDrawSurface*>(s); }
IDirectDrawClipper* clip(PlatClipper* c) { return reinterpret_cast<IDirectDrawClipper*>(c); }
HWND hwnd(PlatWindow w) { return static_cast<HWND>(w); }
HDC hdc(PlatDC dc) { return reinterpret_cast<HDC>(dc); }

// Both rectangle types exclude their right and bottom edges, so the fields carry over without
// adjustment: 0, 0, 640, 480 covers 640 by 480 pixels.
RECT to_rect(const PlatRect& r) { return RECT{LONG(r.left), LONG(r.top), LONG(r.right), LONG(r.bottom)}; }
PlatRect from_rect(const RECT& r) { return PlatRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)}; }

// The HRESULT is converted, not mapped, so callers receive DirectDraw's own codes beside the PLAT_
// constants returned here.
PlatResult result(HRESULT hr) { return PlatResult(hr); }

// DirectDraw checks dwSize to learn which version of the structure it was handed and rejects a
// wrong one. Zeroing the rest keeps stray stack data from being read as flags or capabilities.
DDSURFACEDESC empty_desc() {
  DDSURFACEDESC desc;
  ZeroMemory(&desc, sizeof desc);
  desc.dwSize = sizeof desc;
  return desc;
}

// PLAT_BeginPaint has Windows write a PAINTSTRUCT straight into PlatPaint::system; a smaller
// buffer would be overrun.
static_assert(sizeof(PAINTSTRUCT) <= sizeof(PlatPaint::system), "PlatPaint must hold a PAINTSTRUCT");

}  // namespace

// ---------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------

PlatResult PLAT_DisplayCreate(PlatDirectDraw** display) {
  if (!display) return PLAT_DDERR_INVALIDPARAMS;
  IDirectDraw* first = nullptr;
  HRESULT hr = DirectDrawCreate(nullptr, &first, nullptr);
  if (FAILED(hr)) return result(hr);
  IDirectDraw2* second = nullptr;
  // DirectDrawCreate hands out only the first interface version, so the second is asked of the
  // same object. That query takes its own reference, which is why the first can be released before
  // the result is even checked.
  hr = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&second));
  first->Release();
  if (FAILED(hr)) return result(hr);
  *display = reinterpret_cast<PlatDirectDraw*>(second);
  return PLAT_DD_OK;
}

// Call this before setting a mode or creating surfaces, since DirectDraw refuses both until a
// level is set. The level's bits go through unchanged and so must have DirectDraw's own values.
PlatResult PLAT_DisplaySetCooperativeLevel(PlatDirectDraw* d, PlatWindow w, uint32_t level) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  return result(dd(d)->SetCooperativeLevel(hwnd(w), level));
}

PlatResult PLAT_DisplaySetMode(PlatDirectDraw* d, int32_t width, int32_t height, int32_t bpp) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  // The two zeros leave the refresh rate to the driver and ask for no special mode flags.
  return result(dd(d)->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bpp), 0, 0));
}

PlatResult PLAT_DisplayRestoreMode(PlatDirectDraw* d) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  return result(dd(d)->RestoreDisplayMode());
}

PlatResult PLAT_DisplayRelease(PlatDirectDraw* d) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  dd(d)->Release();
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceCreatePrimary(PlatDirectDraw* d, Surface** surface) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (!surface) return PLAT_DDERR_INVALIDPARAMS;
  // The primary surface is what is on screen, so its size and format come from the current display
  // mode; only the capability is stated, and adding a width or height would make the call fail.
  DDSURFACEDESC desc = empty_desc();
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* s = nullptr;
  const HRESULT hr = dd(d)->CreateSurface(&desc, &s, nullptr);
  if (FAILED(hr)) return result(hr);
  *surface = reinterpret_cast<Surface*>(s);
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceCreateOffscreen(PlatDirectDraw* d, int32_t width, int32_t height, PlatSurfaceMemory memory,
                                       Surface** surface) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (!surface) return PLAT_DDERR_INVALIDPARAMS;
  DDSURFACEDESC desc = empty_desc();
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  // With neither System nor Video chosen, no memory flag is set and DirectDraw picks the place
  // itself. Asking for Video makes creation fail when display memory runs out, instead of falling
  // back to system memory.
  if (memory == PlatSurfaceMemory::System) desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  if (memory == PlatSurfaceMemory::Video) desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
  IDirectDrawSurface* s = nullptr;
  const HRESULT hr = dd(d)->CreateSurface(&desc, &s, nullptr);
  if (FAILED(hr)) return result(hr);
  *surface = reinterpret_cast<Surface*>(s);
  return PLAT_DD_OK;
}

// The masks tell callers how to pack a pixel: a 5-6-5 surface reports 16 bits with masks 0xF800,
// 0x07E0 and 0x001F. The pitch is in bytes and can exceed width times bytes per pixel.
PlatResult PLAT_SurfaceGetDesc(Surface* s, PlatSurfaceDesc* out) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  DDSURFACEDESC desc = empty_desc();
  const HRESULT hr = surf(s)->GetSurfaceDesc(&desc);
  if (FAILED(hr)) return result(hr);
  *out = PlatSurfaceDesc{int32_t(desc.dwWidth),
                         int32_t(desc.dwHeight),
                         int32_t(desc.lPitch),
                         uint32_t(desc.ddpfPixelFormat.dwRGBBitCount),
                         uint32_t(desc.ddpfPixelFormat.dwRBitMask),
                         uint32_t(desc.ddpfPixelFormat.dwGBitMask),
                         uint32_t(desc.ddpfPixelFormat.dwBBitMask)};
  return PLAT_DD_OK;
}

// Locks the whole surface, waiting while the blitter is busy with it. Step from row to row by the
// returned pitch, not by the width, and pair each success with PLAT_SurfaceUnlock, as blits to a
// locked surface fail.
PlatResult PLAT_SurfaceLock(Surface* s, uint8_t** pixels, int32_t* pitch) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (!pixels || !pitch) return PLAT_DDERR_INVALIDPARAMS;
  DDSURFACEDESC desc = empty_desc();
  const HRESULT hr = surf(s)->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) return result(hr);
  *pixels = static_cast<uint8_t*>(desc.lpSurface);
  *pitch = int32_t(desc.lPitch);
  return PLAT_DD_OK;
}

// Takes the pointer that PLAT_SurfaceLock returned; it is invalid afterwards, as the next lock may
// give another address.
PlatResult PLAT_SurfaceUnlock(Surface* s, uint8_t* pixels) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  return result(surf(s)->Unlock(pixels));
}

// A surface stays locked while its device context is out, so finish the GDI drawing and call
// PLAT_SurfaceReleaseDC before blitting or locking.
PlatResult PLAT_SurfaceGetDC(Surface* s, PlatDC* dc) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (!dc) return PLAT_DDERR_INVALIDPARAMS;
  HDC h = nullptr;
  const HRESULT hr = surf(s)->GetDC(&h);
  if (FAILED(hr)) return result(hr);
  *dc = reinterpret_cast<PlatDC>(h);
  return PLAT_DD_OK;
}

PlatResult PLAT_SurfaceReleaseDC(Surface* s, PlatDC dc) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  return result(surf(s)->ReleaseDC(hdc(dc)));
}

PlatResult PLAT_SurfaceFill(Surface* s, const PlatRect& rect, uint32_t colour) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  DDBLTFX fx;
  ZeroMemory(&fx, sizeof fx);
  fx.dwSize = sizeof fx;
  // The colour is a raw value in the surface's own pixel format, not an RGB triple: 0xF800 is full
  // red on a 5-6-5 surface.
  fx.dwFillColor = colour;
  RECT r = to_rect(rect);
  return result(surf(s)->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
}

PlatResult PLAT_SurfaceBlt(Surface* target, const PlatRect* targetRect, Surface* source, const PlatRect* sourceRect) {
  if (!target || !source) return PLAT_DDERR_INVALIDOBJECT;
  // Declared outside the tests because Blt receives their addresses. A null rectangle from the
  // caller stays null, which means the whole surface; rectangles of different sizes make Blt
  // stretch.
  RECT tr{}, sr{};
  if (targetRect) tr = to_rect(*targetRect);
  if (sourceRect) sr = to_rect(*sourceRect);
  return result(surf(target)->Blt(targetRect ? &tr : nullptr, surf(source), sourceRect ? &sr : nullptr, DDBLT_WAIT, nullptr));
}

// Copies one to one with x, y as the top left corner. BltFast does no clipping: it fails on a
// target with a clipper attached or when the copy would leave the target, so use PLAT_SurfaceBlt
// there.
PlatResult PLAT_SurfaceBltFast(Surface* target, int32_t x, int32_t y, Surface* source, const PlatRect& sourceRect) {
  if (!target || !source) return PLAT_DDERR_INVALIDOBJECT;
  RECT sr = to_rect(sourceRect);
  return result(surf(target)->BltFast(DWORD(x), DWORD(y), surf(source), &sr, DDBLTFAST_WAIT));
}

// A null clipper is allowed and detaches the current one. The surface holds its own reference to
// an attached clipper.
PlatResult PLAT_SurfaceSetClipper(Surface* s, PlatClipper* clipper) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  return result(surf(s)->SetClipper(clip(clipper)));
}

// Gets back the memory of a lost surface, for instance after a mode change. The pixels are not
// brought back, so the caller must draw them again.
PlatResult PLAT_SurfaceRestore(Surface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  return result(surf(s)->Restore());
}

PlatResult PLAT_SurfaceRelease(Surface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  surf(s)->Release();
  return PLAT_DD_OK;
}

PlatResult PLAT_ClipperCreate(PlatDirectDraw* d, PlatClipper** clipper) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (!clipper) return PLAT_DDERR_INVALIDPARAMS;
  IDirectDrawClipper* c = nullptr;
  const HRESULT hr = dd(d)->CreateClipper(0, &c, nullptr);
  if (FAILED(hr)) return result(hr);
  *clipper = reinterpret_cast<PlatClipper*>(c);
  return PLAT_DD_OK;
}

// Ties the clip list to the window's visible region, so blits through this clipper follow the
// window as others cover it.
PlatResult PLAT_ClipperSetWindow(PlatClipper* clipper, PlatWindow w) {
  if (!clipper) return PLAT_DDERR_INVALIDOBJECT;
  return result(clip(clipper)->SetHWnd(0, hwnd(w)));
}

PlatResult PLAT_ClipperRelease(PlatClipper* clipper) {
  if (!clipper) return PLAT_DDERR_INVALIDOBJECT;
  clip(clipper)->Release();
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------

int32_t PLAT_WindowGetTitle(PlatWindow w, char* text, int32_t size) {
  if (!text || size <= 0) return 0;
  // Leaves a valid empty string should the call below fail. The size counts the terminator, so a
  // buffer of 16 receives at most 15 characters, and the result excludes it.
  text[0] = '\0';
  return int32_t(GetWindowTextA(hwnd(w), text, size));
}

bool PLAT_WindowSetTitle(PlatWindow w, const char* text) { return SetWindowTextA(hwnd(w), text) != FALSE; }

uint32_t PLAT_WindowGetStyle(PlatWindow w) { return uint32_t(GetWindowLongA(hwnd(w), GWL_STYLE)); }

// Windows caches frame data, so a changed border or caption takes full effect only after a
// PLAT_WindowSetPos whose flags include SWP_FRAMECHANGED.
void PLAT_WindowSetStyle(PlatWindow w, uint32_t style) { SetWindowLongA(hwnd(w), GWL_STYLE, LONG(style)); }

bool PLAT_WindowGetRect(PlatWindow w, PlatRect* rect) {
  RECT r;
  if (!rect || !GetWindowRect(hwnd(w), &r)) return false;
  *rect = from_rect(r);
  return true;
}

// Client coordinates start at the window's own corner, so left and top are 0 and right and bottom
// are the size. PLAT_WindowClientToScreen gives the position.
bool PLAT_WindowGetClientRect(PlatWindow w, PlatRect* rect) {
  RECT r;
  if (!rect || !GetClientRect(hwnd(w), &r)) return false;
  *rect = from_rect(r);
  return true;
}

// Converts in place: x and y are read as client coordinates and overwritten with screen ones, or
// left alone on failure.
bool PLAT_WindowClientToScreen(PlatWindow w, int32_t* x, int32_t* y) {
  if (!x || !y) return false;
  POINT p{LONG(*x), LONG(*y)};
  if (!ClientToScreen(hwnd(w), &p)) return false;
  *x = int32_t(p.x);
  *y = int32_t(p.y);
  return true;
}

// Grows a wanted client rectangle to the outer window rectangle, using the styles the window has
// now; set a new style first. The menu counts as a single row, even if it would wrap.
bool PLAT_WindowAdjustRect(PlatWindow w, PlatRect* rect) {
  if (!rect) return false;
  RECT r = to_rect(*rect);
  const DWORD style = DWORD(GetWindowLongA(hwnd(w), GWL_STYLE));
  const DWORD exStyle = DWORD(GetWindowLongA(hwnd(w), GWL_EXSTYLE));
  if (!AdjustWindowRectEx(&r, style, GetMenu(hwnd(w)) != nullptr, exStyle)) return false;
  *rect = from_rect(r);
  return true;
}

bool PLAT_WindowSetPos(PlatWindow w, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  // The null insert-after handle equals HWND_TOP, so the window also rises to the top unless flags
  // contain SWP_NOZORDER.
  return SetWindowPos(hwnd(w), nullptr, x, y, width, height, flags) != FALSE;
}

void PLAT_WindowShow(PlatWindow w, int32_t command) { ShowWindow(hwnd(w), command); }

PlatWndProc PLAT_WindowGetProc(PlatWindow w) {
  return reinterpret_cast<PlatWndProc>(GetWindowLongA(hwnd(w), GWL_WNDPROC));
}

// Returns the procedure that was replaced. Keep it: the new one needs it for PLAT_WindowCallProc,
// and it has to be put back when the hook ends.
PlatWndProc PLAT_WindowSetProc(PlatWindow w, PlatWndProc proc) {
  return reinterpret_cast<PlatWndProc>(SetWindowLongA(hwnd(w), GWL_WNDPROC, reinterpret_cast<LONG>(proc)));
}

intptr_t PLAT_WindowCallProc(PlatWndProc proc, PlatWindow w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!proc) return 0;
  // CallWindowProcA is required in place of a direct call, because the value Windows returns for a
  // procedure may be a special handle and not a code address.
  return intptr_t(CallWindowProcA(reinterpret_cast<WNDPROC>(proc), hwnd(w), message, wparam, lparam));
}

intptr_t PLAT_WindowDefProc(PlatWindow w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return intptr_t(DefWindowProcA(hwnd(w), message, wparam, lparam));
}

bool PLAT_WindowPostMessage(PlatWindow w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessageA(hwnd(w), message, wparam, lparam) != FALSE;
}

// Windows keeps a counter, not a switch: each show adds one, each hide subtracts one, and the
// cursor is visible while the count is 0 or more. The new count is returned, so unbalanced calls
// can be noticed.
int32_t PLAT_ShowCursor(bool show) { return int32_t(ShowCursor(show ? TRUE : FALSE)); }

bool PLAT_DesktopRect(PlatRect* rect) {
  RECT r;
  if (!rect || !GetWindowRect(GetDesktopWindow(), &r)) return false;
  *rect = from_rect(r);
  return true;
}

// ---------------------------------------------------------------------------------------
// Device contexts, painting, text
// ---------------------------------------------------------------------------------------

PlatDC PLAT_WindowGetDC(PlatWindow w) { return reinterpret_cast<PlatDC>(GetDC(hwnd(w))); }

void PLAT_WindowReleaseDC(PlatWindow w, PlatDC dc) { ReleaseDC(hwnd(w), hdc(dc)); }

// Returns the region type, which tells an empty region from a simple or complex one. The rectangle
// starts as zeros, so box receives defined values whatever the outcome.
int32_t PLAT_GetClipBox(PlatDC dc, PlatRect* box) {
  RECT r{};
  const int type = GetClipBox(hdc(dc), &r);
  if (box) *box = from_rect(r);
  return int32_t(type);
}

// The PAINTSTRUCT stays inside paint, so the same object must reach PLAT_EndPaint. Only dc and
// rect, the area to redraw, are copied out for the caller.
PlatDC PLAT_BeginPaint(PlatWindow w, PlatPaint* paint) {
  if (!paint) return nullptr;
  PAINTSTRUCT* ps = reinterpret_cast<PAINTSTRUCT*>(paint->system);
  paint->dc = reinterpret_cast<PlatDC>(BeginPaint(hwnd(w), ps));
  paint->rect = from_rect(ps->rcPaint);
  return paint->dc;
}

void PLAT_EndPaint(PlatWindow w, PlatPaint* paint) {
  if (paint) EndPaint(hwnd(w), reinterpret_cast<PAINTSTRUCT*>(paint->system));
}

void PLAT_FillBlack(PlatDC dc, const PlatRect& rect) {
  RECT r = to_rect(rect);
  // A stock brush belongs to the system, so nothing has to be deleted after the fill.
  FillRect(hdc(dc), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Asks for cells 16 high and 8 wide. With no face name, GDI picks a font by the fixed-pitch and
// family attributes, so measure with PLAT_TextHeight and PLAT_TextWidth before laying out text.
PlatFont PLAT_FontCreateFixed() {
  return reinterpret_cast<PlatFont>(CreateFontA(16, 8, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                                OUT_CHARACTER_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                                FIXED_PITCH | FF_MODERN, nullptr));
}

void PLAT_SelectFont(PlatDC dc, PlatFont font) { SelectObject(hdc(dc), reinterpret_cast<HFONT>(font)); }

int32_t PLAT_TextHeight(PlatDC dc) {
  TEXTMETRICA tm;
  if (!GetTextMetricsA(hdc(dc), &tm)) return 0;
  return int32_t(tm.tmHeight);
}

int32_t PLAT_TextWidth(PlatDC dc, const char* text, int32_t length) {
  // The length bounds the text, so no terminator is needed; null or empty text measures 0, the
  // same as a failed call.
  SIZE size{};
  if (!text || length <= 0 || !GetTextExtentPoint32A(hdc(dc), text, length, &size)) return 0;
  return int32_t(size.cx);
}

void PLAT_SetTextColour(PlatDC dc, uint32_t colour) { SetTextColor(hdc(dc), COLORREF(colour)); }
void PLAT_SetBackColour(PlatDC dc, uint32_t colour) { SetBkColor(hdc(dc), COLORREF(colour)); }
void PLAT_SetBackOpaque(PlatDC dc, bool opaque) { SetBkMode(hdc(dc), opaque ? OPAQUE : TRANSPARENT); }

void PLAT_TextOut(PlatDC dc, int32_t x, int32_t y, const char* text, int32_t length) {
  if (text) TextOutA(hdc(dc), x, y, text, length);
}

// ---------------------------------------------------------------------------------------
// Keys, dialogs, message boxes
// ---------------------------------------------------------------------------------------

int16_t PLAT_KeyState(int32_t key) { return int16_t(GetAsyncKeyState(key)); }

// Runs a modal dialog: the call returns only once it has closed, with the value its procedure
// passed to PLAT_DialogEnd.
intptr_t PLAT_DialogRun(PlatModule module, int32_t templateId, PlatWindow owner, PlatDlgProc proc) {
  return intptr_t(DialogBoxParamA(static_cast<HINSTANCE>(module), MAKEINTRESOURCEA(templateId), hwnd(owner),
                                  reinterpret_cast<DLGPROC>(proc), 0));
}

void PLAT_DialogEnd(PlatWindow dialog, intptr_t result) { EndDialog(hwnd(dialog), INT_PTR(result)); }

void PLAT_DialogSetCheck(PlatWindow dialog, int32_t control, uint32_t state) {
  CheckDlgButton(hwnd(dialog), control, state);
}

uint32_t PLAT_DialogGetCheck(PlatWindow dialog, int32_t control) {
  return uint32_t(IsDlgButtonChecked(hwnd(dialog), control));
}

void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption) {
  MessageBoxA(hwnd(owner), text, caption, MB_OK);
}

// ---------------------------------------------------------------------------------------
// Registry, clock, shell
// ---------------------------------------------------------------------------------------

PlatKey PLAT_RegOpen(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
  return reinterpret_cast<PlatKey>(key);
}

PlatKey PLAT_RegCreate(const char* path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return nullptr;
  return reinterpret_cast<PlatKey>(key);
}

bool PLAT_RegQueryDword(PlatKey key, const char* name, uint32_t* value) {
  if (!value) return false;
  // Read aside: a value too long for the buffer leaves it undefined, a shorter one fills only
  // its low bytes.
  DWORD type = 0, size = sizeof(uint32_t);
  // Starting at zero makes a short value come out right: a single stored byte 05 reads as 5, its
  // upper three bytes staying 0.
  uint32_t read = 0;
  if (RegQueryValueExA(reinterpret_cast<HKEY>(key), name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
      ERROR_SUCCESS)
    return false;
  *value = read;
  return true;
}

bool PLAT_RegSetDword(PlatKey key, const char* name, uint32_t value) {
  return RegSetValueExA(reinterpret_cast<HKEY>(key), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

void PLAT_RegClose(PlatKey key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

// The count wraps to 0 after 2^32 ms, about 49.7 days. Compare times by unsigned subtraction: from
// 0xFFFFFFF0 to 0x10 still gives 32 ms.
uint32_t PLAT_TimeMs() { return uint32_t(timeGetTime()); }
void PLAT_Sleep(uint32_t ms) { Sleep(ms); }

bool PLAT_ShellOpen(PlatWindow owner, const char* target) {
  // ShellExecuteA returns a number dressed as a handle: above 32 means success, lower values are
  // error codes.
  return reinterpret_cast<INT_PTR>(ShellExecuteA(hwnd(owner), "open", target, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

std::FILE* PLAT_FileCreateNew(const char* name) {
  // CREATE_NEW fails on any existing entry of the name and does not follow a link.
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // On success the descriptor owns the handle, and after _fdopen the FILE owns the descriptor, so
  // the caller's fclose closes all three.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!file) {
    // Close only the outermost owner: _close also closes the handle, so calling CloseHandle as
    // well would close it twice. Closing comes before the delete because the handle does not share
    // delete access.
    if (fd >= 0) _close(fd);
    else CloseHandle(h);
    DeleteFileA(name);
  }
  return file;
}
