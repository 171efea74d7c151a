// Writes the demo trace: a few seconds of animation that uses every kind of primitive the
// plugin draws, fed through both the data port and display lists, then a 24-bit picture and
// an interlaced 640 x 480 picture. With --minutes, the animation runs that many minutes at 60
// blanks a second (a long trace, for measuring the inspector's seeking).
// Usage: demo_trace [--minutes N] <output file>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/trace/trace.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t uv(int u, int v, uint32_t high = 0) { return (high << 16) | (uint32_t(v & 255) << 8) | uint32_t(u & 255); }
uint32_t rgb(int r, int g, int b) { return uint32_t(r & 255) | (uint32_t(g & 255) << 8) | (uint32_t(b & 255) << 16); }
uint16_t psx(int r, int g, int b, bool mask = false) {
  return uint16_t((r & 31) | ((g & 31) << 5) | ((b & 31) << 10) | (mask ? 0x8000 : 0));
}

// Texture pages (page-word bits 0-3 = column / 64) and CLUT attributes.
constexpr uint32_t kPage4 = 10;                 // 4-bit page at column 640
constexpr uint32_t kPage8 = 11 | (1u << 7);     // 8-bit page at column 704
constexpr uint32_t kPage15 = 12 | (2u << 7);    // 15-bit page at column 768
constexpr uint32_t kClut16 = (480u << 6) | (0 / 16);
constexpr uint32_t kClut256 = (481u << 6) | (0 / 16);
constexpr uint32_t page_blend(uint32_t page, int blend) { return page | (uint32_t(blend & 3) << 5); }

// A list of GP0 packets, sent either word by word or as a display list.
using Packets = std::vector<std::vector<uint32_t>>;

void upload(Packets& out, int x, int y, int w, int h, const std::vector<uint16_t>& pixels) {
  std::vector<uint32_t> p = {0xA0000000u, xy(x, y), xy(w, h)};
  for (size_t i = 0; i < pixels.size(); i += 2)
    p.push_back(uint32_t(pixels[i]) | (i + 1 < pixels.size() ? uint32_t(pixels[i + 1]) << 16 : 0));
  out.push_back(p);
}

void textures(Packets& out) {
  std::vector<uint16_t> clut16(16), clut256(256);
  for (int k = 1; k < 16; ++k) clut16[size_t(k)] = psx(31 - k, k * 2, 10 + k, (k & 3) == 0);
  for (int k = 1; k < 256; ++k) clut256[size_t(k)] = psx(k >> 3, (k * 3) & 31, 31 - (k >> 3), (k & 7) == 1);
  upload(out, 0, 480, 16, 1, clut16);
  upload(out, 0, 481, 256, 1, clut256);
  // 64 x 64 textures: rings in 4-bit, a plaid in 8-bit, a colour field in 15-bit; each with a
  // transparent (0) corner.
  std::vector<uint16_t> t4(16 * 64, 0), t8(32 * 64, 0), t15(64 * 64, 0);
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 64; ++u) {
      const bool corner = u < 8 && v < 8;
      const int ring = int(std::sqrt(double((u - 32) * (u - 32) + (v - 32) * (v - 32)))) / 3;
      const uint32_t i4 = corner ? 0 : uint32_t(1 + ring % 15);
      const uint32_t i8 = corner ? 0 : uint32_t(1 + ((u / 8) * 32 + (v / 4) * 7) % 255);
      t4[size_t(v * 16 + u / 4)] = uint16_t(t4[size_t(v * 16 + u / 4)] | (i4 << (4 * (u % 4))));
      t8[size_t(v * 32 + u / 2)] = uint16_t(t8[size_t(v * 32 + u / 2)] | (i8 << (8 * (u % 2))));
      t15[size_t(v * 64 + u)] = corner ? 0 : psx(u / 2, v / 2, 31 - (u + v) / 4, ((u / 16 + v / 16) & 1) != 0);
    }
  upload(out, 640, 0, 16, 64, t4);
  upload(out, 704, 0, 32, 64, t8);
  upload(out, 768, 0, 64, 64, t15);
}

