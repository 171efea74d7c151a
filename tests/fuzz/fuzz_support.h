// Shared set-up of the fuzz harnesses: the core as an open display leaves it, and a reset of
// the port state between inputs so that every input starts from the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "platform/sim/sim.h"
#include "tests/port_state.h"

inline const DrawState& initial_draw_state() {
  static const DrawState initial = drawState;
  return initial;
}

// Once per process: tables for both display types are built on demand, the planes are
// initialised and every primitive draws into the video memory.
inline void fuzz_core_once() {
  static bool done = [] {
    SIM_SetMessageBoxEcho(false);
    initial_draw_state();
    GPUEMU_Init();
    GPUEMU_SetDispType(15);
    GPUEMU_VramInit();
    vram_lock();
    drawTarget = &vramBitmap;
    return true;
  }();
  (void)done;
}

inline void fuzz_reset_ports(int displayType) {
  static int current = 15;
  if (displayType != current) {
    GPUEMU_SetDispType(displayType);
    current = displayType;
  }
  reset_ports();
  drawState = initial_draw_state();
}

// Little-endian 32-bit words of the input, from byte `from` on.
inline uint32_t input_word(const uint8_t* data, size_t size, size_t at) {
  uint32_t w = 0;
  for (size_t k = 0; k < 4 && at + k < size; ++k) w |= uint32_t(data[at + k]) << (8 * k);
  return w;
}
