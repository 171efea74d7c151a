// The host's other calls interleaved with data-port traffic: GP1 words (display
// programming, which presents frames), data and status reads, transfer-mode writes,
// vertical blanks and the hot keys, on an open display of the simulated platform.
#include "tests/fuzz/fuzz_support.h"
#include "tests/present_state.h"

namespace {

// Every input starts from a freshly loaded plugin opened on a new window, so that a finding
// reproduces from its input alone.
PlatWindow open_plugin() {
  GPUclose();
  GPUshutdown();
  reset_present_state();
  drawState = initial_draw_state();
  std::memset(psxVram, 0, sizeof psxVram);
  SIM_RegSet(kConfigKey, "Start Full-screen", 0);
  PlatWindow w = SIM_CreateWindow("fuzz", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);
  GPUinit();
  GPUopen(w);
  return w;
}

// Keys that act on the window; F8 is left out so that no input writes snapshot files.
constexpr uint32_t kKeys[] = {0x20, 0x74, 0x75, 0x76, 0x78};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PlatWindow window = open_plugin();
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint32_t w = input_word(data, size, at + 1);
    switch (data[at] % 9) {
      case 0: case 1: GPUwriteStatus(w); break;
      case 2: GPUreadData(); break;
      case 3: GPUsetMode(w & 3); break;
      case 4: GPUupdateLace(); break;
      case 5: GPUwriteData(w); break;
      case 6: GPUreadStatus(); break;
      case 7: SIM_SendMessage(window, PLAT_WM_KEYDOWN, kKeys[w % std::size(kKeys)], 0); break;
      default: SIM_SetKeyDown(PLAT_VK_CONTROL, w & 1); SIM_SetKeyDown(PLAT_VK_SHIFT, w & 2); break;
    }
  }
  return 0;
}
