// The colour-conversion buffer (module POS/Vga): an off-screen surface in the screen's
// format that frames for a partly covered window are drawn into, so that the display can
// copy them to the window through its clipper. Made on demand, remade for a new size.
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga_internal.h"

Bitmap vga_ccbuffer;

int vctf_ccbuffer(int32_t width, int32_t height) {
  if (vga_ccbuffer.width == width && vga_ccbuffer.height == height) return 0;
  if (vga_ccbuffer.surface) BMP_Release(&vga_ccbuffer);
  if (BMP_Create(&vga_ccbuffer, width, height, 0, nullptr) != 0) {
    POS_Error(kVgaModule, kVgaSiteConversionBuffer, "vctf_ccbuffer: can't allocate buffer for color conversion");
    return -1;
  }
  vga_clear_ccbuffer();
  return 0;
}

void vga_clear_ccbuffer() {
  if (vga_ccbuffer.surface) BMP_FillRect(&vga_ccbuffer, PlatRect{0, 0, vga_ccbuffer.width, vga_ccbuffer.height}, 0);
}
