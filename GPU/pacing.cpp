// Vertical blanks: the interlace field and the interlaced presentation, the limiter that
// holds the emulation to one blank per 16 ms, and the lateness test that has the next
// frame's drawing skipped. Owns the pacing and frame-skip record.
#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "platform/platform.h"

FramePacing pacing;


namespace {
// The frame period of every video standard here: at most 62.5 blanks per second.
constexpr uint32_t kFramePeriodMs = 16;
}  // namespace

void GPU_CALL GPUupdateLace() {
  const uint32_t t = PLAT_TimeMs();
  if (displayState.current.interlace) {
    displayState.interlaceField ^= 1;
    if (displayState.current.width > 0 && displayState.current.height > 0) frame_present();
  }
  // The interval runs from the end of the previous call, after its sleep: measured from its
  // start instead, a blank following a sleep would count that sleep as emulation time and
  // pass unheld, letting twice the rate through (PacingTest.BlanksAreHeldToOnePerPeriod).
  // It is taken without sign, as the clock wraps: a blank 2^31 ms or more after the one
  // before (the first blank of a machine up for 25 days) is simply late, never a wait of days
  // (PacingTest.AFirstBlankOnAMachineUpForWeeksIsLateAndNeverAWait).
  const uint32_t d = t - pacing.previousLaceTime;
  if (gpuConfig.enableFrameSkip && pacing.FrameSkipState != kSkipSkipping) {
    pacing.FrameSkipState = d > kFramePeriodMs ? kSkipLate : kSkipInStep;
    // A frame in time is drawn. Only the skip key can have left the skip flag set here, and
    // once the key is up nothing else would clear it while the emulation keeps time
    // (PacingTest.DrawingResumesAfterShiftIsReleasedWhileTheEmulationKeepsTime).
    if (pacing.FrameSkipState == kSkipInStep && !pacing.skipKeyFlag) pacing.skipFlag = false;
  }
  if (gpuConfig.enableVSync && d < kFramePeriodMs) PLAT_Sleep(kFramePeriodMs - d);
  pacing.previousLaceTime = PLAT_TimeMs();
}
