// Snapshot files: names, header, row order, pixel conversion of both planes, the logo, and
// display areas that reach past the PSX plane.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "GPU/display_state.h"
#include "GPU/logo.h"
#include "GPU/present.h"
#include "test_support.h"
#include "tests/snapshot_folders.h"

namespace fs = std::filesystem;

namespace {

uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
uint32_t get16(const std::vector<uint8_t>& f, size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8; }

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Bgr& c) {
  return os << "(b " << int(c.b) << ", g " << int(c.g) << ", r " << int(c.r) << ")";
}

// A written snapshot, read back.
struct Picture {
  std::vector<uint8_t> file;
  int32_t width = 0, height = 0;

  // Pixel (x, y) with y counted from the top of the picture.
  Bgr at(int32_t x, int32_t y) const {
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t p = 54 + size_t(height - 1 - y) * rowBytes + size_t(x) * 3;
    return {file.at(p), file.at(p + 1), file.at(p + 2)};
  }
};

// Runs every case in a fresh empty directory of its own.
class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = private_folder();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    reset_core(16);
    displayState = DisplayState{};
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
    displayState = DisplayState{};
  }

  static void show(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    DisplaySettings& d = displayState.current;
    d.startX = x0;
    d.startY = y0;
    d.width = w;
    d.height = h;
  }

  static std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static Picture read(const std::string& name) {
    Picture p;
    std::ifstream in(name, std::ios::binary);
    p.file.assign(std::istreambuf_iterator<char>(in), {});
    if (p.file.size() >= 54) {
      p.width = int32_t(get32(p.file, 18));
      p.height = int32_t(get32(p.file, 22));
    }
    return p;
  }

  static void clear_directory() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
  }

  static void touch(const std::string& name) { std::ofstream(name, std::ios::binary) << "x"; }

  // Every display-plane pixel of the rectangle set to `value`.
  static void fill_display(int32_t x0, int32_t y0, int32_t w, int32_t h, uint16_t value) {
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) psxVram[vram_index(x, y) + kDisplayPlaneOffset] = value;
  }

 private:
  fs::path saved_, dir_;
};