// One frame of the animation into the buffer at row `top`.
void frame(Packets& out, int f, int top) {
  const double a = 2 * kPi * f / 90.0;
  out.push_back({0x02000000u | rgb(16, 16, 48), xy(0, top), xy(320, 240)});
  out.push_back({0xE3000000u | (uint32_t(top) << 10)});
  out.push_back({0xE4000000u | 319u | (uint32_t(top + 239) << 10)});
  out.push_back({0xE5000000u | ((uint32_t(top) & 0x7FF) << 11)});
  out.push_back({0xE1000000u});

  // Background: a Gouraud quadrilateral.
  out.push_back({0x38000000u | rgb(20, 30, 90), xy(0, 0), rgb(60, 20, 80), xy(320, 0), rgb(10, 70, 60), xy(0, 240),
                 rgb(40, 40, 120), xy(320, 240)});

  // Spinning flat and Gouraud triangles.
  const auto spin = [&](double cx, double cy, double r, double phase, int k) {
    const double t = phase + k * 2 * kPi / 3;
    return xy(int(std::lround(cx + r * std::cos(t))), int(std::lround(cy + r * std::sin(t))));
  };
  out.push_back({0x20000000u | rgb(240, 200, 40), spin(160, 110, 70, a, 0), spin(160, 110, 70, a, 1), spin(160, 110, 70, a, 2)});
  out.push_back({0x30000000u | rgb(255, 0, 0), spin(70, 70, 45, -a, 0), rgb(0, 255, 0), spin(70, 70, 45, -a, 1),
                 rgb(0, 0, 255), spin(70, 70, 45, -a, 2)});

  // Textured quadrilaterals in the three texture modes: raw 4-bit, modulated 8-bit,
  // Gouraud-modulated 15-bit.
  const int bob = int(std::lround(8 * std::sin(a * 2)));
  out.push_back({0x2D808080u, xy(16, 150 + bob), uv(0, 0, kClut16), xy(72, 150 + bob), uv(63, 0, kPage4),
                 xy(16, 206 + bob), uv(0, 63), xy(72, 206 + bob), uv(63, 63)});
  out.push_back({0x2C60A0E0u, xy(84, 150 - bob), uv(0, 0, kClut256), xy(140, 150 - bob), uv(63, 0, kPage8),
                 xy(84, 206 - bob), uv(0, 63), xy(140, 206 - bob), uv(63, 63)});
  out.push_back({0x3C000000u | rgb(255, 128, 128), xy(152, 150), uv(0, 0, kClut16), rgb(128, 255, 128), xy(208, 150),
                 uv(63, 0, kPage15), rgb(128, 128, 255), xy(152, 206), uv(0, 63), rgb(255, 255, 255), xy(208, 206),
                 uv(63, 63)});

  // Semi-transparent quadrilaterals in all four blend modes, sliding over the background.
  const int slide = int(std::lround(20 * std::sin(a)));
  for (int mode = 0; mode < 4; ++mode) {
    out.push_back({0xE1000000u | (uint32_t(mode) << 5)});
    const int x = 178 + mode * 35 + slide, y = 14;
    out.push_back({0x2A000000u | rgb(200, 120, 60), xy(x, y), xy(x + 30, y), xy(x, y + 30), xy(x + 30, y + 30)});
    // and textured, the blend mode from the page word
    out.push_back({0x2E808080u, xy(x, y + 40), uv(0, 0, kClut256), xy(x + 30, y + 40), uv(63, 0, page_blend(kPage8, mode)),
                   xy(x, y + 70), uv(0, 63), xy(x + 30, y + 70), uv(63, 63)});
  }

  // Sprites: 8 x 8 and 16 x 16 from the 4-bit page, a free-size 15-bit semi sprite.
  out.push_back({0xE1000000u | kPage4});
  for (int i = 0; i < 6; ++i)
    out.push_back({0x75808080u, xy(230 + i * 12, 120 + int(std::lround(6 * std::sin(a + i)))), uv(i * 8, 24, kClut16)});
  out.push_back({0xE1000000u | kPage8});
  out.push_back({0x7C000000u | rgb(160, 160, 255), xy(232, 140), uv(16, 16, kClut256)});
  out.push_back({0xE1000000u | page_blend(kPage15, 1)});
  out.push_back({0x66808080u, xy(256 + slide, 136), uv(0, 0), xy(48, 32)});

  // Lines: a fan turning around one point; a flat rectangle.
  for (int i = 0; i < 8; ++i) {
    const double t = a + i * kPi / 8;
    out.push_back({0x40000000u | rgb(255, 255 - i * 24, i * 30), xy(250, 200),
                   xy(250 + int(std::lround(60 * std::cos(t))), 200 + int(std::lround(30 * std::sin(t))))});
  }
  out.push_back({0x60000000u | rgb(30, 200, 120), xy(280, 214), xy(32, 16)});

  // A copy of the 15-bit texture into the picture (video memory coordinates).
  out.push_back({0x80000000u, xy(768, 0), xy(228, top + 176), xy(48, 48)});
}

// Packets into display-list nodes at `base` (whole packets, at most 255 words per node).
void as_list(trace::Writer& w, const Packets& packets, uint32_t base) {
  std::vector<uint32_t> ram;
  std::vector<uint32_t> node;
  const auto flush = [&](bool last) {
    const uint32_t next = last ? 0xFFFFFF : base + uint32_t(ram.size() + node.size() + 1) * 4;
    ram.push_back((uint32_t(node.size()) << 24) | next);
    ram.insert(ram.end(), node.begin(), node.end());
    node.clear();
  };
  for (const auto& p : packets) {
    if (node.size() + p.size() > 255) flush(false);
    node.insert(node.end(), p.begin(), p.end());
  }
  flush(true);
  w.ram_write(base, ram.data(), uint32_t(ram.size() * 4));
  w.dma_chain(base);
}

