// The native PNG writer of the host tools (libpng): every picture of the awkward sizes,
// decoded again by libpng, is an 8-bit RGB picture of the same size and pixels; a file that
// cannot be created is reported. Native only: the Windows encoder is checked under Wine
// (tests/e2e/write_pictures.cpp).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/picture_sizes.h"
#include "tests/unit/test_support.h"
#include "tools/replay/plugin_host.h"

namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }
  const fs::path folder_ = private_folder();
};

TEST_F(PngTest, LibpngReadsBackEverySize) {
  for (const PictureSize size : kPictureSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::vector<uint32_t> rgb = test_picture(size);
    const std::string path = (folder_ / "picture.png").string();
    ASSERT_TRUE(write_png(path, size.width, size.height, rgb));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    // The file's own format, before any conversion on reading: 8-bit RGB, no alpha, no
    // palette.
    EXPECT_EQ(image.format, png_uint_32(PNG_FORMAT_RGB));
    EXPECT_EQ(image.width, png_uint_32(size.width));
    EXPECT_EQ(image.height, png_uint_32(size.height));
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr), 0) << image.message;
    ASSERT_EQ(bytes.size(), rgb.size() * 3);
    size_t wrong = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
      const uint32_t got = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
      if (got != rgb[i] && wrong++ == 0)
        ADD_FAILURE() << "pixel " << i % size_t(size.width) << ", " << i / size_t(size.width) << ": " << std::hex
                      << got << ", written " << rgb[i];
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(PngTest, AFileThatCannotBeCreatedIsReported) {
  const PictureSize size{3, 5};
  EXPECT_FALSE(write_png((folder_ / "missing" / "picture.png").string(), size.width, size.height, test_picture(size)));
}

}  // namespace
