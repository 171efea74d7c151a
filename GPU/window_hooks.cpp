// The hook on the host's window: keeps the client area on a column divisible by 4 and its
// background black, gives the display up while the window is minimised or hidden and builds
// it again when the window comes back, and turns the function keys into the flags the next
// presentation and the overlay act on. Every message then goes on to the host's procedure.
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "GPUEmu/gpuemu.h"
#include "POS/vga.h"

WindowHookState windowHook;

namespace {

// Zoom modes in the order F9 offers them.
constexpr int32_t kBlitModes = 4;

void align_client(PlatWindow window) {
  int32_t x = 0, y = 0;
  if (!PLAT_WindowClientToScreen(window, &x, &y) || (x & 3) == 0 || windowHook.moveGuard) return;
  windowHook.moveGuard = true;
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  PLAT_WindowSetPos(window, frame.left - (x & 3), frame.top, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  windowHook.moveGuard = false;
}

// The PSX plane survives; the display plane is rebuilt from it by the next set-up.
void suspend_display() {
  vram_unlock();
  GPUEMU_VramRelease();
  VGA_DisplayRelease();
  if (presentState.displayOpen) windowHook.displaySuspended = true;
  presentState.displayOpen = false;
}

// A window that comes back gets its display back, unless the plugin is building one at this
// moment (the set-up itself resizes the window; WindowHookTest.ARestoreDuringADisplaySetUpStartsNoOther)
// or nothing was suspended (before the first run, after GPUclose, or after a failed set-up,
// which waits for the next GPUopen; WindowHookTest.NothingComesBackThatWasNotSuspended).
void resume_display() {
  if (!windowHook.displaySuspended || presenter.displaySetupActive) return;
  windowHook.displaySuspended = false;
  // A failed resume was reported by the set-up and waits for the next run
  // (WindowHookTest.AFailedRestoreWaitsForTheNextRun).
  display_resume();
}

// F9: the next zoom mode; "filtered" only in full screen. A mode outside the four (from the
// registry) is followed by the first (WindowHookTest.F9CyclesTheZoomModes).
void next_blit_mode() {
  const int32_t mode = presentState.blitMode;
  int32_t next = mode >= 0 && mode < kBlitModes - 1 ? mode + 1 : kBlitStretch;
  if (!VGA_IsFullScreen() && next == kBlitFiltered) next = kBlitOneToOne;
  presentState.blitMode = next;
}

void hot_key(uintptr_t key) {
  switch (key) {
    case PLAT_VK_SPACE:
      help_next_page();
      presentState.clearRequest = true;
      break;
    case PLAT_VK_F5:
      help_toggle();
      presentState.clearRequest = true;
      break;
    case PLAT_VK_F6: presentState.pendingFullScreen = true; break;
    case PLAT_VK_F7:
      presentState.statsDisplay = !presentState.statsDisplay;
      presentState.clearRequest = true;
      break;
    case PLAT_VK_F8: presentState.pendingSnapshot = true; break;
    case PLAT_VK_F9:
      next_blit_mode();
      presentState.clearRequest = true;
      presentState.blitNoticeTime = PLAT_TimeMs();
      break;
    default: break;
  }
}

}  // namespace

intptr_t PLAT_CALLBACK host_window_proc(PlatWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case PLAT_WM_MOVE: align_client(window); break;
    case PLAT_WM_SIZE:
      if (wparam == PLAT_SIZE_MINIMIZED) suspend_display();
      else if (wparam == PLAT_SIZE_RESTORED) resume_display();
      break;
    case PLAT_WM_PAINT: {
      PlatPaint paint;
      if (PLAT_BeginPaint(window, &paint)) {
        PLAT_FillBlack(paint.dc, paint.rect);
        PLAT_EndPaint(window, &paint);
      }
      break;
    }
    case PLAT_WM_SHOWWINDOW:
      if (wparam) resume_display();
      else suspend_display();
      break;
    case PLAT_WM_SETCURSOR:
      // The class's cursor: the host never sees this message
      // (WindowHookTest.TheCursorMessageGoesToTheDefaultProcedureOnly).
      return PLAT_WindowDefProc(window, message, wparam, lparam);
    case PLAT_WM_KEYDOWN:
      if (presentState.displayOpen) hot_key(wparam);
      break;
    default: break;
  }
  const PlatWndProc previous = windowHook.previousWindowProc;
  return previous ? PLAT_WindowCallProc(previous, window, message, wparam, lparam) : 0;
}
