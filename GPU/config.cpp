// Configuration: the five settings, their registry values and the Configure dialog.
#include "GPU/exports.h"
#include "GPU/present.h"

GpuConfig gpuConfig = {1, 1, 1, 0, 0};

int config_load(GpuConfig*) { return 0; }
int config_save(const GpuConfig*) { return 0; }
intptr_t PLAT_CALLBACK config_dialog_proc(PlatWindow, uint32_t, uintptr_t, intptr_t) { return 0; }

// The dialog has no template yet: it closes at once.
int32_t GPU_CALL GPUconfigure() { return 0; }
