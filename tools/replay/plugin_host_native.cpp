// The host tools' plugin natively: linked in, on the simulated platform, headless.
#include <cstdio>
#include <vector>

#include "GPUEmu/poly.h"
#include "platform/sim/sim.h"
#include "tools/replay/plugin_host.h"

const bool kPluginLoadedFromFile = false;

namespace {

PlatWindow window = nullptr;

uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t value = (pixel & mask) >> shift, max = mask >> shift;
  return value * 255 / max;
}

}  // namespace

bool plugin_start(const char* tool, const std::string&, const HostSettings& settings, ReplayApi& api) {
  SIM_Reset();
  if (settings.deepDesktop) SIM_SetDesktop(1024, 768, kSimBgr32);
  // The reset registry holds nothing: with the plugin's defaults, nothing is written.
  if (!settings.defaults) write_settings(replay_settings(settings.fullScreen, settings.vsync));
  window = SIM_CreateWindow("Lumevo replay", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);

  PluginExports& plugin = api;
  plugin = linked_exports();
  api.keyDown = [](uint32_t key) { SIM_SendMessage(window, PLAT_WM_KEYDOWN, key, 0); };
  api.modifiers = [](uint8_t bits) {
    SIM_SetKeyDown(PLAT_VK_SHIFT, bits & trace::kShift);
    SIM_SetKeyDown(PLAT_VK_CONTROL, bits & trace::kCtrl);
  };
  api.polygons = [] { return poly_counter; };

  if (GPUinit() != 0 || GPUopen(window) != 0) {
    std::fprintf(stderr, "%s: the plugin did not open its display\n", tool);
    return false;
  }
  return true;
}

size_t plugin_stop(const char*) {
  GPUclose();
  GPUshutdown();
  return 0;
}

// No messages wait natively. The simulated platform's record of the plugin's sleeps (one at
// each blank with VSync on) is dropped, so that a replay of any length runs in flat memory.
void plugin_pump() { SIM_ForgetSleeps(); }

bool plugin_screenshot(int32_t& width, int32_t& height, std::vector<uint32_t>& rgb) {
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  int32_t x0 = 0, y0 = 0;
  PLAT_WindowClientToScreen(window, &x0, &y0);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return false;
  const SimScreen screen = SIM_Screen();
  rgb.assign(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = SIM_ScreenPixel(x0 + x, y0 + y);
      rgb[size_t(y) * size_t(w) + size_t(x)] = (channel(p, screen.format.redMask) << 16) |
                                                (channel(p, screen.format.greenMask) << 8) |
                                                channel(p, screen.format.blueMask);
    }
  width = w;
  height = h;
  return true;
}
