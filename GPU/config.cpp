// Configuration: the settings dialog the host opens.
#include "GPU/exports.h"

// The dialog has no template yet: it closes at once.
int32_t GPU_CALL GPUconfigure() { return 0; }