TEST_F(SnapshotTest, HeaderAndSizeOf320x240) {
  show(0, 0, 320, 240);
  snapshot_write(false);
  ASSERT_EQ(files(), std::vector<std::string>{"zyn0001.bmp"});
  const Picture p = read("zyn0001.bmp");
  ASSERT_EQ(p.file.size(), 230456u);  // 54 header bytes, 230,400 pixel bytes, 2 trailing bytes
  EXPECT_EQ(p.file[0], 'B');
  EXPECT_EQ(p.file[1], 'M');
  struct Field {
    size_t offset, size;
    uint32_t value;
  };
  const Field fields[] = {{2, 4, 230456}, {6, 2, 0},  {8, 2, 0},     {10, 4, 54},   {14, 4, 40}, {18, 4, 320},
                          {22, 4, 240},   {26, 2, 1}, {28, 2, 24},   {30, 4, 0},    {34, 4, 0},  {38, 4, 2834},
                          {42, 4, 2834},  {46, 4, 0}, {50, 4, 0}};
  for (const Field& f : fields)
    EXPECT_EQ(f.size == 4 ? get32(p.file, f.offset) : get16(p.file, f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(p.file[230454], 0);
  EXPECT_EQ(p.file[230455], 0);
}

TEST_F(SnapshotTest, NumbersTheFilesAndReusesAFreedName) {
  show(0, 0, 64, 16);
  snapshot_write(false);
  snapshot_write(false);
  EXPECT_EQ(files(), (std::vector<std::string>{"zyn0001.bmp", "zyn0002.bmp"}));
  fs::remove("zyn0001.bmp");
  snapshot_write(false);
  EXPECT_EQ(files(), (std::vector<std::string>{"zyn0001.bmp", "zyn0002.bmp"}));
  EXPECT_EQ(read("zyn0001.bmp").file.size(), 64u * 16 * 3 + 56);
}

TEST_F(SnapshotTest, GivesUpWhenTheNameAfter2000IsTaken) {
  for (int n = 1; n <= 2000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "zyn%04d.bmp", n);
    touch(name);
  }
  show(0, 0, 64, 16);
  snapshot_write(false);
  ASSERT_TRUE(fs::exists("zyn2001.bmp"));
  EXPECT_EQ(read("zyn2001.bmp").file.size(), 64u * 16 * 3 + 56);
  snapshot_write(false);
  EXPECT_EQ(files().size(), 2001u);
  EXPECT_FALSE(fs::exists("zyn2002.bmp"));
}

// Whatever already bears a snapshot's name keeps it: it is neither written into, written
// through (a link) nor replaced, and the snapshot goes to the next free number, in the
// working folder. Gaps are filled first.
TEST_F(SnapshotTest, EntriesThatBearANameAreSkippedAndLeftAlone) {
  show(0, 0, 64, 16);
  snapshot_folders::run(fs::current_path(), 64 * 16 * 3 + 56, [] { snapshot_write(false); });
}

#ifndef _WIN32
// A disk that fills up while the file is written, made by a limit on file sizes: writes
// past it fail (the signal they raise is ignored, as a full disk raises none).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};
#endif

// A write that fails part-way leaves no cut-off picture under a snapshot's name, keeps the
// snapshots already there, and the name is free for the next snapshot.
TEST_F(SnapshotTest, AFullDiskLeavesNoCutOffFile) {
#ifdef _WIN32
  GTEST_SKIP() << "file-size limits are a POSIX facility";
#else
  show(0, 0, 64, 16);
  snapshot_write(false);
  const std::vector<uint8_t> first = read("zyn0001.bmp").file;
  show(0, 0, 320, 240);
  // Room for nothing, for the header only, for part of the rows, and for all but the last
  // trailing byte (which fails only when the file is closed).
  for (rlim_t room : {rlim_t(0), rlim_t(54), rlim_t(100000), rlim_t(230455)}) {
    {
      const FileSizeLimit full(room);
      snapshot_write(false);
    }
    EXPECT_EQ(files(), std::vector<std::string>{"zyn0001.bmp"}) << room << " bytes of room";
    EXPECT_EQ(read("zyn0001.bmp").file, first) << room << " bytes of room";
  }
  {
    const FileSizeLimit enough(230456);
    snapshot_write(false);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"zyn0001.bmp", "zyn0002.bmp"}));
  EXPECT_EQ(read("zyn0002.bmp").file.size(), 230456u);
#endif
}

// A folder where nothing can be created loses the snapshot without a word (made here by
// removing the working folder, which blocks even a user whom permissions do not).
TEST_F(SnapshotTest, AFolderThatCannotBeWrittenToLosesTheSnapshotSilently) {
#ifdef _WIN32
  GTEST_SKIP() << "a working folder cannot be removed while in use";
#else
  SIM_Reset();
  const fs::path gone = fs::current_path() / "gone";
  fs::create_directories(gone);
  fs::current_path(gone);
  fs::remove(gone);
  show(0, 0, 320, 240);
  snapshot_write(false);
  snapshot_write(true);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(SIM_MessageBoxes().empty());
  fs::current_path(gone.parent_path());
  EXPECT_TRUE(files().empty());
#endif
}

TEST_F(SnapshotTest, NoPictureNoFile) {
  for (auto [w, h] : {std::pair{0, 240}, {320, 0}, {320, -2}, {-4, 240}}) {
    show(0, 0, w, h);
    snapshot_write(false);
  }
  EXPECT_TRUE(files().empty());
}

