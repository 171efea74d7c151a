// The scene tests' entry points into the core: a fresh plugin for every scene. The module
// records are put back to their load-time values as the unit tests' resets do, the drawing
// state to a copy of its load-time value and the polygon spans to theirs (no CLUT cached).
#include "tests/scenes/scene_core.h"

#include <cstring>

#include "GPU/exports.h"
#include "GPU/present.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "tests/present_state.h"

namespace {

const DrawState kLoadDrawState = drawState;
bool opened = false;

}  // namespace

extern "C" void scene_open(int displayType) {
  if (opened) scene_close();
  reset_present_state();
  drawState = kLoadDrawState;
  spanState = SpanState{};
  std::memset(psxVram, 0, sizeof psxVram);
  SIM_SetDesktop(1024, 768, displayType == 16 ? kSimRgb565 : kSimRgb555);
  SIM_RegSet(kConfigKey, "Start Full-screen", 0);
  const PlatWindow window =
      SIM_CreateWindow("scene", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);
  GPUinit();
  GPUopen(window);
  opened = true;
}

extern "C" void scene_write(const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) GPUwriteData(words[i]);
}

extern "C" const uint16_t* scene_vram() { return psxVram; }

extern "C" void scene_close() {
  if (!opened) return;
  GPUclose();
  GPUshutdown();
  opened = false;
}
