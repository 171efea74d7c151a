// The GP1 control port and the status word: the console's programming of its video output
// (display start, height, width and mode) into the requested display settings, the commit
// to the current ones that decides when a change is shown at once, and the status the host
// reads back.
#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"

namespace {

constexpr uint32_t kStatusOddField = 0x80000000u;  // bit 31

// What GPUreadData returns after GP1 0x10 while no download is active.
constexpr uint32_t kInfoWord = 2;

}  // namespace

void display_state_commit() {
  DisplaySettings& current = displayState.current;
  const DisplaySettings& requested = displayState.requested;
  const int oldHeight = current.doubleHeight ? current.height / 2 : current.height;
  const bool startChanged = current.startX != requested.startX || current.startY != requested.startY;
  const bool modeChanged = oldHeight != requested.height || current.width != requested.width ||
                           current.is24Bit != requested.is24Bit || current.interlace != requested.interlace ||
                           current.doubleHeight != requested.doubleHeight;
  current = requested;
  if (requested.doubleHeight) current.height = 2 * requested.height;
  if (modeChanged) presentState.clearRequest = true;
  if (startChanged || modeChanged) frame_present();
}

void GPU_CALL GPUwriteStatus(uint32_t word) {
  const uint32_t parameter = word & 0xFFFFFF;
  if (display_request(word, displayState.requested)) {
    // Interlaced output shows every field anyway (at the vertical blank); a new start waits
    // for the next mode command there (Gp1Test.InterlacedStartWaitsForTheNextModeCommand).
    if (word >> 24 != 0x05 || !displayState.current.interlace) display_state_commit();
    return;
  }
  switch (word >> 24) {
    case 0x04:
      port_gp1_transfer(ports, parameter);
      return;
    case 0x10:
      ports.lastDataWord = kInfoWord;
      return;
    default:
      // 0x00-0x03, 0x06, 0x09-0x0F and 0x11-0xFF change nothing (0x05, 0x07 and 0x08 are
      // the display requests above).
      return;
  }
}

// Bit 31 is set in every field but the second of an interlaced frame.
uint32_t GPU_CALL GPUreadStatus() { return ports.GpuStatus | (displayState.interlaceField != 1 ? kStatusOddField : 0); }
