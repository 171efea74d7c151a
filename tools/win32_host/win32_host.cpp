// The Win32 test host: stands in for an emulator host. It loads gpuLumevo.dll, finds every
// export by name and checks it against its ordinal, calls the identification functions,
// then opens a windowed display on a real window through the display modules (linked into
// the host: the plugin's own exports open no display yet), blits a known picture directly
// and through the conversion buffer with the window partly off the desktop, draws a line of
// text, and reads the window's pixels back with GDI.
//
// Usage: win32_host <path of gpuLumevo.dll>. Exit code 0 when every check holds.
#include <cstdio>
#include <cstring>
#include <vector>

#include "GPU/exports.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"
#include "platform/host.h"

namespace {

int passes = 0;
int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  ++(ok ? passes : failures);
}

struct Export {
  const char* name;
  int32_t ordinal;
};
constexpr Export kExports[] = {
    {"CVNgetLibType", 2},   {"CVNgetLibName", 3},  {"CVNgetLibVersion", 4}, {"GPUinit", 5},
    {"GPUshutdown", 6},     {"GPUopen", 7},        {"GPUclose", 8},         {"GPUconfigure", 9},
    {"GPUabout", 10},       {"GPUtest", 11},       {"GPUwriteData", 12},    {"GPUwriteStatus", 13},
    {"GPUreadData", 14},    {"GPUreadStatus", 15}, {"GPUdmaChain", 16},     {"GPUgetMode", 17},
    {"GPUsetMode", 18},     {"GPUupdateLace", 19}, {"GPUgetUserData", 20},
};

template <class Fn>
Fn symbol(HostLibrary library, const char* name) {
  return reinterpret_cast<Fn>(HOST_Symbol(library, name));
}

// The test picture: eight bars of pure colours, full levels in the top half and half levels
// in the bottom half, as 5-bit levels per channel.
constexpr int32_t kWidth = 160, kHeight = 120;
struct Levels {
  uint32_t r, g, b;
};
Levels picture(int32_t x, int32_t y) {
  static const Levels bars[8] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  const Levels on = bars[x / (kWidth / 8)];
  const uint32_t level = y < kHeight / 2 ? 31 : 15;
  return {on.r * level, on.g * level, on.b * level};
}

// The picture in the display plane's layout for the screen: RGB565 on a 565 screen, RGB555
// on every other.
std::vector<uint16_t> picture_pixels(bool rgb565) {
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const Levels l = picture(x, y);
      pixels[size_t(y) * kWidth + x] =
          uint16_t(rgb565 ? (l.r << 11 | l.g << 6 | l.b) : (l.r << 10 | l.g << 5 | l.b));
    }
  return pixels;
}

// Whether a pixel read back shows the 5-bit levels (each 8-bit channel's top five bits).
bool shows(uint32_t rgb, const Levels& l) {
  return ((rgb >> 19) & 31) == l.r && ((rgb >> 11) & 31) == l.g && ((rgb >> 3) & 31) == l.b;
}

// Reads the first `columns` columns of the doubled picture at (0, 0) of the client area and
// counts the pixels that differ; waits a little for the display to reach the window.
int wrong_pixels(PlatWindow window, int32_t columns) {
  std::vector<uint32_t> rgb(size_t(columns) * 2 * kHeight);
  int wrong = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    HOST_PumpMessages();
    if (!HOST_ReadClient(window, 0, 0, columns, 2 * kHeight, rgb.data())) return -1;
    wrong = 0;
    for (int32_t y = 0; y < 2 * kHeight; ++y)
      for (int32_t x = 0; x < columns; ++x)
        if (!shows(rgb[size_t(y) * columns + x], picture(x / 2, y / 2))) {
          if (wrong < 3)
            std::printf("     (%d, %d) reads 0x%06x\n", int(x), int(y), unsigned(rgb[size_t(y) * columns + x]));
          ++wrong;
        }
    if (wrong == 0) return 0;
    PLAT_Sleep(50);
  }
  return wrong;
}

