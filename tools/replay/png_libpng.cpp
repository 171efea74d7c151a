// The host tools' PNG encoder natively: libpng (its simplified interface, which writes an
// 8-bit RGB picture in one call and removes the file again when it fails).
#include <png.h>

#include "tools/replay/plugin_host.h"

bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height)) return false;
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[3 * i + 0] = uint8_t(rgb[i] >> 16);
    bytes[3 * i + 1] = uint8_t(rgb[i] >> 8);
    bytes[3 * i + 2] = uint8_t(rgb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}
