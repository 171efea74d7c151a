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

// Widths by bits 0-1 of GP1 0x08; with bit 6 set, 256 and 320 become 368 and 384.
constexpr int kDisplayWidths[4] = {256, 320, 512, 640};
constexpr int kDisplayWidthsBit6[4] = {368, 384, 512, 640};

// What a GP1 word asks of the video output, into `requested`: 0x05 the display start, 0x07
// the height from the vertical display range, 0x08 the width, double height, 24 bits and
// interlace. False for every other command, which leaves the settings alone (0x06, the
// horizontal range, included: the width comes from 0x08). The plugin decides when a request
// is shown (gp1.cpp); the trace tool reads a recording's display mode through the same
// decoding.
constexpr bool display_request(uint32_t word, DisplaySettings& requested) {
  const uint32_t p = word & 0xFFFFFF;
  const auto field = [p](int shift) { return int((p >> shift) & 0x3FF); };
  const auto bit = [p](int n) { return ((p >> n) & 1u) != 0; };
  switch (word >> 24) {
    case 0x05:
      requested.startX = field(0);
      requested.startY = field(10);
      return true;
    case 0x07:
      requested.height = field(10) - field(0);
      return true;
    case 0x08:
      requested.width = (bit(6) ? kDisplayWidthsBit6 : kDisplayWidths)[p & 3];
      requested.doubleHeight = bit(2);
      requested.is24Bit = bit(4);
      requested.interlace = bit(5);
      return true;
    default:
      return false;
  }
}

struct DisplayState {
  DisplaySettings requested;
  DisplaySettings current;
  int interlaceField;  // 0 or 1; flipped at every vertical blank of interlaced output
};

// The lines of the display a frame shows: a display a little higher than the drawing area
// shows only the area, the lines below it being never drawn (an area that ends above its
// start has no height to cut to)
// (PresentationTest.APictureALittleHigherThanTheDrawingAreaShowsTheArea).
constexpr int32_t kAreaSlack = 32;
constexpr int32_t shown_height(const DisplaySettings& d, int32_t areaHeight) {
  return areaHeight > 0 && d.height > areaHeight && d.height - areaHeight < kAreaSlack ? areaHeight : d.height;
}
// The first column a 24-bit display shows, in the 3-byte pixels of the PSX plane's rows.
constexpr int32_t shown_left_24(const DisplaySettings& d) { return 2 * d.startX / 3; }

// Every field 0 at load and never reset, so nothing is presented before the host has set a
// width and a height.
extern DisplayState displayState;
