// The video memory array, its descriptor and published pointer, the colour tables with the
// choice of a primitive's modulation rows, the reciprocal table and the choice of the
// display-format routine set.
#include <cstring>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "POS/pos.h"

alignas(64) uint16_t psxVram[kVramPixels];
Bitmap vramBitmap;
const Bitmap* drawTarget = nullptr;
// Published by vram_lock (at GPUinit, GPUopen, a restore and after every blit) and withdrawn
// by vram_unlock (for the blit, at GPUclose, and while a minimised or hidden window has the
// display given up). Nothing of the plugin reads it: the ports, the rasteriser, the blit and
// the snapshot address psxVram and vramBitmap directly. No host reads it either: the DLL's
// export table names functions only, and the native library, which shows every global by
// default, promises none of them. The pair stays for the tests, which read it as the mark of
// where a run stands: how far an open got (test_lifecycle), a minimised window and its
// restore (test_window_hooks), the presentation's hand-back (test_present), the lock refused
// before the planes are set up (test_vram); and uploads and copies made while it is
// withdrawn must reach the array all the same (test_transfer, test_fill), the case that
// docs/behaviour-at-the-edges.md names.
uint16_t* psxVramPixels = nullptr;
bool vramPlanesReady = false;

ColourTables colourTables;
float recipTable[kRecipEntries];
FillerSlots fillerSlots;

namespace {

constexpr const char* kModule = "GPUEmu/gpuemu";
// The report sites of the module, the numbers its captions show ("GPUEmu/gpuemu : 204").
enum GpuEmuSite : int32_t {
  kGpuEmuSiteDisplayType = 204,  // a display type without a routine set
};

constexpr uint32_t mod_level(uint32_t c, uint32_t t) {
  const uint32_t m = (c * t) >> 4;
  return m > 31 ? 31 : m;
}

constexpr uint32_t blend_level(int mode, uint32_t f, uint32_t b) {
  switch (mode) {
    case kBlendAverage: return (b + f) >> 1;
    case kBlendAdd: return b + f > 31 ? 31 : b + f;
    case kBlendSubtract: return b > f ? b - f : 0;
    default: {
      const uint32_t s = b + (f >> 2);
      return s > 31 ? 31 : s;
    }
  }
}

template <class Px>
void build_tables(ColourTables& t) {
  t.redShift = Px::redShift;
  t.greenShift = Px::greenShift;
  t.blueShift = Px::blueShift;
  t.maskShift = Px::maskShift;

  for (uint32_t c = 0; c < 32; ++c) {
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t i = c * 32 + x;
      const uint32_t m = mod_level(c, x);
      t.modLevel[i] = uint8_t(m);
      t.modRed[i] = Px::pack(m, 0, 0);
      t.modGreen[i] = Px::pack(0, m, 0);
      t.modBlue[i] = Px::pack(0, 0, m);
      t.modGrey[i] = Px::pack(m, m, m);
    }
  }

  for (int mode = 0; mode < 4; ++mode) {
    for (uint32_t f = 0; f < 32; ++f) {
      for (uint32_t b = 0; b < 32; ++b) {
        const uint32_t v = blend_level(mode, f, b);
        const uint32_t i = f * 32 + b;
        t.blendTable[mode][kChannelRed][i] = Px::pack(v, 0, 0);
        t.blendTable[mode][kChannelGreen][i] = Px::pack(0, v, 0);
        t.blendTable[mode][kChannelBlue][i] = Px::pack(0, 0, v);
      }
    }
  }

  for (uint32_t p = 0; p < 65536; ++p) t.convTable[p] = Px::from_psx(uint16_t(p));
}

}  // namespace

ModRows mod_rows(uint32_t r, uint32_t g, uint32_t b) {
  const ColourTables& t = colourTables;
  return {t.modRed + (r << 5), t.modGreen + (g << 5), t.modBlue + (b << 5), uint8_t(r), uint8_t(g), uint8_t(b)};
}

template <class Px>
FillerSlots filler_set() {
  FillerSlots set{};
  set.displayType = Px::displayType;
  set.sprite_fill = sprite_fill<Px>;
  install_span_fillers<Px>(set);
  return set;
}

template FillerSlots filler_set<Rgb555>();
template FillerSlots filler_set<Rgb565>();

int GPUEMU_SetDispType(int type) {
  switch (type) {
    case Rgb555::displayType:
      fillerSlots = filler_set<Rgb555>();
      build_tables<Rgb555>(colourTables);
      return 0;
    case Rgb565::displayType:
      fillerSlots = filler_set<Rgb565>();
      build_tables<Rgb565>(colourTables);
      return 0;
    default:
      POS_Error(kModule, kGpuEmuSiteDisplayType, "GPUEMU_SetDispType: unknown display type");
      return -1;
  }
}

void GPUEMU_Init() {
  vramBitmap = Bitmap{};
  recipTable[0] = 0.0f;
  for (int i = 1; i < kRecipEntries; ++i) recipTable[i] = static_cast<float>(1.0 / i);
}

void GPUEMU_VramInit() {
  if (vramPlanesReady) return;

  vramBitmap = Bitmap{};
  vramBitmap.pixels = reinterpret_cast<uint8_t*>(psxVram);
  vramBitmap.width = kVramWidth;
  vramBitmap.height = kVramHeight;
  vramBitmap.pitch = kVramWidth * 2;
  vramBitmap.bpp = 16;
  vramBitmap.format = kFormatRgb555;  // the array's own description, whatever the display type
  vramBitmap.flags = BMP_SYSMEM;
  vramPlanesReady = true;

  const uint16_t* conv = colourTables.convTable;
  uint16_t* display = psxVram + kDisplayPlaneOffset;
  for (uint32_t i = 0; i < kDisplayPlaneOffset; ++i) display[i] = conv[psxVram[i]];
}

void GPUEMU_VramRelease() { vramPlanesReady = false; }

int vram_lock() {
  psxVramPixels = reinterpret_cast<uint16_t*>(vramBitmap.pixels);
  return psxVramPixels ? 0 : -1;
}

void vram_unlock() { psxVramPixels = nullptr; }
