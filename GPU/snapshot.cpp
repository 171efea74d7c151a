// Snapshots: the current display area as a numbered 24-bit BMP file, with the logo in its
// lower right corner.
#include <cstdio>
#include <cstring>
#include <vector>

#include "GPU/display_state.h"
#include "GPU/logo.h"
#include "GPU/present.h"
#include "GPUEmu/gpuemu.h"
#include "platform/platform.h"

namespace {

constexpr int32_t kHeaderBytes = 54;
constexpr int32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsPerMetre = 2834;  // 72 dots per inch
// The last number that may already be taken; the name after it is the last one tried.
constexpr long kLastNumber = 2000;
// The logo's right edge stays this many columns inside the picture.
constexpr int32_t kLogoRightMargin = 5;
// The logo's bottom row, counted from 1 at the picture's bottom row: twice as high up on a
// picture of kTallPictureLines or more (SnapshotTest.LogoPlacement).
constexpr int64_t kLogoBottomRow = 7;
constexpr int64_t kLogoBottomRowTall = 14;
constexpr int64_t kTallPictureLines = 300;
constexpr int32_t kRowBytesPlane = kVramWidth * 2;

void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, value);
  put16(at + 2, value >> 16);
}

void build_header(uint8_t* header, uint32_t width, uint32_t height) {
  std::memset(header, 0, kHeaderBytes);
  header[0] = 'B';
  header[1] = 'M';
  // Header, pixels and the two trailing bytes; the rows of every display width carry no
  // padding.
  put32(header + 2, width * height * 3 + kHeaderBytes + 2);
  put32(header + 10, kHeaderBytes);
  put32(header + 14, kInfoHeaderBytes);
  put32(header + 18, width);
  put32(header + 22, height);  // positive: bottom row first
  put16(header + 26, 1);
  put16(header + 28, 24);
  put32(header + 38, kPixelsPerMetre);
  put32(header + 42, kPixelsPerMetre);
}

// The first free name of the numbered series, created for writing; none when no number up
// to the one after the last is free. `name` receives the name. Each name is created
// exclusively: whatever already bears it (a file that cannot be read, a folder, a link
// pointing anywhere) keeps the number, and is never written through or replaced
// (SnapshotTest.EntriesThatBearANameAreSkippedAndLeftAlone). A folder where nothing can be
// created at all refuses every number in turn, and the snapshot is lost as before.
FILE* create_next_file(char (&name)[32]) {
  for (long n = 1; n <= kLastNumber + 1; ++n) {
    std::snprintf(name, sizeof name, "zyn%04ld.bmp", n);
    if (FILE* file = PLAT_FileCreateNew(name)) return file;
  }
  return nullptr;
}

// The pixels [first, last) of a picture row of w pixels that lie wholly inside a plane row
// of `rowBytes` bytes, pixel i taking `size` bytes from byte `offset` + i x `size`.
struct Span {
  int64_t first, last;
};
Span inside(int64_t offset, int64_t size, int64_t w, int64_t rowBytes) {
  Span s{offset < 0 ? (size - 1 - offset) / size : 0, rowBytes >= offset ? (rowBytes - offset) / size : 0};
  if (s.last > w) s.last = w;
  if (s.last < s.first) s.last = s.first;
  return s;
}

// Picture row y (a PSX-plane row number) as blue, green, red bytes. Parts of the display
// area outside the PSX plane, below its last row or right of its last column, are black.
void convert_row(uint8_t* out, int64_t x0, int64_t w, int64_t y, bool is24) {
  std::memset(out, 0, size_t(w) * 3);
  if (y < 0 || y >= kPlaneHeight) return;
  if (is24) {
    // Three bytes red, green, blue per pixel from byte 2 x0 of the PSX-plane row.
    const uint8_t* row = reinterpret_cast<const uint8_t*>(&psxVram[vram_index(0, uint32_t(y))]);
    const Span s = inside(2 * x0, 3, w, kRowBytesPlane);
    if (s.first == s.last) return;
    const uint8_t* in = row + (2 * x0 + 3 * s.first);
    uint8_t* o = out + 3 * s.first;
    for (int64_t n = s.last - s.first; n > 0; --n, in += 3, o += 3) {
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
    }
    return;
  }
  const Span s = inside(2 * x0, 2, w, kRowBytesPlane);
  if (s.first == s.last) return;
  const uint16_t* in = &psxVram[vram_index(0, uint32_t(y)) + kDisplayPlaneOffset] + (x0 + s.first);
  const int red = colourTables.redShift, green = colourTables.greenShift, blue = colourTables.blueShift;
  uint8_t* o = out + 3 * s.first;
  for (int64_t n = s.last - s.first; n > 0; --n, ++in, o += 3) {
    // Each channel's five bits times 8; the sixth green bit of RGB565 falls out.
    const uint32_t p = *in;
    o[0] = uint8_t((p >> blue) << 3);
    o[1] = uint8_t((p >> green) << 3);
    o[2] = uint8_t((p >> red) << 3);
  }
}

// Averages logo row `logoRow` (0 = top) into the row's pixels from column `left` on.
void blend_logo(uint8_t* row, int64_t left, int32_t logoRow) {
  const uint8_t* logo = kLogo.data() + logoRow * kLogoWidth * 3;
  uint8_t* o = row + 3 * left;
  for (int32_t n = kLogoWidth; n > 0; --n, logo += 3, o += 3) {
    if (logo[0] == kLogoTransparent[0] && logo[1] == kLogoTransparent[1] && logo[2] == kLogoTransparent[2]) continue;
    for (int c = 0; c < 3; ++c) o[c] = uint8_t((uint32_t(o[c]) + logo[c]) >> 1);
  }
}

}  // namespace

void snapshot_write(bool is24) {
  const DisplaySettings& d = displayState.current;
  // No picture, no file.
  if (d.width <= 0 || d.height <= 0) return;
  const int64_t w = d.width, h = d.height, x0 = d.startX, y0 = d.startY;

  uint8_t header[kHeaderBytes];
  build_header(header, uint32_t(w), uint32_t(h));
  char name[32];
  FILE* file = create_next_file(name);
  if (!file) return;
  // A write that fails (a full disk) would leave a cut-off picture under a snapshot's name;
  // the file is removed instead, so its name stays free for the next one.
  bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;

  const int64_t rowBytes = (w * 3 + 3) & ~int64_t(3);
  std::vector<uint8_t> row(size_t(rowBytes), 0);
  const bool logo = w >= kLogoWidth + kLogoRightMargin && h >= kLogoHeight;
  const int64_t logoBottom = h < kTallPictureLines ? kLogoBottomRow : kLogoBottomRowTall;
  const int64_t logoLeft = w - kLogoWidth - kLogoRightMargin;
  for (int64_t count = 1; written && count <= h; ++count) {
    convert_row(row.data(), x0, w, y0 + h - count, is24);
    const int64_t up = count - logoBottom;
    if (logo && up >= 0 && up < kLogoHeight) blend_logo(row.data(), logoLeft, int32_t(kLogoHeight - 1 - up));
    written = std::fwrite(row.data(), 1, size_t(rowBytes), file) == size_t(rowBytes);
  }
  const uint8_t trailer[2] = {0, 0};
  written = written && std::fwrite(trailer, 1, sizeof trailer, file) == sizeof trailer;
  // Closing writes what is still buffered, so it can fail too.
  if (std::fclose(file) != 0 || !written) std::remove(name);
}
