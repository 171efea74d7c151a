// The GP1 control port and the status word.
#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/gpu.h"

namespace {
constexpr uint32_t kStatusOddField = 0x80000000u;  // bit 31
}  // namespace

// GP1 commands are not decoded yet: a write has no effect.
void GPU_CALL GPUwriteStatus(uint32_t) {}

// Bit 31 is set in every field but the second of an interlaced frame.
uint32_t GPU_CALL GPUreadStatus() { return GpuStatus | (displayState.interlaceField != 1 ? kStatusOddField : 0); }
