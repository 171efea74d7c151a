// Puts the command ports, the transfer, the pacing and frame skip back to their load-time
// state, so that tests and fuzz inputs start alike.
#pragma once

#include "GPU/gpu.h"
#include "GPU/pacing.h"

inline void reset_ports() {
  ports = {};
  pacing = {};
}
