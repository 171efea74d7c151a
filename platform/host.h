// Services of the Win32 tools that load the plugin library (tools/): the test host, the
// stand-in for an emulator host, and the recorder, which stands between a host and the
// plugin. Loading the library and finding a module's folder, a real window with its message
// pump, reading the window's pixels back, writing pictures as PNG, the watch that keeps a
// modal message box from stopping an unattended run, cutting a file short and telling its
// size, and reading a file's version resource.
// Implemented by platform/win32 only; the plugin itself never calls these.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

using HostLibrary = void*;

HostLibrary HOST_LoadLibrary(const char* path);
void HOST_FreeLibrary(HostLibrary library);
// The address of an export by name or by ordinal, or none.
void* HOST_Symbol(HostLibrary library, const char* name);
void* HOST_SymbolByOrdinal(HostLibrary library, int32_t ordinal);
// The folder, with its trailing separator, of the loaded library or program whose code or
// data holds `address`; empty when it cannot be told.
std::string HOST_ModuleFolder(const void* address);

// Cuts an open file back to its first `size` bytes; the next write goes to its new end. For
// an unbuffered file (whatever a failed write left in a buffer would be written later).
bool HOST_FileCut(std::FILE* file, uint64_t size);
// The size in bytes of an open file as the system holds it, whatever a failed write of the
// C library counted; false when it cannot be told.
bool HOST_FileSize(std::FILE* file, uint64_t& size);

// A file's version resource as the system reads it: the file and product versions of its
// fixed part, most significant number first, and strings of its first translation by name.
struct HostFileVersion {
  std::array<uint16_t, 4> file{};
  std::array<uint16_t, 4> product{};
  std::map<std::string, std::string> strings;
};
// Reads the fixed part and those of the named strings the file has; false when it has no
// version resource.
bool HOST_FileVersion(const char* path, const std::vector<std::string>& names, HostFileVersion& version);

// A visible top-level window with a caption and a frame, at (x, y) outside.
PlatWindow HOST_CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height);
void HOST_DestroyWindow(PlatWindow window);
// Dispatches every message waiting for this thread's windows.
void HOST_PumpMessages();

// Holds a key down or lets it go, as the keyboard would: the asynchronous key state follows.
void HOST_SetKeyHeld(int32_t key, bool down);

// Reads a block of the window's client area through GDI as 0x00RRGGBB values, row by row.
bool HOST_ReadClient(PlatWindow window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* rgb);
// The same from the screen, in screen coordinates.
bool HOST_ReadScreen(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* rgb);

// Writes `width` x `height` pixels given as 0x00RRGGBB values, row by row, as a PNG file of
// 8-bit red, green and blue, with the system's own encoder (the Windows Imaging Component).
// False, and no file left behind, when it cannot.
bool HOST_WritePng(const char* path, int32_t width, int32_t height, const uint32_t* rgb);

// Writes a registry value of any type (as the registry numbers types) and size under the
// current user, creating the key; and removes a key with its values. False on failure.
bool HOST_RegSetValue(const char* path, const char* name, uint32_t type, const void* bytes, uint32_t size);
bool HOST_RegDeleteKey(const char* path);

// A modal box blocks its thread until someone answers it, and nobody answers an unattended
// run: the watch does. Started once (later calls do nothing), a background thread looks
// every 50 ms for visible dialog windows of this process (a message box is one), records the
// caption and text of each and closes it with its OK button. False when it cannot start.
struct HostMessageBox {
  std::string caption;
  std::string text;
};
bool HOST_WatchMessageBoxes();
// Every box the watch has closed so far, in the order they appeared.
std::vector<HostMessageBox> HOST_MessageBoxesSeen();
