// Frame presentation: frame_present of a 320 x 240 picture shown at 640 x 480 on a 16-bit
// screen, the whole path (fitting, frame rate, blit, overlay, counters), in a window and in
// full screen, on the simulated platform. Items per second are frames per second; the byte
// rate counts the screen bytes written, so vs_memcpy compares with copying the whole frame.
#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/present.h"
#include "GPUEmu/gpuemu.h"
#include "POS/pos.h"
#include "platform/sim/sim.h"
#include "tests/bench/bench_support.h"

namespace {

void BM_FramePresent(benchmark::State& state) {
  const bool fullScreen = state.range(0) != 0;
  GPUclose();
  SIM_Reset();
  SIM_SetMessageBoxEcho(false);
  SIM_RegSet(kConfigKey, "Start Full-screen", fullScreen ? 1 : 0);
  SIM_RegSet(kConfigKey, "Enable FPS Display", 0);
  SIM_RegSet(kConfigKey, "Blit Mode", 0);
  gpuConfig.startFullScreen = fullScreen ? 1 : 0;
  PlatWindow window = SIM_CreateWindow("bench", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 660, 520);
  if (GPUinit() != 0 || GPUopen(window) != 0) {
    state.SkipWithError("no display");
    return;
  }
  for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i) psxVram[i + kDisplayPlaneOffset] = uint16_t(i * 2654435761u >> 16);
  GPUwriteStatus(0x07000000u | 256u << 10 | 16u);
  GPUwriteStatus(0x08000001);
  for (auto _ : state) {
    frame_present();
    benchmark::ClobberMemory();
  }
  report_bytes(state, 640.0 * 480.0 * 2);
  report_items(state, 1);
  state.SetLabel(fullScreen ? "full screen" : "window");
  GPUclose();
  GPUshutdown();
  VGA_SetFullScreen(false);
  POS_SetHostWindow(nullptr);
}
BENCHMARK(BM_FramePresent)->Arg(0)->Arg(1);

}  // namespace
