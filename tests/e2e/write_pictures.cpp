// Writes every picture of the awkward sizes (tests/picture_sizes.h) into a folder as
// pictureWxH.bmp and, through the replay tools' PNG writer on Windows (the Windows Imaging
// Component), pictureWxH.png; check_png_writer.cmake then holds each pair to the same pixels.
// Usage: write_pictures FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/picture_sizes.h"
#include "tools/replay/plugin_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_pictures FOLDER\n");
    return 2;
  }
  int failures = 0;
  for (const PictureSize size : kPictureSizes) {
    const std::string stem =
        std::string(argv[1]) + "/picture" + std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::vector<uint32_t> rgb = test_picture(size);
    if (!write_bmp(stem + ".bmp", size.width, size.height, rgb) ||
        !write_png(stem + ".png", size.width, size.height, rgb)) {
      std::fprintf(stderr, "write_pictures: cannot write %s\n", stem.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
