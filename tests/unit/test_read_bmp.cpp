// The host tools' BMP reader (tools/replay/replay.h), which turns the plugin's snapshots into
// PNG pictures: it gives back what write_bmp wrote at every awkward size, and refuses every
// file that is not such a picture or ends before its pixels do, without reading past its end
// (the sanitizers watch natively; the 32-bit build meets the sizes whose byte counts wrap).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/picture_sizes.h"
#include "tests/unit/test_support.h"
#include "tools/replay/replay.h"

namespace {

namespace fs = std::filesystem;

class ReadBmpTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::vector<uint8_t> load(const std::string& file) const {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
  }
  void save(const std::string& file, const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }

  const fs::path folder_ = private_folder();
};

TEST_F(ReadBmpTest, ReadsWhatWriteBmpWroteAtEverySize) {
  for (const PictureSize size : kPictureSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::vector<uint32_t> rgb = test_picture(size);
    ASSERT_TRUE(write_bmp(path("picture.bmp"), size.width, size.height, rgb));
    int32_t width = 0, height = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(read_bmp(path("picture.bmp"), width, height, back));
    EXPECT_EQ(width, size.width);
    EXPECT_EQ(height, size.height);
    EXPECT_EQ(back, rgb);
  }
}

void put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) file[at + size_t(k)] = uint8_t(value >> (8 * k));
}
void put16(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  file[at] = uint8_t(value);
  file[at + 1] = uint8_t(value >> 8);
}

// Damage done to a good 3 x 5 picture: rows of 9 pixel bytes padded to 12, 60 bytes of pixels
// after the 54 of the headers.
struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> apply;
};

TEST_F(ReadBmpTest, RefusesWhatIsNoPictureOrEndsTooSoon) {
  const Damage damages[] = {
      {"an empty file", [](auto& f) { f.clear(); }},
      {"cut inside the headers", [](auto& f) { f.resize(53); }},
      {"the headers only", [](auto& f) { f.resize(54); }},
      {"the last row's padding missing", [](auto& f) { f.pop_back(); }},
      {"another signature", [](auto& f) { f[1] = 'A'; }},
      {"an older, shorter information header", [](auto& f) { put32(f, 14, 12); }},
      {"32 bits a pixel", [](auto& f) { put16(f, 28, 32); }},
      {"8 bits a pixel", [](auto& f) { put16(f, 28, 8); }},
      {"two planes", [](auto& f) { put16(f, 26, 2); }},
      {"run-length compressed", [](auto& f) { put32(f, 30, 1); }},
      {"no columns", [](auto& f) { put32(f, 18, 0); }},
      {"a negative width", [](auto& f) { put32(f, 18, uint32_t(-3)); }},
      {"no rows", [](auto& f) { put32(f, 22, 0); }},
      {"top row first (a negative height)", [](auto& f) { put32(f, 22, uint32_t(-5)); }},
      {"one row more than the file holds", [](auto& f) { put32(f, 22, 6); }},
      {"pixels from inside the headers", [](auto& f) { put32(f, 10, 20); }},
      {"pixels from the file's end", [](auto& f) { put32(f, 10, uint32_t(f.size())); }},
      {"pixels from far past the file's end", [](auto& f) { put32(f, 10, 0xFFFFFFF0u); }},
      // A row's bytes, 3 x 0x55555556 = 2^32 + 2, wrap in 32 bits to a row of 4.
      {"rows wider than 32 bits count", [](auto& f) { put32(f, 18, 0x55555556u); }},
      // Rows of 4 bytes, 2^30 of them: 2^32 bytes, nothing in 32 bits.
      {"more rows than 32 bits count", [](auto& f) {
         put32(f, 18, 1);
         put32(f, 22, 0x40000000u);
       }},
  };
  const PictureSize size{3, 5};
  ASSERT_TRUE(write_bmp(path("good.bmp"), size.width, size.height, test_picture(size)));
  const std::vector<uint8_t> good = load(path("good.bmp"));
  ASSERT_EQ(good.size(), 114u);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> file = good;
    damage.apply(file);
    save(path("damaged.bmp"), file);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    EXPECT_FALSE(read_bmp(path("damaged.bmp"), width, height, rgb));
  }
}

TEST_F(ReadBmpTest, RefusesAMissingFile) {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  EXPECT_FALSE(read_bmp(path("missing.bmp"), width, height, rgb));
}

}  // namespace