// Display-plane pixels of both formats as the three 8-bit channels.
TEST_F(SnapshotTest, ConvertsDisplayPixelsOfBothFormats) {
  struct Case {
    int type;
    uint16_t pixel;
    Bgr expected;
  };
  const Case cases[] = {
      {16, 0xFFFF, {248, 248, 248}},  // the sixth green bit dropped
      {16, 0xF800, {0, 0, 248}},      {16, 0x07E0, {0, 248, 0}},  {16, 0x001F, {248, 0, 0}},
      {16, 0x0020, {0, 0, 0}},        // the sixth green bit alone
      {16, 0x0841, {8, 8, 8}},        {15, 0x7FFF, {248, 248, 248}}, {15, 0x7C00, {0, 0, 248}},
      {15, 0x03E0, {0, 248, 0}},      {15, 0x001F, {248, 0, 0}},  {15, 0x8000, {0, 0, 0}},  // mask bit
      {15, 0x4210, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    reset_core(c.type);
    fill_display(0, 0, 64, 16, c.pixel);
    show(0, 0, 64, 16);
    snapshot_write(false);
    const Picture p = read(files().back());
    EXPECT_EQ(p.at(0, 0), c.expected) << "type " << c.type << " pixel " << std::hex << c.pixel;
    EXPECT_EQ(p.at(63, 15), c.expected) << "type " << c.type << " pixel " << std::hex << c.pixel;
  }
}

// Bottom row first, the picture taken from the display start.
TEST_F(SnapshotTest, RowsBottomUpFromTheDisplayStart) {
  reset_core(15);
  const int32_t x0 = 100, y0 = 30, w = 64, h = 32;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      psxVram[vram_index(x0 + x, y0 + y) + kDisplayPlaneOffset] = uint16_t((x & 31) | (y & 31) << 5);
  fill_display(x0 - 1, y0, 1, h, 0x7FFF);  // the column left of the picture
  fill_display(x0, y0 + h, w, 1, 0x7FFF);  // the row under it
  show(x0, y0, w, h);
  snapshot_write(false);
  const Picture p = read("zyn0001.bmp");
  for (int32_t y = 0; y < h; y += 5)
    for (int32_t x = 0; x < w; x += 3) {
      if (x >= w - 62 && x < w - 5 && y >= h - 20 && y < h - 6) continue;  // logo
      ASSERT_EQ(p.at(x, y), (Bgr{uint8_t((x & 31) << 3), uint8_t((y & 31) << 3), 0})) << x << ", " << y;
    }
  // The first bytes after the header are the bottom row's first pixel.
  EXPECT_EQ((Bgr{p.file[54], p.file[55], p.file[56]}), (Bgr{0, uint8_t(((h - 1) & 31) << 3), 0}));
}

// 24-bit pictures come from the PSX plane as red, green, blue bytes from byte 2 x0 of the row.
TEST_F(SnapshotTest, TwentyFourBitPicturesFromThePsxPlane) {
  for (int32_t x0 : {0, 1, 7}) {
    clear_directory();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(psxVram);
    const int32_t y0 = 5, w = 128, h = 16;  // the logo stays right of the columns checked
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t i = 0; i < 2048; ++i) bytes[size_t(y) * 2048 + size_t(i)] = uint8_t(i * 7 + y);
    show(x0, y0, w, h);
    snapshot_write(true);
    const Picture p = read(files().back());
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        const uint8_t* rgb = bytes + size_t(y0 + y) * 2048 + size_t(2 * x0 + 3 * x);
        ASSERT_EQ(p.at(x, y), (Bgr{rgb[2], rgb[1], rgb[0]})) << "x0 " << x0 << " at " << x << ", " << y;
      }
  }
}

// Where the logo goes: columns w - 62 to w - 6 and the 13 rows counted from the bottom from L
// on (L = 7 under 300 lines, else 14); nowhere when the picture is narrower than 62 or lower
// than 13.
TEST_F(SnapshotTest, LogoPlacement) {
  struct Case {
    int32_t w, h;
    int32_t firstColumn;  // -1: no logo
    int32_t firstCount;   // count from the bottom of the logo's bottom row
  };
  const Case cases[] = {
      {320, 240, 258, 7}, {640, 480, 578, 14}, {320, 299, 258, 7}, {320, 300, 258, 14},
      {62, 13, 0, 7},     {61, 240, -1, 0},    {320, 12, -1, 0},
  };
  constexpr uint16_t grey = 0x4210;  // 128 in every channel
  for (const Case& c : cases) {
    clear_directory();
    reset_core(15);
    fill_display(0, 0, c.w, c.h, grey);
    show(0, 0, c.w, c.h);
    snapshot_write(false);
    const Picture p = read(files().back());
    ASSERT_EQ(p.width, c.w);
    for (int32_t y = 0; y < c.h; ++y) {
      const int32_t count = c.h - y;
      const int32_t up = count - c.firstCount;  // logo rows counted upward from its bottom row
      for (int32_t x = 0; x < c.w; ++x) {
        Bgr expected{128, 128, 128};
        if (c.firstColumn >= 0 && x >= c.firstColumn && x < c.firstColumn + kLogoWidth && up >= 0 &&
            up < kLogoHeight) {
          const uint8_t* l = &kLogo[size_t((kLogoHeight - 1 - up) * kLogoWidth + (x - c.firstColumn)) * 3];
          if (!(l[0] == 255 && l[1] == 0 && l[2] == 255))
            expected = {uint8_t((128 + l[0]) / 2), uint8_t((128 + l[1]) / 2), uint8_t((128 + l[2]) / 2)};
        }
        ASSERT_EQ(p.at(x, y), expected) << c.w << " x " << c.h << " at " << x << ", " << y;
      }
    }
  }
}

