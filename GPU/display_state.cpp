// The display state record (see display_state.h).
#include "GPU/display_state.h"

DisplayState displayState;
