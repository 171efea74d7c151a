// Puts the presentation, the display and the window hooks back to their load-time state (no
// display, windowed, nothing pending, counters at zero, no host window hooked) on a fresh
// simulated platform, so that tests and fuzz inputs start alike.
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
  presentState = PresentationState{};
  presentationCount = 0;
  frameCount = 0;
  lastRequestedWidth = lastRequestedHeight = lastRequestedDepth = 0;
  displaySetupActive = false;
  fpsSampleCount = 0;
  lastSampleTime = 0;
  frameRate = 0.0f;
  effectiveBlitMode = 0;
  previousLaceTime = 0;
  previousWindowProc = nullptr;
  moveGuard = false;
  displaySuspended = false;
  windowDC = nullptr;
  windowDCOwner = nullptr;
  poly_counter = 0;
}
