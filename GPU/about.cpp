// The About box the host opens.
#include "GPU/exports.h"

// The box has no template yet: it closes at once with result 0.
int32_t GPU_CALL GPUabout() { return 0; }