void as_words(trace::Writer& w, const Packets& packets) {
  std::vector<uint32_t> words;
  for (const auto& p : packets) words.insert(words.end(), p.begin(), p.end());
  w.gp0(words);
}

}  // namespace

int main(int argc, char** argv) {
  // The demo's four seconds (120 pictures, two blanks each), or as many minutes as asked.
  int pictures = 120;
  if (argc == 4 && std::strcmp(argv[1], "--minutes") == 0) {
    const long minutes = std::strtol(argv[2], nullptr, 10);
    if (minutes < 1 || minutes > 600) argc = 0;
    pictures = int(minutes) * 60 * 30;
  } else if (argc != 2) {
    argc = 0;
  }
  if (argc == 0) {
    std::fprintf(stderr, "usage: demo_trace [--minutes N] <output file>\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  trace::Writer w;

  // Display: 320 x 240, non-interlaced; the status word as after start-up.
  w.read_status(0xF4000000u);
  w.gp1(0x00000000u);
  w.gp1(0x03000000u);
  w.gp1(0x08000001u);
  w.gp1(0x07000000u | 16u | (256u << 10));

  Packets setup;
  textures(setup);
  as_words(w, setup);

  // The animation: double-buffered, every even frame as a display list, every odd one
  // through the data port; the display start flips to the finished buffer.
  for (int f = 0; f < pictures; ++f) {
    const int top = (f & 1) * 240;
    Packets p;
    frame(p, f, top);
    if (f % 2 == 0) {
      as_list(w, p, 0x10000u + uint32_t(f % 4) * 0x8000u);
    } else {
      as_words(w, p);
    }
    if (f == 60 || f == 61) w.key_down(0x77);  // F8: snapshots of both buffers
    w.gp1(0x05000000u | (uint32_t(top) << 10));
    w.vblank();
    w.vblank();
  }

  // A download of a known block, with the values a replay must read back.
  Packets known;
  upload(known, 1000, 500, 4, 2, {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x0888});
  as_words(w, known);
  w.gp0(std::vector<uint32_t>{0xC0000000u, xy(1000, 500), xy(4, 2)});
  w.read_status(0xFC000000u);
  w.get_mode(2);
  for (uint32_t v : {0x22221111u, 0x44443333u, 0x66665555u, 0x08887777u}) w.read_data(v);
  w.get_mode(0);
  w.read_status(0xF4000000u);

  // A 24-bit picture at (0, 0): 320 x 240 pixels of 3 bytes, 480 words of 16 bits a row.
  std::vector<uint16_t> picture;
  std::vector<uint8_t> row(960);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double d = std::sqrt(double((x - 160) * (x - 160) + (y - 120) * (y - 120)));
      row[size_t(x * 3 + 0)] = uint8_t(x * 255 / 319);
      row[size_t(x * 3 + 1)] = uint8_t(y * 255 / 239);
      row[size_t(x * 3 + 2)] = uint8_t(128 + 127 * std::cos(d / 8));
    }
    for (int i = 0; i < 480; ++i) picture.push_back(uint16_t(row[size_t(2 * i)] | (row[size_t(2 * i + 1)] << 8)));
  }
  Packets image;
  upload(image, 0, 0, 480, 240, picture);
  as_words(w, image);
  w.gp1(0x05000000u);              // start (0, 0): presents the last frame once more
  w.key_down(0x77);                // F8: the snapshot is taken at the next presentation,
  w.gp1(0x08000001u | 0x10u);      // the one this switch to 24 bits makes
  w.vblank();

  // Interlaced 640 x 480: a scene drawn once over the whole area, presented at every blank.
  w.gp1(0x08000000u | 3u | 4u | 0x20u);
  Packets big;
  big.push_back({0xE3000000u});
  big.push_back({0xE4000000u | 639u | (479u << 10)});
  big.push_back({0xE5000000u});
  big.push_back({0x38000000u | rgb(0, 40, 80), xy(0, 0), rgb(80, 0, 60), xy(640, 0), rgb(0, 80, 40), xy(0, 480),
                 rgb(60, 60, 0), xy(640, 480)});
  for (int i = 0; i < 12; ++i) {
    const double t = i * kPi / 6;
    const int cx = 320 + int(std::lround(200 * std::cos(t))), cy = 240 + int(std::lround(160 * std::sin(t)));
    big.push_back({0x2C808080u, xy(cx - 32, cy - 32), uv(0, 0, kClut16), xy(cx + 32, cy - 32), uv(63, 0, kPage4),
                   xy(cx - 32, cy + 32), uv(0, 63), xy(cx + 32, cy + 32), uv(63, 63)});
  }
  big.push_back({0x32000000u | rgb(255, 255, 255), xy(320, 60), rgb(255, 0, 0), xy(520, 420), rgb(0, 0, 255),
                 xy(120, 420)});
  as_list(w, big, 0x40000u);
  for (int i = 0; i < 8; ++i) {
    if (i == 4) w.key_down(0x77);
    w.vblank();
  }
  if (!w.save(path)) {
    std::fprintf(stderr, "demo_trace: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
