// Vertical blanks: pacing of the emulation and the interlace field.
#include "GPU/exports.h"

// Pacing and the field flip arrive with the presentation: a blank has no effect yet.
void GPU_CALL GPUupdateLace() {}
