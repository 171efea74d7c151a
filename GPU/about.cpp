// The About box the host opens: the plugin's name, the project's addresses and its credits.
#include "GPU/exports.h"
#include "GPU/identification.h"
#include "GPU/present.h"
#include "GPU/resource_ids.h"

static_assert(kDialogAbout == IDD_ABOUT);

namespace {

// Set while the box is up: the host may ask for it again from its own window meanwhile.
bool aboutOpen = false;

}  // namespace

int32_t GPU_CALL GPUabout() {
  if (aboutOpen) return 1;
  aboutOpen = true;
  const intptr_t result = PLAT_DialogRun(moduleInstance, kDialogAbout, nullptr, about_dialog_proc);
  aboutOpen = false;
  return int32_t(result);
}

intptr_t PLAT_CALLBACK about_dialog_proc(PlatWindow dialog, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case PLAT_WM_INITDIALOG:
      return 1;
    case PLAT_WM_COMMAND:
      switch (wparam & 0xFFFFu) {
        case IDC_OK:
        case IDC_CANCEL:
          PLAT_WindowPostMessage(dialog, PLAT_WM_CLOSE, 0, 0);
          break;
        case IDC_HOME_PAGE:
          // Only the fixed address, never text from the dialog or elsewhere: the shell opens
          // whatever it is handed. A failure is of no consequence.
          PLAT_ShellOpen(dialog, LUMEVO_HOME_PAGE);
          break;
        default:
          break;
      }
      return 1;
    case PLAT_WM_CLOSE:
      PLAT_DialogEnd(dialog, 0);
      return 1;
    default:
      return 0;
  }
}
