// State and steps that the presentation, the GP1 port, the pacing, the window hooks and the
// life cycle share among themselves (and with their tests), beyond what present.h offers
// the overlay, snapshot and configuration modules.
#pragma once

#include <cstdint>

#include "POS/vga.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------------------

// The presentation's own book-keeping (defined in GPU/present.cpp); what the user and the
// host ask of it is PresentationState (GPU/present.h).
struct PresenterState {
  // frame_present calls, counted also while the display is closed.
  uint32_t presentationCount = 0;
  // Frames presented ("cnt" of the overlay).
  uint32_t frameCount = 0;
  // The last display request that went ahead; a depth of -1 forces the next one through.
  int32_t lastRequestedWidth = 0;
  int32_t lastRequestedHeight = 0;
  int32_t lastRequestedDepth = 0;
  // Set while a display is being built (a display request or a switch between window and
  // full screen): the set-up resizes the host window, and the messages that causes must not
  // start another set-up.
  bool displaySetupActive = false;
  // Presentations since the last frame-rate sample (0-3), the time of that sample, and the
  // frames per second it measured (0 until the first).
  int32_t fpsSampleCount = 0;
  uint32_t lastSampleTime = 0;
  float frameRate = 0.0f;
  // The zoom mode handed to the blit engine for this frame (0-2).
  uint8_t effectiveBlitMode = kBlitStretch;
};
extern PresenterState presenter;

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
// Window hooks
// ---------------------------------------------------------------------------------------

intptr_t PLAT_CALLBACK host_window_proc(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The hook's state (defined in GPU/window_hooks.cpp).
struct WindowHookState {
  // The host window's own procedure, called after ours for every message; none until the
  // first GPUopen installs the hook.
  PlatWndProc previousWindowProc = nullptr;
  // Set while the plugin moves the window itself, so that the move is not corrected again.
  bool moveGuard = false;
  // Set when minimising or hiding released an open display; restoring or showing the window
  // then builds it again. Cleared by GPUopen and GPUclose.
  bool displaySuspended = false;
};
extern WindowHookState windowHook;

// ---------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------

// What a run holds of the host window (defined in GPU/lifecycle.cpp): the device context
// obtained by GPUopen and the window it belongs to, released by GPUshutdown.
struct LifeCycleState {
  PlatDC windowDC = nullptr;
  PlatWindow windowDCOwner = nullptr;
};
extern LifeCycleState lifeCycle;
