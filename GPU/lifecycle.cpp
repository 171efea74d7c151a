// The plugin's life cycle as the host drives it: initialisation once after loading, a run
// per emulation on the host's window, shutdown before unloading, and the host's questions
// about the running display.
#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"

namespace {
constexpr int32_t kUserDataOtherScreen = 2;
}  // namespace

int32_t GPU_CALL GPUinit() {
  GPUEMU_Init();
  BMP_CreateFont();
  vram_lock();
  GpuStatus = kStatusInit;
  return 0;
}

int32_t GPU_CALL GPUshutdown() { return 0; }

// The window becomes the owner of every message box; the display is not opened yet.
int32_t GPU_CALL GPUopen(PlatWindow window) {
  POS_SetHostWindow(window);
  return 0;
}

int32_t GPU_CALL GPUclose() { return 0; }

// Type 2: whether the screen is a 24- or 32-bit one whose red is not in the lowest byte.
int32_t GPU_CALL GPUgetUserData(int32_t type, uint32_t* out, void*) {
  if (type != kUserDataOtherScreen || !out) return 0;
  *out = VGA_Screen.format == kFormatOther24 || VGA_Screen.format == kFormatOther32 ? 1 : 0;
  return 1;
}
