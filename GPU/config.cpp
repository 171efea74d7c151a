// Configuration: the five settings, their registry values and the Configure dialog.
#include "GPU/exports.h"
#include "GPU/identification.h"
#include "GPU/present.h"
#include "GPU/resource_ids.h"

static_assert(kDialogConfigure == IDD_CONFIGURE);

GpuConfig gpuConfig = {1, 1, 1, 0, 0};

namespace {

constexpr GpuConfig kDefaults = {1, 1, 1, 0, 0};

// The settings in record order: registry value name and the field it fills.
struct Setting {
  const char* name;
  int32_t GpuConfig::*field;
};
constexpr Setting kSettings[] = {
    {"Start Full-screen", &GpuConfig::startFullScreen},
    {"Enable VSync", &GpuConfig::enableVSync},
    {"Enable Frame-skip", &GpuConfig::enableFrameSkip},
    {"Enable FPS Display", &GpuConfig::enableFpsDisplay},
    {"Blit Mode", &GpuConfig::blitMode},
};

// The check boxes and the field each one toggles.
struct CheckBox {
  int32_t control;
  int32_t GpuConfig::*field;
};
constexpr CheckBox kCheckBoxes[] = {
    {IDC_START_FULL_SCREEN, &GpuConfig::startFullScreen},
    {IDC_ENABLE_VSYNC, &GpuConfig::enableVSync},
    {IDC_ENABLE_FRAME_SKIP, &GpuConfig::enableFrameSkip},
    {IDC_ENABLE_FPS_DISPLAY, &GpuConfig::enableFpsDisplay},
};

// The radio buttons, indexed by blit mode.
constexpr int32_t kBlitRadios[] = {IDC_BLIT_STRETCH, IDC_BLIT_INTERLINE, IDC_BLIT_FILTERED, IDC_BLIT_1X1};
constexpr int32_t kBlitModes = int32_t(sizeof kBlitRadios / sizeof kBlitRadios[0]);

// The values while the dialog is open; OK makes them the settings.
GpuConfig working;

// Checks the button of `mode` and unchecks the others; a mode without a button changes none.
void show_blit_mode(PlatWindow dialog, int32_t mode) {
  if (mode < 0 || mode >= kBlitModes) return;
  for (int32_t m = 0; m < kBlitModes; ++m) PLAT_DialogSetCheck(dialog, kBlitRadios[m], m == mode ? 1 : 0);
}

void dialog_command(PlatWindow dialog, int32_t control) {
  for (const CheckBox& box : kCheckBoxes) {
    if (box.control != control) continue;
    working.*box.field ^= 1;
    PLAT_DialogSetCheck(dialog, control, uint32_t(working.*box.field));
    return;
  }
  for (int32_t m = 0; m < kBlitModes; ++m) {
    if (kBlitRadios[m] != control) continue;
    working.blitMode = m;
    show_blit_mode(dialog, m);
    return;
  }
  if (control == IDC_OK) {
    gpuConfig = working;
    config_save(&gpuConfig);
    PLAT_WindowPostMessage(dialog, PLAT_WM_CLOSE, 0, 0);
  } else if (control == IDC_CANCEL) {
    PLAT_WindowPostMessage(dialog, PLAT_WM_CLOSE, 0, 0);
  }
}

}  // namespace

int config_load(GpuConfig* config) {
  PlatKey key = PLAT_RegOpen(kConfigKey);
  if (!key) {
    *config = kDefaults;
    return 0;
  }
  for (const Setting& s : kSettings) {
    // Read aside: a value that cannot be read must not leave a half-written field.
    uint32_t value = 0;
    if (PLAT_RegQueryDword(key, s.name, &value)) config->*s.field = int32_t(value);
  }
  PLAT_RegClose(key);
  return 0;
}

int config_save(const GpuConfig* config) {
  PlatKey key = PLAT_RegCreate(kConfigKey);
  if (!key) return -1;
  for (const Setting& s : kSettings) PLAT_RegSetDword(key, s.name, uint32_t(config->*s.field));
  PLAT_RegClose(key);
  return 0;
}

intptr_t PLAT_CALLBACK config_dialog_proc(PlatWindow dialog, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case PLAT_WM_INITDIALOG:
      working = gpuConfig;
      for (const CheckBox& box : kCheckBoxes) PLAT_DialogSetCheck(dialog, box.control, uint32_t(working.*box.field));
      show_blit_mode(dialog, working.blitMode);
      return 1;
    case PLAT_WM_COMMAND:
      dialog_command(dialog, int32_t(wparam & 0xFFFFu));
      return 1;
    case PLAT_WM_CLOSE:
      PLAT_DialogEnd(dialog, 0);
      return 1;
    default:
      return 0;
  }
}

int32_t GPU_CALL GPUconfigure() {
  PLAT_DialogRun(moduleInstance, kDialogConfigure, nullptr, config_dialog_proc);
  return 0;
}