// The logo: light letters outlined in dark on the transparent colour, framed by transparent
// pixels so that it shows as a word and not as a block.
TEST(SnapshotLogo, LightLettersWithADarkOutline) {
  int light = 0, dark = 0;
  for (int32_t y = 0; y < kLogoHeight; ++y)
    for (int32_t x = 0; x < kLogoWidth; ++x) {
      const uint8_t* p = &kLogo[size_t(y * kLogoWidth + x) * 3];
      const bool transparent = p[0] == 255 && p[1] == 0 && p[2] == 255;
      if (transparent) continue;
      const int sum = p[0] + p[1] + p[2];
      if (sum >= 3 * 192) {
        ++light;
        // Every letter pixel is surrounded by letter or outline, never by the picture.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            ASSERT_TRUE(y + dy >= 0 && y + dy < kLogoHeight && x + dx >= 0 && x + dx < kLogoWidth);
            const uint8_t* q = &kLogo[size_t((y + dy) * kLogoWidth + x + dx) * 3];
            EXPECT_FALSE(q[0] == 255 && q[1] == 0 && q[2] == 255) << x << ", " << y;
          }
      } else {
        EXPECT_LE(sum, 3 * 64) << x << ", " << y;
        ++dark;
      }
    }
  EXPECT_GT(light, 100);
  EXPECT_GT(dark, 100);
}

// A display area reaching past the PSX plane reads nothing outside it: rows under its last
// row and columns right of its last column are black, in both planes' pictures.
TEST_F(SnapshotTest, DisplayAreaPastThePsxPlaneIsBlack) {
  struct Case {
    int32_t x0, y0, w, h;
    bool is24;
  };
  const Case cases[] = {
      {0, 400, 320, 240, false},   {1000, 0, 64, 16, false},  {1023, 1023, 640, 480, false},
      {0, 400, 320, 240, true},    {700, 0, 640, 16, true},   {1023, 1023, 640, 480, true},
  };
  for (const Case& c : cases) {
    clear_directory();
    reset_core(15);
    // Every byte 0xC8: a 24-bit pixel reads (200, 200, 200) wherever it starts.
    for (uint32_t i = 0; i < kVramPixels; ++i) psxVram[i] = 0xC8C8;
    show(c.x0, c.y0, c.w, c.h);
    snapshot_write(c.is24);
    const Picture p = read(files().back());
    ASSERT_EQ(p.file.size(), size_t(c.w) * c.h * 3 + 56);
    const int32_t columns = c.is24 ? (2048 - 2 * c.x0) / 3 : 1024 - c.x0;  // whole pixels inside a row
    const int32_t rows = 512 - c.y0;
    const Bgr lit = c.is24 ? Bgr{200, 200, 200} : Bgr{64, 48, 144};  // 0xC8C8 as RGB555
    for (int32_t y = 0; y < c.h; y += 7)
      for (int32_t x = 0; x < c.w; x += 3) {
        if (x >= c.w - 62 && x < c.w - 5 && y >= c.h - 27 && y < c.h - 6) continue;  // logo
        const Bgr expected = x < columns && y < rows ? lit : Bgr{0, 0, 0};
        ASSERT_EQ(p.at(x, y), expected) << c.x0 << ", " << c.y0 << " at " << x << ", " << y;
      }
  }
}

}  // namespace
