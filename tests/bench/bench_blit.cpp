// The blit engine: a 320 x 240 display-plane picture to 640 x 480 in every zoom mode and
// at every screen depth, on the simulated platform in full screen (the picture goes
// straight into the locked primary surface; stretch leaves the row doubling to the
// display's row copy). Items per second are frames per second; the byte rate counts the
// target's bytes, so vs_memcpy compares with copying the whole frame.
#include <vector>

#include "POS/pos.h"
#include "POS/vga.h"
#include "platform/sim/sim.h"
#include "tests/bench/bench_support.h"

namespace {

void BM_VGA_Blit(benchmark::State& state) {
  const uint8_t mode = uint8_t(state.range(0));
  const int32_t bpp = int32_t(state.range(1));
  VGA_DisplayRelease();
  SIM_Reset();
  SIM_SetMessageBoxEcho(false);
  PlatWindow window = SIM_CreateWindow("bench", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 660, 520);
  POS_SetHostWindow(window);
  VGA_SetFullScreen(true);
  if (VGA_DisplaySet(640, 480, bpp) != 0 || VGA_Screen.bpp != bpp) {
    state.SkipWithError("no display");
    return;
  }
  // The video memory's shape: the picture in the display plane, rows 512 on.
  std::vector<uint16_t> vram(1024 * 1024);
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 16) & 0x7FFF;
  Bitmap source{nullptr, reinterpret_cast<uint8_t*>(vram.data()), 1024, 1024, 2048, 16, 15, BMP_SYSMEM};
  const PlatRect from{0, 512, 320, 752}, to{0, 0, 640, 480};
  for (auto _ : state) {
    VGA_Blit(&source, from, to, mode);
    benchmark::ClobberMemory();
  }
  report_bytes(state, 640.0 * 480.0 * bpp / 8);
  report_items(state, 1);
  static const char* const names[] = {"stretch", "interline", "filtered"};
  state.SetLabel(std::string(names[mode]) + " " + std::to_string(bpp) + "-bit");
  VGA_DisplayRelease();
  VGA_SetFullScreen(false);
  POS_SetHostWindow(nullptr);
}
BENCHMARK(BM_VGA_Blit)->ArgsProduct({{kBlitStretch, kBlitInterline, kBlitFiltered}, {16, 24, 32}});

}  // namespace