// Black, so that only the next frame can put the picture back.
void clear_client(PlatWindow window) {
  PlatDC dc = PLAT_WindowGetDC(window);
  PLAT_FillBlack(dc, PlatRect{0, 0, 2 * kWidth, 2 * kHeight});
  PLAT_WindowReleaseDC(window, dc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: win32_host <gpuLumevo.dll>\n");
    return 2;
  }
  HostLibrary plugin = HOST_LoadLibrary(argv[1]);
  check(plugin != nullptr, "LoadLibrary of the plugin");
  if (!plugin) return 1;

  // Every export by name, at its ordinal.
  for (const Export& e : kExports) {
    void* byName = HOST_Symbol(plugin, e.name);
    void* byOrdinal = HOST_SymbolByOrdinal(plugin, e.ordinal);
    char what[96];
    std::snprintf(what, sizeof what, "export %s at ordinal %d", e.name, int(e.ordinal));
    check(byName != nullptr && byName == byOrdinal, what);
  }
  check(HOST_SymbolByOrdinal(plugin, 1) == nullptr, "ordinal 1 unused");

  // Identification and the calls that work before a display exists.
  const auto libName = symbol<decltype(&CVNgetLibName)>(plugin, "CVNgetLibName");
  const auto libType = symbol<decltype(&CVNgetLibType)>(plugin, "CVNgetLibType");
  const auto libVersion = symbol<decltype(&CVNgetLibVersion)>(plugin, "CVNgetLibVersion");
  const auto test = symbol<decltype(&GPUtest)>(plugin, "GPUtest");
  const auto init = symbol<decltype(&GPUinit)>(plugin, "GPUinit");
  const auto shutdown = symbol<decltype(&GPUshutdown)>(plugin, "GPUshutdown");
  const auto readStatus = symbol<decltype(&GPUreadStatus)>(plugin, "GPUreadStatus");
  const auto getUserData = symbol<decltype(&GPUgetUserData)>(plugin, "GPUgetUserData");
  if (!libName || !libType || !libVersion || !test || !init || !shutdown || !readStatus || !getUserData) return 1;
  check(std::strcmp(libName(), "Orvelle Software Rendering Driver") == 0, "CVNgetLibName");
  check(libType() == 2, "CVNgetLibType");
  check(libVersion() == 0x00010103, "CVNgetLibVersion");
  check(test() == 0, "GPUtest");
  check(init() == 0, "GPUinit");
  check(readStatus() == 0xF4000000u, "GPUreadStatus after GPUinit");
  uint32_t out = 7;
  check(getUserData(3, &out, nullptr) == 0 && out == 7, "GPUgetUserData of an unknown type");

  // A windowed display on a real window, through the display modules.
  PlatWindow window = HOST_CreateWindow("Lumevo test host", 40, 40, 400, 300);
  check(window != nullptr, "host window");
  if (!window) return 1;
  HOST_PumpMessages();
  POS_SetHostWindow(window);
  VGA_SetFullScreen(false);
  check(VGA_DisplaySet(2 * kWidth, 2 * kHeight, 16) == 0, "VGA_DisplaySet in a window");
  HOST_PumpMessages();
  std::printf("     screen %d x %d, %d bits, format %d\n", int(VGA_Screen.width), int(VGA_Screen.height),
              int(VGA_Screen.bpp), int(VGA_Screen.format));
  check(VGA_Screen.format == kFormatRgb565 || VGA_Screen.format == kFormatRgb555 ||
            VGA_Screen.format == kFormatOther32 || VGA_Screen.format == kFormatOther24,
        "a screen format the rasteriser serves");
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  check(client.right == 2 * kWidth && client.bottom == 2 * kHeight, "client area sized to the display");

  std::vector<uint16_t> pixels = picture_pixels(VGA_Screen.format == kFormatRgb565);
  Bitmap source{nullptr, reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 2, 16, 15, BMP_SYSMEM};
  check(vga_visibility(window) == 0, "window uncovered");
  VGA_Blit(&source, {0, 0, kWidth, kHeight}, {0, 0, 2 * kWidth, 2 * kHeight}, kBlitStretch);
  check(wrong_pixels(window, 2 * kWidth) == 0, "stretched picture read back from the window");

  // Text through the window's device context: red glyphs on black cells.
  BMP_CreateFont();
  check(BMP_TextHeight(nullptr) > 0, "font height");
  BMP_TextOut(nullptr, 8, 8, 0xFF0000, true, "LUMEVO");
  HOST_PumpMessages();
  {
    const int32_t w = BMP_TextWidth(nullptr, "LUMEVO", -1), h = BMP_TextHeight(nullptr);
    std::vector<uint32_t> rgb(size_t(w) * h);
    int red = 0, black = 0;
    if (w > 0 && HOST_ReadClient(window, 8, 8, w, h, rgb.data()))
      for (uint32_t p : rgb) {
        red += p == 0xFF0000;
        black += p == 0;
      }
    check(red > 0 && black > 0, "red text on black cells");
  }

  // Partly off the desktop: the frame goes through the conversion buffer and the clipper,
  // and the part on the desktop shows it. (Wine does not take other windows out of a
  // window's clip box, so the covered case is left to the simulated platform's tests.)
  PlatRect desktop{};
  PLAT_DesktopRect(&desktop);
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  PLAT_WindowSetPos(window, desktop.right - (frame.right - frame.left) + 80, 60, 0, 0,
                    PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  HOST_PumpMessages();
  check(vga_visibility(window) == 1, "window partly off the desktop");
  clear_client(window);
  VGA_Blit(&source, {0, 0, kWidth, kHeight}, {0, 0, 2 * kWidth, 2 * kHeight}, kBlitStretch);
  check(vga_ccbuffer.surface != nullptr, "conversion buffer made");
  int32_t cx = 0, cy = 0;
  PLAT_WindowClientToScreen(window, &cx, &cy);
  const int32_t visible = (desktop.right - cx) & ~1;
  check(visible > 0 && wrong_pixels(window, visible) == 0, "buffered picture read back from the part on the desktop");

  VGA_DisplayRelease();
  check(vga_ccbuffer.surface == nullptr && VGA_Screen.width == 0, "display released");
  HOST_DestroyWindow(window);
  check(shutdown() == 0, "GPUshutdown");
  HOST_FreeLibrary(plugin);

  std::printf("checks: %d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
