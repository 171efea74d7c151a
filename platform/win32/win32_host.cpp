// The test host's services over Win32 (see platform/host.h).
#include <windows.h>

#include <io.h>

#include "platform/host.h"

namespace {

// Gives test programs real windows, pixels read back, loaded libraries, file sizes and registry
// values through Win32. Message boxes are handled by a thread of their own: HOST_WatchMessageBoxes
// starts it, and at each look it records new dialogs of this process and presses their OK button,
// while HOST_MessageBoxesSeen copies the record under the lock. Both pixel readers go through
// read_dc. Posted messages for a window made here are dispatched when HOST_PumpMessages runs on
// the thread that created it.
LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

// Copies a block of a device context into a 32-bit top-down DIB and hands out its pixels.
bool read_dc(HDC source, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* rgb) {
  if (!source || width <= 0 || height <= 0 || !rgb) return false;
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down, so the first pixel copied is the top
  // left one.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && dib && bits;
  if (ok) {
    HGDIOBJ previous = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
    // GDI may batch its drawing; the flush makes sure the copy has reached the bitmap before its
    // memory is read directly.
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the whole block can be copied at once.
    if (ok) CopyMemory(rgb, bits, size_t(width) * size_t(height) * 4);
    // The bitmap must be out of the context before it can be deleted.
    SelectObject(memory, previous);
  }
  if (dib) DeleteObject(dib);
  if (memory) DeleteDC(memory);
  // The top byte of such a pixel carries no colour, so it is cleared to let callers compare values
  // directly.
  for (int32_t i = 0; ok && i < width * height; ++i) rgb[i] &= 0xFFFFFF;
  return ok;
}

// The watch on message boxes. Only its thread touches `answered`; `seen` is shared.
CRITICAL_SECTION watchLock;
std::vector<HostMessageBox> seen;
std::vector<HWND> answered;  // closed by the watch, perhaps not gone yet
// True once the thread runs, which also means that watchLock has been set up.
bool watching = false;

// A window's text, asked of the thread that owns it. A box's modal loop answers at once; a
// thread that has stopped answering messages is given up on rather than stop the watch.
std::string window_text(HWND window) {
  char text[2048];
  text[0] = '\0';
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000,
                           &length))
    return std::string();
  // The reply is held to the buffer's size, leaving out the terminator, so that a wrong length
  // cannot read past the end.
  return std::string(text, length < sizeof text ? size_t(length) : sizeof text - 1);
}

bool class_is(HWND window, const char* name) {
  char text[32];
  return GetClassNameA(window, text, sizeof text) > 0 && lstrcmpiA(text, name) == 0;
}

// A message box's text is the static control 0xFFFF; in any other dialog, the first static
// control with a text.
BOOL CALLBACK first_static_text(HWND child, LPARAM out) {
  if (!class_is(child, "Static")) return TRUE;
  std::string text = window_text(child);
  if (text.empty()) return TRUE;
  *reinterpret_cast<std::string*>(out) = text;
  return FALSE;
}

std::string box_text(HWND box) {
  if (HWND text = GetDlgItem(box, 0xFFFF)) return window_text(text);
  std::string text;
  EnumChildWindows(box, first_static_text, reinterpret_cast<LPARAM>(&text));
  return text;
}

BOOL CALLBACK answer_box(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Returning TRUE goes on to the next window. "#32770" is the system's class for dialogs, message
  // boxes included.
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !class_is(window, "#32770")) return TRUE;
  bool known = false;
  for (HWND h : answered) known = known || h == window;
  if (!known) {
    // The texts are read before the lock is taken, because each may wait up to a second for the
    // box's thread and would hold up HOST_MessageBoxesSeen.
    HostMessageBox box{window_text(window), box_text(window)};
    EnterCriticalSection(&watchLock);
    seen.push_back(box);
    LeaveCriticalSection(&watchLock);
    answered.push_back(window);
  }
  // Posted again at every look until the box is gone: a box that was still being set up
  // may not have taken the first.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  return TRUE;
}

DWORD WINAPI watch_boxes(void*) {
  for (;;) {
    EnumWindows(answer_box, 0);
    // Goes backwards so that an erase does not shift entries still to be looked at. Dropping dead
    // windows also lets a later box that gets the same handle value be recorded.
    for (size_t i = answered.size(); i-- > 0;)
      if (!IsWindow(answered[i])) answered.erase(answered.begin() + ptrdiff_t(i));
    Sleep(50);
  }
}

}  // namespace

