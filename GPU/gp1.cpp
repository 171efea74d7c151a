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

// Widths by bits 0-1 of GP1 0x08; with bit 6 set, 256 and 320 become 368 and 384.
constexpr int kWidths[4] = {256, 320, 512, 640};
constexpr int kWidthsBit6[4] = {368, 384, 512, 640};

// TransferMode set by GP1 0x04 parameter 2: data words are routed like an upload's.
constexpr uint32_t kTransferRouted = 3;
// What GPUreadData returns after GP1 0x10 while no download is active.
constexpr uint32_t kInfoWord = 2;

constexpr int field(uint32_t parameter, int shift) { return int((parameter >> shift) & 0x3FF); }
constexpr bool bit(uint32_t parameter, int n) { return (parameter >> n) & 1u; }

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
  DisplaySettings& requested = displayState.requested;
  switch (word >> 24) {
    case 0x04:
      if (parameter == 0) ports.TransferMode = kTransferNone;
      else if (parameter == 2) ports.TransferMode = kTransferRouted;
      return;
    case 0x05:
      requested.startX = field(parameter, 0);
      requested.startY = field(parameter, 10);
      // Interlaced output shows every field anyway (at the vertical blank); the new start
      // waits for the next mode command there (Gp1Test.InterlacedStartWaitsForTheNextModeCommand).
      if (!displayState.current.interlace) display_state_commit();
      return;
    case 0x07:
      requested.height = field(parameter, 10) - field(parameter, 0);
      display_state_commit();
      return;
    case 0x08:
      requested.width = (bit(parameter, 6) ? kWidthsBit6 : kWidths)[parameter & 3];
      requested.doubleHeight = bit(parameter, 2);
      requested.is24Bit = bit(parameter, 4);
      requested.interlace = bit(parameter, 5);
      display_state_commit();
      return;
    case 0x10:
      ports.lastDataWord = kInfoWord;
      return;
    default:
      // 0x00-0x03, 0x06, 0x09-0x0F and 0x11-0xFF change nothing.
      return;
  }
}

// Bit 31 is set in every field but the second of an interlaced frame.
uint32_t GPU_CALL GPUreadStatus() { return ports.GpuStatus | (displayState.interlaceField != 1 ? kStatusOddField : 0); }
