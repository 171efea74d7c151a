// State and steps that the presentation, the GP1 port, the pacing, the window hooks and the
// life cycle share among themselves (and with their tests), beyond what present.h offers
// the overlay, snapshot and configuration modules.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------------------

// Width and height of the last display request that went ahead (with lastRequestedDepth).
extern int32_t lastRequestedWidth;
extern int32_t lastRequestedHeight;
// Presentations since the last frame-rate sample (0-3), the time of that sample, and the
// frames per second it measured (0 until the first).
extern int32_t fpsSampleCount;
extern uint32_t lastSampleTime;
extern float frameRate;
// The zoom mode handed to the blit engine for this frame (0-2).
extern uint8_t effectiveBlitMode;

// Derives effectiveBlitMode from the user's mode and the window or full screen.
void blit_mode_select();
// Carries out the pending hot-key work and samples SHIFT and CTRL; whether this frame shows
// the whole display plane.
bool frame_housekeeping();

// ---------------------------------------------------------------------------------------
// GP1 port
// ---------------------------------------------------------------------------------------

// Copies the requested display settings to the current ones and presents a frame when the
// start or the mode changed.
void display_state_commit();

// ---------------------------------------------------------------------------------------
// Vertical blanks
// ---------------------------------------------------------------------------------------

// Time at the end of the previous GPUupdateLace, after its sleep; 0 before the first.
extern uint32_t previousLaceTime;

// ---------------------------------------------------------------------------------------
// Window hooks
// ---------------------------------------------------------------------------------------

intptr_t PLAT_CALLBACK host_window_proc(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The host window's own procedure, called after ours for every message; none until the
// first GPUopen installs the hook.
extern PlatWndProc previousWindowProc;
// Set while the plugin moves the window itself, so that the move is not corrected again.
extern bool moveGuard;
// Set when minimising or hiding released an open display; restoring or showing the window
// then builds it again. Cleared by GPUopen and GPUclose.
extern bool displaySuspended;

// ---------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------

// The host window's device context obtained by GPUopen (and the window it belongs to),
// released by GPUshutdown.
extern PlatDC windowDC;
extern PlatWindow windowDCOwner;
