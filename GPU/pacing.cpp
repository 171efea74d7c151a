// Vertical blanks: the interlace field and the interlaced presentation, the limiter that
// holds the emulation to one blank per 16 ms, and frame skip: the lateness test at every
// blank and every other decision on whether a frame is drawn, shown or skipped (the list
// walker and the presentation ask here). Owns the pacing and frame-skip record.
#include "GPU/pacing.h"

#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "platform/platform.h"

FramePacing pacing;

namespace {

// The frame period of every video standard here: at most 62.5 blanks per second.
constexpr uint32_t kFramePeriodMs = 16;

// The blank's verdict, `interval` ms after the end of the one before: late or in step,
// unless a frame is being skipped for lateness (its presentation ends that) or frame skip is
// off. A frame in time is drawn. Only the skip key can have left the skip flag set here, and
// once the key is up nothing else would clear it while the emulation keeps time
// (PacingTest.DrawingResumesAfterShiftIsReleasedWhileTheEmulationKeepsTime). A late blank
// leaves the skip to the next list.
void judge_blank(uint32_t interval) {
  if (!gpuConfig.enableFrameSkip || pacing.FrameSkipState == kSkipSkipping) return;
  pacing.FrameSkipState = interval > kFramePeriodMs ? kSkipLate : kSkipInStep;
  if (pacing.FrameSkipState == kSkipInStep && !pacing.skipKeyFlag) pacing.skipFlag = false;
}

}  // namespace

void frame_skip_decide() {
  if (pacing.skipKeyFlag) {
    pacing.skipFlag = true;
    pacing.FrameSkipState = kSkipLate;
  } else if (pacing.FrameSkipState == kSkipLate) {
    if (pacing.skippedFrames != 0) {
      pacing.FrameSkipState = kSkipInStep;
      pacing.skippedFrames = 0;
      pacing.skipFlag = false;
    } else {
      pacing.FrameSkipState = kSkipSkipping;
      pacing.skipFlag = true;
    }
  }
}

void frame_skip_sample_key(bool down) { pacing.skipKeyFlag = down; }

bool frame_skipped() { return pacing.skipFlag; }

bool frame_shown(bool wholeVram) { return !pacing.skipFlag || wholeVram; }

void frame_skip_end_frame() {
  if (pacing.FrameSkipState != kSkipSkipping) return;
  pacing.FrameSkipState = kSkipInStep;
  pacing.skipFlag = false;
  ++pacing.skippedFrames;
}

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
  judge_blank(d);
  if (gpuConfig.enableVSync && d < kFramePeriodMs) PLAT_Sleep(kFramePeriodMs - d);
  pacing.previousLaceTime = PLAT_TimeMs();
}
