// Puts the command ports, the transfer and frame skip back to their load-time state, so that
// tests and fuzz inputs start alike.
#pragma once

#include "GPU/gpu.h"

inline void reset_ports() {
  TransferMode = kTransferNone;
  lastDataWord = 0;
  GpuStatus = kStatusInit;
  vramTransfer = VramTransfer{};
  commandPacket = CommandPacket{};
  skipFlag = false;
  FrameSkipState = kSkipInStep;
  skippedFrames = 0;
  skipKeyFlag = false;
}
