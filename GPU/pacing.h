// Vertical blanks and frame skip: the pacing record and every decision on whether a frame's
// drawing is skipped and whether its picture is shown. The list walker (gp0.cpp) and the
// presentation (present.cpp) ask these routines; only GPU/pacing.cpp writes the record.
#pragma once

#include <cstdint>

// Where the frame-skip scheme stands: in step; late (the last blank came more than a period
// after the one before, or the skip key is held); skipping a frame for lateness, until the
// presentation that ends it.
enum FrameSkip : int { kSkipInStep = 0, kSkipLate = 1, kSkipSkipping = 2 };

// Vertical-blank timing and frame skip (defined in GPU/pacing.cpp).
struct FramePacing {
  bool skipFlag = false;              // drawing of display lists is being skipped
  int FrameSkipState = kSkipInStep;   // FrameSkip
  int skippedFrames = 0;              // skipped frames ended since the last reset; non-zero vetoes a skip
  bool skipKeyFlag = false;           // the skip key was down at the last presentation
  uint32_t previousLaceTime = 0;      // end of the previous GPUupdateLace, after its sleep; 0 before the first
};
extern FramePacing pacing;

// Commands that run while a display list's drawing is skipped: they change state or move
// video memory (fill, copy, upload, download, the E1-E6 settings), and the next frame that
// is drawn needs the video memory and the state as the game left them.
constexpr bool gp0_skip_safe(uint8_t command) {
  return command == 0x02 || command == 0x80 || command == 0xA0 || command == 0xC0 ||
         (command >= 0xE1 && command <= 0xE6);
}

// A display list starts: decides whether its frame's drawing is skipped. The skip key skips
// every list; after a late blank the frame is skipped unless a frame skipped for lateness has
// ended since the last late frame that was drawn: then it is drawn and the count starts
// again, so that late frames alternate skipped and drawn.
void frame_skip_decide();

// Whether a display list leaves this command out: every command but the skip-safe ones
// while the frame's drawing is skipped. Inline, as the walker asks for every packet.
inline bool frame_skip_drops(uint8_t command) { return pacing.skipFlag && !gp0_skip_safe(command); }

// The skip key's state, as the presentation samples it.
void frame_skip_sample_key(bool down);

// Whether this frame's drawing is skipped (a snapshot of it would show the frame before).
bool frame_skipped();

// Whether the presentation puts this frame on the output: a skipped frame leaves the last
// picture there; the whole-VRAM view shows anyway.
bool frame_shown(bool wholeVram);

// A presentation reached a picture: a frame skipped for lateness ends there, counted, and
// the next list is drawn. A frame skipped for the key goes on.
void frame_skip_end_frame();
