// What the presentation, the hot keys, the overlay, the snapshot writer, the configuration
// and the life cycle share: the presentation state, the settings, and the routines each
// module offers the others.
#pragma once

#include <cstdint>

#include "GPU/identification.h"
#include "POS/vga.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------------------
// Presentation state: flags the hot keys, the start-up and the GP1 port leave for the next
// presentation and the overlay. One instance for the life of the library (defined in
// GPU/present.cpp).
// ---------------------------------------------------------------------------------------

// The zoom modes are the display module's BlitMode (kBlitStretch, kBlitInterline,
// kBlitFiltered, kBlit1x1); 1x1 is the presentation's own and reaches the engine as stretch.
constexpr int32_t kBlitOneToOne = kBlit1x1;

struct PresentationState {
  bool displayOpen = false;         // a display exists and frames may be presented
  bool clearRequest = false;        // the next presentation first clears the window or screen
  bool pendingFullScreen = false;   // switch between window and full screen at the next presentation
  bool pendingSnapshot = false;     // write a snapshot at the next presentation that is not skipped
  int32_t blitMode = kBlitStretch;  // the zoom mode the user chose (BlitMode)
  bool statsDisplay = false;        // show the statistics lines of the overlay
  bool helpOn = false;              // show the help page
  int32_t helpPage = 0;             // 0 or 1
  uint32_t blitNoticeTime = 0;      // start of the 5-second blit-mode line, 0 = none
  uint32_t helpReminderTime = 0;    // start of the 5-second help reminder, 0 = none
};
extern PresentationState presentState;

// ---------------------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------------------

struct GpuConfig {
  int32_t startFullScreen;
  int32_t enableVSync;
  int32_t enableFrameSkip;
  int32_t enableFpsDisplay;
  int32_t blitMode;
};
extern GpuConfig gpuConfig;

// The registry key of the settings, under the current user.
constexpr const char* kConfigKey = "Software\\Tarnwick\\Corvane Pro\\GPU\\Lumevo";

// Fills the record from the registry; 0.
int config_load(GpuConfig* config);
// Writes the record to the registry; 0, or -1 when the key cannot be opened or created.
int config_save(const GpuConfig* config);
intptr_t PLAT_CALLBACK config_dialog_proc(PlatWindow dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t PLAT_CALLBACK about_dialog_proc(PlatWindow dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Dialog template ids in the library's resources.
constexpr int32_t kDialogConfigure = 135;
constexpr int32_t kDialogAbout = 133;

// ---------------------------------------------------------------------------------------
// Overlay, snapshot
// ---------------------------------------------------------------------------------------

// Draws the overlay over the presented picture: statistics, timed notices, help page.
void osd_draw(uint32_t timeMs, float frameRate, uint32_t frameCount);
void help_toggle();
void help_next_page();

// Writes the current display area as the next free numbered BMP file.
void snapshot_write(bool is24);

// ---------------------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------------------

// The two full-screen modes: the smaller for a picture that fits in it, else the larger.
constexpr int32_t kFullScreenSmallWidth = 640, kFullScreenSmallHeight = 480;
constexpr int32_t kFullScreenLargeWidth = 800, kFullScreenLargeHeight = 600;

int display_set_mode(int32_t width, int32_t height, int32_t depth);
int display_check_format();
void frame_present();
// Builds the display of the last request again after the window was minimised or hidden,
// and shows the current picture on it; 0 or -1.
int display_resume();
