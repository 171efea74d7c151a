// The plugin's life cycle as the host drives it: initialisation once after loading, a run
// per emulation on the host's window (the title's help suffix, the window hook, the first
// display, the video memory as the target of all drawing), shutdown before unloading, and
// the host's questions about the running display.
#include <cstring>

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "GPUEmu/gpuemu.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"

LifeCycleState lifeCycle;

namespace {

constexpr const char* kModule = "GPU";
// The report sites of the module, the numbers its captions show ("GPU : 493").
enum GpuSite : int32_t {
  kGpuSiteGetProc = 493,  // reading the host window's procedure
  kGpuSiteSetProc = 499,  // installing the hook
  kGpuSiteContext = 506,  // the host window's device context
};
constexpr char kTitleSuffix[] = " - F5 for help";
constexpr int32_t kTitleChars = 200;

// The first display of a run: the smaller full-screen mode's size at 16 bits.
constexpr int32_t kOpenWidth = kFullScreenSmallWidth, kOpenHeight = kFullScreenSmallHeight, kOpenDepth = 16;

bool low_byte(int32_t v) { return (v & 0xFF) != 0; }

}  // namespace

int32_t GPU_CALL GPUinit() {
  config_load(&gpuConfig);
  GPUEMU_Init();
  BMP_CreateFont();
  // No display exists yet: this only records the choice.
  VGA_SetFullScreen(low_byte(gpuConfig.startFullScreen));
  presentState.statsDisplay = low_byte(gpuConfig.enableFpsDisplay);
  presentState.blitMode = gpuConfig.blitMode;
  vram_lock();
  ports.GpuStatus = kStatusInit;
  return 0;
}

int32_t GPU_CALL GPUopen(PlatWindow window) {
  if (presentState.displayOpen) return 0;
  // A suspended display is not brought back behind this run's own set-up.
  windowHook.displaySuspended = false;

  char title[kTitleChars + sizeof kTitleSuffix];
  PLAT_WindowGetTitle(window, title, kTitleChars);
  std::strcat(title, kTitleSuffix);
  PLAT_WindowSetTitle(window, title);
  PLAT_ShowCursor(true);
  POS_SetHostWindow(window);

  presenter.lastRequestedDepth = -1;
  if (display_set_mode(kOpenWidth, kOpenHeight, kOpenDepth) != 0) return -1;
  drawTarget = &vramBitmap;

  if (!windowHook.previousWindowProc) {
    const PlatWndProc own = PLAT_WindowGetProc(window);
    if (!own) {
      POS_Error(kModule, kGpuSiteGetProc, "GPUopen: GetWindowLong failed.\nExiting");
      return -1;
    }
    windowHook.previousWindowProc = own;
    if (!PLAT_WindowSetProc(window, host_window_proc)) {
      POS_Error(kModule, kGpuSiteSetProc, "GPUopen: SetWindowLong failed.\nExiting");
      return -1;
    }
  }

  // The context of an earlier run goes back first, so that runs do not pile them up.
  if (lifeCycle.windowDC) PLAT_WindowReleaseDC(lifeCycle.windowDCOwner, lifeCycle.windowDC);
  lifeCycle.windowDC = PLAT_WindowGetDC(window);
  lifeCycle.windowDCOwner = lifeCycle.windowDC ? window : nullptr;
  if (!lifeCycle.windowDC) {
    POS_Error(kModule, kGpuSiteContext, "GPUopen: Can't create the HDC.\nExiting");
    return -1;
  }

  vram_lock();
  PLAT_WindowShow(window, PLAT_SW_SHOW);
  PLAT_WindowSetStyle(window, PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW);
  presentState.displayOpen = true;
  return 0;
}

// The window keeps its title, its style and the hook; the device context stays obtained.
int32_t GPU_CALL GPUclose() {
  windowHook.displaySuspended = false;
  if (!presentState.displayOpen) {
    // An open that failed part-way may have left a display behind (in full screen, the
    // changed display mode with it); it goes now rather than outlive the run
    // (LifecycleTest.AHostThatGoesOnAfterAFailedOpen).
    VGA_DisplayRelease();
    return 0;
  }
  vram_unlock();
  GPUEMU_VramRelease();
  VGA_DisplayRelease();
  presentState.displayOpen = false;
  return 0;
}

// The context is forgotten once released, so that a second shutdown does nothing
// (LifecycleTest.ShutdownGivesTheContextBackOnce).
int32_t GPU_CALL GPUshutdown() {
  if (lifeCycle.windowDC) PLAT_WindowReleaseDC(lifeCycle.windowDCOwner, lifeCycle.windowDC);
  lifeCycle = {};
  return 0;
}

int32_t GPU_CALL GPUgetUserData(int32_t type, uint32_t* out, void*) {
  if (!out) return 0;
  switch (type) {
    case kUserDataPresentations: *out = presenter.presentationCount; return 1;
    // Whether the screen is a 24- or 32-bit one whose red is not in the lowest byte.
    case kUserDataOtherScreen:
      *out = VGA_Screen.format == kFormatOther24 || VGA_Screen.format == kFormatOther32 ? 1 : 0;
      return 1;
    default: return 0;
  }
}
