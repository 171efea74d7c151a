// Golden images: a picture of the display plane is condensed to a hash that the test keeps
// beside the scene, and can be written out as a BMP to look at. Both builds must produce
// the same pixels, so one hash serves the native and the Windows build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GPUEmu/gpuemu.h"
#include "tools/replay/replay.h"

// FNV-1a over the pixels of a display-plane rectangle (rows counted from the plane's top).
inline uint64_t display_plane_hash(int x0, int y0, int w, int h) {
  uint64_t hash = 14695981039346656037ull;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint16_t p = psxVram[vram_index(uint32_t(x), uint32_t(y)) + kDisplayPlaneOffset];
      hash = (hash ^ (p & 0xFF)) * 1099511628211ull;
      hash = (hash ^ (p >> 8)) * 1099511628211ull;
    }
  return hash;
}

// Writes a display-plane rectangle of the given display type as a 24-bit BMP.
inline bool write_display_plane_bmp(const std::string& path, int type, int x0, int y0, int w, int h) {
  const int redShift = type == 16 ? 11 : 10;
  const int greenShift = type == 16 ? 6 : 5;
  const auto level = [](uint32_t v) { return (v << 3) | (v >> 2); };
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t p = psxVram[vram_index(uint32_t(x0 + x), uint32_t(y0 + y)) + kDisplayPlaneOffset];
      rgb[size_t(y) * size_t(w) + size_t(x)] =
          (level((p >> redShift) & 31) << 16) | (level((p >> greenShift) & 31) << 8) | level(p & 31);
    }
  return write_bmp(path, w, h, rgb);
}

// Compares a scene's picture with its expected hash. On a mismatch, or when the variable
// LUMEVO_GOLDEN_OUT names a folder, the picture is written there (default: the working
// folder) as <name>.bmp so it can be looked at.
inline ::testing::AssertionResult matches_golden(const std::string& name, int type, uint64_t expected, int x0,
                                                 int y0, int w, int h) {
  const uint64_t actual = display_plane_hash(x0, y0, w, h);
  const char* out = std::getenv("LUMEVO_GOLDEN_OUT");
  if (out || actual != expected) {
    const std::string path = std::string(out ? out : ".") + "/" + name + ".bmp";
    write_display_plane_bmp(path, type, x0, y0, w, h);
  }
  if (actual == expected) return ::testing::AssertionSuccess();
  char text[128];
  std::snprintf(text, sizeof text, "picture %s has hash 0x%016llx, expected 0x%016llx", name.c_str(),
                static_cast<unsigned long long>(actual), static_cast<unsigned long long>(expected));
  return ::testing::AssertionFailure() << text;
}
