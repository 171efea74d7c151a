// The on-screen display: statistics, timed notices and the help pages over the picture.
#include "GPU/present.h"

void osd_draw(uint32_t, float, uint32_t) {}
void help_toggle() {}
void help_next_page() {}
