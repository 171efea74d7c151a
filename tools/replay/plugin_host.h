// The plugin as the host tools run it, in each build: natively it is linked in and runs on
// the simulated platform (plugin_host_native.cpp); on Windows gpuLumevo.dll is loaded and
// given a real window, and a watch closes any message box it shows (plugin_host_win32.cpp).
// The replay tools and the benchmark driver start and stop it through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/replay/replay.h"

struct HostSettings {
  bool fullScreen = false;  // start in full screen instead of a window
  bool defaults = false;    // write no settings (and remove any): the plugin's own defaults
  bool vsync = true;        // false: no wait at the vertical blank, for replays at full speed
  // Native only: a 32-bit desktop instead of the simulated default of 16 bits RGB565, as
  // Wine shows a 24-bit X screen; the plugin draws it through an RGB555 display plane.
  bool deepDesktop = false;
};

// The replay's settings written (replay_settings in tools/plugin_api.h: windowed unless asked,
// no statistics, VSync as asked; none with `defaults`), a window of the host's, the exports and the host's
// hooks bound into `api` (keys, modifiers, the message pump after each blank, the polygon
// count where the host sees it), then GPUinit and GPUopen. `library` is the DLL's path
// (absolute, or from the current folder), read by the Win32 host only. Prints one line naming
// `tool` and returns false on failure.
bool plugin_start(const char* tool, const std::string& library, const HostSettings& settings, ReplayApi& api);

// GPUclose and GPUshutdown, the window and the library released. The number of message boxes
// the plugin put up, each printed with its caption and text; the simulated platform echoes
// its boxes on stderr as they come and never blocks, so there it is always 0.
size_t plugin_stop(const char* tool);

// Delivers the messages waiting for the host's window (natively there are none; the
// simulated platform's record of sleeps is dropped instead).
void plugin_pump();

// A picture of the host window's client area as 0x00RRGGBB values, row by row; false when
// it cannot be read.
bool plugin_screenshot(int32_t& width, int32_t& height, std::vector<uint32_t>& rgb);

// Writes a PNG of `width` x `height` pixels given as 0x00RRGGBB, row by row: 8 bits for each of
// red, green and blue, top row first. Each build brings a maintained encoder: libpng natively
// (png_libpng.cpp, not in the WebAssembly build), the Windows Imaging Component on Windows
// (HOST_WritePng). False, and no file left behind, when it cannot be written.
bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb);

// The path of the plugin library on the command line of the tools: the Win32 ones take it
// before the trace, the native ones have it linked in.
extern const bool kPluginLoadedFromFile;
