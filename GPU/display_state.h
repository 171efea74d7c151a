// The console's programming of its video output: where the visible picture starts in the
// video memory, its size, and whether it is interlaced or a 24-bit picture. GP1 writes
// change the requested set; a commit copies it to the current set, which is all that the
// presentation, the vertical-blank handling, the overlay and the snapshot read.
#pragma once

#include <cstdint>

struct DisplaySettings {
  int startX;        // 0-1023
  int startY;        // 0-1023
  int width;         // pixels
  int height;        // lines; signed, may be 0 or negative. Current: doubled for double height
  bool doubleHeight;
  bool is24Bit;
  bool interlace;
};

struct DisplayState {
  DisplaySettings requested;
  DisplaySettings current;
  int interlaceField;  // 0 or 1; flipped at every vertical blank of interlaced output
};

// Every field 0 at load and never reset, so nothing is presented before the host has set a
// width and a height.
extern DisplayState displayState;
