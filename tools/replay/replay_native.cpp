// The native replay tool: plays a GPU trace through the plugin on the simulated platform,
// headless. Snapshots the trace asks for (F8) are written to the output folder, and on
// request a picture of the host window after chosen frames.
//
// Usage: lumevo_replay [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] TRACE
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "GPU/present.h"
#include "GPUEmu/poly.h"
#include "platform/sim/sim.h"
#include "tools/replay/replay.h"

namespace {

PlatWindow window = nullptr;
std::set<uint32_t> screenshotFrames;

uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t value = (pixel & mask) >> shift, max = mask >> shift;
  return value * 255 / max;
}

void screenshot(uint32_t frame) {
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  int32_t x0 = 0, y0 = 0;
  PLAT_WindowClientToScreen(window, &x0, &y0);
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  const SimScreen screen = SIM_Screen();
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = SIM_ScreenPixel(x0 + x, y0 + y);
      rgb[size_t(y) * size_t(w) + size_t(x)] = (channel(p, screen.format.redMask) << 16) |
                                                (channel(p, screen.format.greenMask) << 8) |
                                                channel(p, screen.format.blueMask);
    }
  char name[32];
  std::snprintf(name, sizeof name, "screen%04u.bmp", static_cast<unsigned>(frame));
  if (!write_bmp(name, w, h, rgb)) std::fprintf(stderr, "lumevo_replay: cannot write %s\n", name);
}

int usage() {
  std::fprintf(stderr, "usage: lumevo_replay [--out DIR] [--screenshot N,N,...] [--fullscreen | --defaults] TRACE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ReplayOptions options;
  if (!parse_options(argc, argv, options) || options.paths.size() != 1) return usage();
  screenshotFrames = options.screenshots;
  const std::string& path = options.paths[0];
  const bool fullScreen = options.fullScreen;
  trace::Trace t;
  if (!load_and_enter("lumevo_replay", path, options.out, t)) return 1;

  // A desktop with a window of the host's. Windowed unless asked, plain stretch, and no
  // frame skip (the replay is the same on every machine); with --defaults no settings at all.
  SIM_Reset();
  if (!options.defaults) {
    SIM_RegSet(kConfigKey, "Start Full-screen", fullScreen ? 1 : 0);
    SIM_RegSet(kConfigKey, "Enable Frame-skip", 0);
    SIM_RegSet(kConfigKey, "Blit Mode", 0);
  }
  window = SIM_CreateWindow("Lumevo replay", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);

  ReplayApi api{};
  api.writeData = GPUwriteData;
  api.readData = GPUreadData;
  api.writeStatus = GPUwriteStatus;
  api.readStatus = GPUreadStatus;
  api.getMode = GPUgetMode;
  api.setMode = GPUsetMode;
  api.dmaChain = GPUdmaChain;
  api.updateLace = GPUupdateLace;
  api.keyDown = [](uint32_t key) { SIM_SendMessage(window, PLAT_WM_KEYDOWN, key, 0); };
  api.modifiers = [](uint8_t bits) {
    SIM_SetKeyDown(PLAT_VK_SHIFT, bits & trace::kShift);
    SIM_SetKeyDown(PLAT_VK_CONTROL, bits & trace::kCtrl);
  };
  api.afterFrame = [](uint32_t frame) {
    if (screenshotFrames.count(frame)) screenshot(frame);
  };
  api.polygons = [] { return poly_counter; };

  if (GPUinit() != 0 || GPUopen(window) != 0) {
    std::fprintf(stderr, "lumevo_replay: the plugin did not open its display\n");
    return 1;
  }
  const ReplayStats s = replay(t, api);
  GPUclose();
  GPUshutdown();

  return report(path, s, true);
}
