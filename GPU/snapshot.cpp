// Snapshots: the current display area as a numbered 24-bit BMP file.
#include "GPU/present.h"

void snapshot_write(bool) {}
