// The drawing state every primitive reads, and the environment commands that change it.
#include "GPUEmu/gpuemu.h"

DrawState drawState = {
    .texPageWord = 0xFFFF,  // no polygon sends this, so the first textured polygon applies its page
    .texPageX = 0,
    .texPageY = 0,
    .texMode = kTex4Bit,
    .blendMode = kBlendAverage,
    .texPageOrigin = psxVram,
    // Bounds 0..0 (pixel 0, 0 alone) beside a 320 x 240 areaRect until an area command: DrawStateTest.InitialState
    .areaLeft = 0,
    .areaTop = 0,
    .areaRight = 0,
    .areaBottom = 0,
    .areaRect = {0, 0, 320, 240},
    .offsetX = 0,
    .offsetY = 0,
};

namespace {

// Two's-complement value of the low `bits` bits of v.
template <int bits>
constexpr int16_t sign_extend(uint32_t v) {
  const uint32_t m = 1u << (bits - 1);
  v &= (1u << bits) - 1;
  return int16_t(int32_t(v ^ m) - int32_t(m));
}

void apply_page(uint16_t word, int texMode) {
  drawState.texPageWord = word;
  drawState.texPageX = (word & 0xF) * 64;
  drawState.texPageY = (word & 0x10) ? 256 : 0;
  drawState.blendMode = (word >> 5) & 3;
  drawState.texMode = texMode;
  drawState.texPageOrigin = psxVram + vram_index(drawState.texPageX, drawState.texPageY);
}

}  // namespace

void gp0_texpage(const uint32_t* packet) {
  const uint16_t word = uint16_t(packet[0]);
  // Mode 3 is kept: sprites then draw nothing.
  apply_page(word, (word >> 7) & 3);
}

void set_texture_page(uint16_t attribute) {
  if (attribute == drawState.texPageWord) return;
  // A polygon has no "no texture" mode: 3 means 15-bit direct.
  int mode = (attribute >> 7) & 3;
  if (mode == kTexNone) mode = kTex15Bit;
  apply_page(attribute, mode);
}

// There is no texture window and no mask-bit setting: both words are consumed unused.
void gp0_texwindow(const uint32_t*) {}
void gp0_mask(const uint32_t*) {}

void gp0_area_start(const uint32_t* packet) {
  const int x1 = packet[0] & 0x3FF;
  const int y1 = (packet[0] >> 10) & 0x1FF;
  drawState.areaLeft = x1;
  drawState.areaTop = y1;
  drawState.areaRect.x = int16_t(x1);
  drawState.areaRect.y = int16_t(y1);
  drawState.areaRect.w = int16_t(drawState.areaRight - x1 + 1);
  drawState.areaRect.h = int16_t(drawState.areaBottom - y1 + 1);
}

void gp0_area_end(const uint32_t* packet) {
  const int x2 = packet[0] & 0x3FF;
  const int y2 = (packet[0] >> 10) & 0x1FF;
  drawState.areaRight = x2;
  drawState.areaBottom = y2;
  drawState.areaRect.w = int16_t(x2 - drawState.areaLeft + 1);
  drawState.areaRect.h = int16_t(y2 - drawState.areaTop + 1);
}

void gp0_offset(const uint32_t* packet) {
  drawState.offsetX = sign_extend<11>(packet[0]);
  drawState.offsetY = sign_extend<11>(packet[0] >> 11);
}
