// The host's other calls interleaved with data-port traffic: GP1 words (display
// programming, which presents frames), data and status reads, transfer-mode writes,
// vertical blanks and the hot keys, on an open display of the simulated platform. The trace
// tools' model of the data port (tools/trace/port_commands.h) follows the same calls and must
// stand where the plugin's port stands after every one.
#include <cstdlib>

#include "tests/fuzz/fuzz_support.h"
#include "tests/present_state.h"
#include "tools/trace/port_commands.h"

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

bool same_port(const DataPort& a, const DataPort& b) {
  const VramTransfer &s = a.vramTransfer, &t = b.vramTransfer;
  const CommandPacket &p = a.commandPacket, &q = b.commandPacket;
  if (a.TransferMode != b.TransferMode || s.x != t.x || s.y != t.y || s.startX != t.startX || s.width != t.width ||
      s.columnsLeft != t.columnsLeft || s.rowsLeft != t.rowsLeft || s.wordsLeft != t.wordsLeft ||
      p.expected != q.expected || p.collected != q.collected || (p.expected != 0 && p.command != q.command))
    return false;
  return std::memcmp(p.buffer, q.buffer, sizeof(uint32_t) * size_t(p.collected)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PlatWindow window = open_plugin();
  trace::PortCommands tools;
  tools.port = ports;  // the port as the plugin opens
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint32_t w = input_word(data, size, at + 1);
    switch (data[at] % 9) {
      case 0: case 1:
        GPUwriteStatus(w);
        tools.gp1(w);
        break;
      case 2:
        GPUreadData();
        tools.read_data();
        break;
      case 3:
        GPUsetMode(w & 3);
        tools.set_mode(w & 3);
        break;
      case 4: GPUupdateLace(); break;
      case 5:
        GPUwriteData(w);
        tools.word(w);
        break;
      case 6: GPUreadStatus(); break;
      case 7: SIM_SendMessage(window, PLAT_WM_KEYDOWN, kKeys[w % std::size(kKeys)], 0); break;
      default: SIM_SetKeyDown(PLAT_VK_CONTROL, w & 1); SIM_SetKeyDown(PLAT_VK_SHIFT, w & 2); break;
    }
    if (!same_port(ports, tools.port)) std::abort();
  }
  return 0;
}