bool HOST_WatchMessageBoxes() {
  if (watching) return true;
  // The lock must exist before the thread that uses it starts. A failed start deletes it again, so
  // the call can be repeated.
  InitializeCriticalSection(&watchLock);
  HANDLE thread = CreateThread(nullptr, 0, watch_boxes, nullptr, 0, nullptr);
  if (!thread) {
    DeleteCriticalSection(&watchLock);
    return false;
  }
  // Closing the handle does not stop the thread, which runs until the process ends.
  CloseHandle(thread);
  watching = true;
  return true;
}

std::vector<HostMessageBox> HOST_MessageBoxesSeen() {
  // Before the watch has started there is no lock to enter.
  if (!watching) return {};
  EnterCriticalSection(&watchLock);
  std::vector<HostMessageBox> boxes = seen;
  LeaveCriticalSection(&watchLock);
  return boxes;
}

HostLibrary HOST_LoadLibrary(const char* path) { return LoadLibraryA(path); }
void HOST_FreeLibrary(HostLibrary library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* HOST_Symbol(HostLibrary library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* HOST_SymbolByOrdinal(HostLibrary library, int32_t ordinal) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

std::string HOST_ModuleFolder(const void* address) {
  HMODULE module = nullptr;
  // Finds the module that contains the address without raising its reference count, so nothing has
  // to be freed afterwards.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return std::string();
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A length equal to the buffer's size means that the path was cut off.
  if (length == 0 || length >= sizeof path) return std::string();
  std::string folder(path, length);
  const size_t slash = folder.find_last_of("\\/");
  // The final slash is kept: "C:\tests\a.dll" gives "C:\tests\".
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool HOST_FileCut(std::FILE* file, uint64_t size) {
  // Buffered bytes must be written out before the cut, or they would reach the file after it. The
  // seek at the end brings the stream's own position back in line.
  std::fflush(file);
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(size);
  return h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
         std::fseek(file, 0, SEEK_END) == 0;
}

// Asks the system for the size, so bytes still in the stream's buffer are not counted.
bool HOST_FileSize(std::FILE* file, uint64_t& size) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER bytes;
  if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &bytes)) return false;
  size = uint64_t(bytes.QuadPart);
  return true;
}

PlatWindow HOST_CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height) {
  static const char* kClass = "LumevoTestHost";
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // The class is registered once for the process, and a failed attempt is tried again on the next
  // call.
  if (!registered) {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = host_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kClass;
    registered = RegisterClassA(&wc) != 0;
  }
  HWND window = CreateWindowExA(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                                nullptr, instance, nullptr);
  if (window) UpdateWindow(window);
  return window;
}

void HOST_DestroyWindow(PlatWindow window) { DestroyWindow(static_cast<HWND>(window)); }

void HOST_PumpMessages() {
  MSG message;
  // Handles what is waiting for this thread's windows and returns; it does not wait for more.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void HOST_SetKeyHeld(int32_t key, bool down) {
  // Changes the input state of the whole system, so a key pressed here stays down until a second
  // call releases it.
  keybd_event(static_cast<BYTE>(key), 0, down ? 0 : KEYEVENTF_KEYUP, 0);
}

bool HOST_ReadClient(PlatWindow window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* rgb) {
  HWND w = static_cast<HWND>(window);
  HDC dc = GetDC(w);
  const bool ok = read_dc(dc, x, y, width, height, rgb);
  if (dc) ReleaseDC(w, dc);
  return ok;
}

bool HOST_ReadScreen(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* rgb) {
  HDC dc = GetDC(nullptr);
  const bool ok = read_dc(dc, x, y, width, height, rgb);
  if (dc) ReleaseDC(nullptr, dc);
  return ok;
}

bool HOST_RegSetValue(const char* path, const char* name, uint32_t type, const void* bytes, uint32_t size) {
  HKEY key = nullptr;
  // Creates the key under the current user if it is missing and opens it otherwise.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// The system refuses to delete a key that still has subkeys, and the result is then false.
bool HOST_RegDeleteKey(const char* path) { return RegDeleteKeyA(HKEY_CURRENT_USER, path) == ERROR_SUCCESS; }
