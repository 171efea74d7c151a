// Puts the presentation, the display, the window hooks and the life cycle back to their
// load-time state (no display, windowed, nothing pending, counters at zero, no host window
// hooked, no device context held) on a fresh simulated platform, so that tests and fuzz
// inputs start alike. Each state record is reset whole.
#pragma once

#include "GPU/display_state.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "POS/vga.h"
#include "platform/sim/sim.h"
#include "tests/port_state.h"

inline void reset_present_state() {
  VGA_DisplayRelease();
  VGA_SetFullScreen(false);
  SIM_Reset();
  SIM_SetMessageBoxEcho(false);
  SIM_SetTime(1000);
  reset_ports();
  GPUEMU_VramRelease();
  displayState = DisplayState{};
  presentState = {};
  presenter = {};
  windowHook = {};
  lifeCycle = {};
  poly_counter = 0;
}
