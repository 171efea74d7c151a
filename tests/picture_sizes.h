// Pictures of awkward sizes for the host tools' picture files: a single pixel, rows whose
// bytes are no multiple of four (a BMP pads them, a PNG does not, and a writer that takes
// one row length for the other shears the picture), taller than wide and wider than tall,
// and one larger than any display. Shared by the native round trip through libpng
// (tests/unit/test_png.cpp), the BMP reader's tests, and the check of the Windows encoder
// under Wine (tests/e2e/write_pictures.cpp), so that both encoders meet the same cases.
#pragma once

#include <cstdint>
#include <vector>

struct PictureSize {
  int32_t width, height;
};

inline constexpr PictureSize kPictureSizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {5, 3}, {641, 481}};

// 0x00RRGGBB values, row by row, each pixel unlike its neighbours in every channel: swapped
// channels, a row out of place or a row length off by a byte all change what is read back.
inline std::vector<uint32_t> test_picture(PictureSize size) {
  std::vector<uint32_t> rgb(size_t(size.width) * size_t(size.height));
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint32_t(i + 1) * 2654435761u) >> 8;
  return rgb;
}
