// The benchmark's workloads: the GP0 words of each batch, and of the state every workload
// starts from. One list for the shipped benchmark (through the plugin's exports) and for the
// side-by-side comparison of two builds of the core (core_ab.cpp).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

inline uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
inline uint32_t uv(int u, int v, uint32_t high = 0) { return (high << 16) | (uint32_t(v & 255) << 8) | uint32_t(u & 255); }

// Textures: the page at column 512, row 0, for 4-, 8- and 15-bit texels (the texture mode in
// bits 7-8 of the page word); CLUTs at row 480. Semi-transparency averages (mode 0).
constexpr uint32_t kPage = 8;
constexpr uint32_t kClut = 480u << 6;
inline uint32_t page(int texMode) { return kPage | (uint32_t(texMode) << 7); }

// Texels and CLUT entries, uploaded once: non-zero (none skipped as transparent) with the
// mask bit set (every texel of a semi-transparent primitive blends).
inline std::vector<uint32_t> upload(int x, int y, int w, int h) {
  std::vector<uint32_t> words = {0xA0000000u, xy(x, y), xy(w, h)};
  uint32_t seed = 1;
  for (int k = 0; k < w * h / 2; ++k) {
    seed = seed * 1664525u + 1013904223u;
    words.push_back((seed >> 8) | 0x84218421u);
  }
  return words;
}

struct Workload {
  const char* id;
  const char* label;
  enum Unit { Pixels, Primitives } unit;
  double target;                // ratio, or M primitives per second; 0 for none
  double perPrimitive;          // pixels (Pixels), 1 (Primitives)
  double bytesPerPixel;         // 2, and 4 for the copy, which writes both planes
  std::vector<uint32_t> batch;  // the GP0 words of one batch
  int primitives;               // in the batch
};

// The words of `n` copies of a polygon packet.
inline std::vector<uint32_t> repeat(const std::vector<uint32_t>& packet, int n) {
  std::vector<uint32_t> words;
  for (int i = 0; i < n; ++i) words.insert(words.end(), packet.begin(), packet.end());
  return words;
}

// A 256 x 256 quadrilateral at (100, 100): flat, Gouraud, textured or both, as the command
// says (bit 4 Gouraud, bit 2 textured); the texture spans the whole page.
inline std::vector<uint32_t> quad(uint32_t command, int texMode) {
  const bool gouraud = command & 0x10, textured = command & 0x04;
  const uint32_t colours[4] = {0x80C040, 0x4080C0, 0xC04080, 0x6080A0};
  const int x[4] = {100, 356, 100, 356}, y[4] = {100, 100, 356, 356};
  const int u[4] = {0, 255, 0, 255}, v[4] = {0, 0, 255, 255};
  std::vector<uint32_t> words = {(command << 24) | colours[0]};
  for (int i = 0; i < 4; ++i) {
    if (gouraud && i > 0) words.push_back(colours[i]);
    words.push_back(xy(x[i], y[i]));
    if (textured) words.push_back(uv(u[i], v[i], i == 0 ? kClut : i == 1 ? page(texMode) : 0));
  }
  return words;
}

constexpr int kQuads = 16;
constexpr double kQuadPixels = 256.0 * 256.0;

inline Workload quad_workload(const char* id, const char* label, double target, uint32_t command, int texMode = 0) {
  return {id, label, Workload::Pixels, target, kQuadPixels, 2, repeat(quad(command, texMode), kQuads), kQuads};
}

// 256 triangles of 10 x 10 spread over the screen, flat or raw 4-bit textured.
inline Workload small_triangles(const char* id, const char* label, double target, bool textured) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 256; ++i) {
    const int x = (i % 16) * 40, y = (i / 16) * 30, u = i % 240;
    if (textured) {
      words.insert(words.end(), {0x25808080u, xy(x, y), uv(u, 0, kClut), xy(x + 10, y), uv(u + 10, 0, page(0)),
                                 xy(x, y + 10), uv(u, 10)});
    } else {
      words.insert(words.end(), {0x20C08040u, xy(x, y), xy(x + 10, y), xy(x, y + 10)});
    }
  }
  return {id, label, Workload::Primitives, target, 1, 2, words, 256};
}

// A game frame's small primitives at one 320 x 240 drawing area: textured and Gouraud-shaded
// textured triangles and quads of 8 to 64 pixels (the texture mode mostly 4-bit, some 8- and
// 15-bit; raw and modulated; a few semi-transparent), a few 8 x 8 sprites and a 64 x 32 fill
// (a panel: the frame's clear is the fill workload's). Shapes and places come from a fixed
// seed, so every run draws the same. The drawing area is the whole plane again at the end.
inline Workload mixed_small() {
  uint32_t seed = 12345;
  const auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  std::vector<uint32_t> words = {0xE3000000u, 0xE4000000u | 319 | (239u << 10), 0x02402010u, xy(128, 192), xy(64, 32)};
  int primitives = 1;
  const auto colour = [&] { return uint32_t(0x404040 + next(0x808080)); };
  const auto texture_mode = [&] {
    const int r = next(8);
    return r < 5 ? 0 : r < 7 ? 1 : 2;
  };
  for (int i = 0; i < 240; ++i) {
    const bool quadrilateral = next(5) < 2, gouraud = next(3) == 0;
    // Raw or modulated, one in eight semi-transparent.
    uint32_t command = (quadrilateral ? 0x2C : 0x24) | (gouraud ? 0x10 : 0) | (next(8) == 0 ? 2 : 0);
    if (!gouraud && next(2)) command |= 1;
    // A triangle of legs a and b has about a * b / 2 pixels, a quad a * b: 8 to 64 either way.
    const int a = quadrilateral ? 3 + next(6) : 4 + next(8), b = quadrilateral ? 3 + next(6) : 4 + next(8);
    const int x = next(320 - a), y = next(240 - b), u = next(256 - a), v = next(256 - b);
    const int px[4] = {x, x + a, x, x + a}, py[4] = {y, y, y + b, y + b};
    const int pu[4] = {u, u + a, u, u + a}, pv[4] = {v, v, v + b, v + b};
    const uint32_t high[4] = {kClut, page(texture_mode()), 0, 0};
    words.push_back((command << 24) | colour());
    for (int k = 0; k < (quadrilateral ? 4 : 3); ++k) {
      if (gouraud && k > 0) words.push_back(colour());
      words.push_back(xy(px[k], py[k]));
      words.push_back(uv(pu[k], pv[k], high[k]));
    }
    ++primitives;
  }
  words.push_back(0xE1000000u | page(0));
  for (int i = 0; i < 8; ++i) {
    words.insert(words.end(), {0x75808080u, xy(next(312), next(232)), uv(next(248), next(248), kClut)});
    ++primitives;
  }
  words.insert(words.end(), {0xE3000000u, 0xE4000000u | 1023 | (511u << 10)});
  return {"mixed_small", "mixed small primitives (a game frame's)", Workload::Primitives, 0, 1, 2, words, primitives};
}

// 256 raw 4-bit 16 x 16 sprites (the page of the drawing mode) on a 320 x 240 screen.
inline Workload sprites() {
  std::vector<uint32_t> words = {0xE1000000u | page(0)};
  for (int i = 0; i < 256; ++i)
    words.insert(words.end(), {0x7D808080u, xy((i * 67) % 304, (i * 29) % 224), uv(i * 16, i * 16, kClut)});
  return {"sprite16_4bit", "16x16 4-bit sprites", Workload::Primitives, 5, 1, 2, words, 256};
}

// 256 lines of 64 pixels, in directions all round, inside the drawing area.
inline Workload lines() {
  std::vector<uint32_t> words;
  for (int i = 0; i < 256; ++i) {
    const double a = i * 2.399963;  // the golden angle spreads the directions
    const double c = std::cos(a), s = std::sin(a), major = std::max(std::fabs(c), std::fabs(s));
    const int dx = int(std::lround(63 * c / major)), dy = int(std::lround(63 * s / major));
    const int x = 100 + (i * 37) % 800, y = 100 + (i * 53) % 300;
    words.insert(words.end(), {0x40FFFFFFu, xy(x, y), xy(x + dx, y + dy)});
  }
  return {"line64", "lines of 64 pixels", Workload::Primitives, 10, 1, 2, words, 256};
}

// In this order: the fill and the copy overwrite the textures, so they come last.
inline std::vector<Workload> workloads() {
  std::vector<Workload> w;
  w.push_back(quad_workload("flat", "flat quad", 0.5, 0x28));
  w.push_back(quad_workload("flat_semi", "flat semi-transparent (average)", 0.065, 0x2A));
  w.push_back(quad_workload("gouraud", "Gouraud quad", 0.06, 0x38));
  w.push_back(quad_workload("raw_4bit", "4-bit raw textured", 0.024, 0x2D, 0));
  w.push_back(quad_workload("raw_8bit", "8-bit raw textured", 0.024, 0x2D, 1));
  w.push_back(quad_workload("raw_15bit", "15-bit raw textured", 0.04, 0x2D, 2));
  w.push_back(quad_workload("mod_4bit", "4-bit modulated", 0.024, 0x2C, 0));
  w.push_back(quad_workload("mod_15bit", "15-bit modulated", 0, 0x2C, 2));
  w.push_back(quad_workload("mod_semi_4bit", "4-bit modulated semi-transparent", 0.012, 0x2E, 0));
  w.push_back(quad_workload("gouraud_4bit", "Gouraud-shaded 4-bit textured", 0.014, 0x3C, 0));
  w.push_back(sprites());
  w.push_back(small_triangles("small_flat", "small flat triangles 10x10", 14, false));
  w.push_back(small_triangles("small_4bit", "small 4-bit textured triangles 10x10", 6, true));
  w.push_back(lines());
  w.push_back(mixed_small());
  w.push_back({"fill", "fill 1024x512", Workload::Pixels, 0.8, 1024.0 * 512, 2,
               {0x02804020u, xy(0, 0), xy(1024, 512)}, 1});
  w.push_back({"copy", "VRAM copy 256x256 (both planes)", Workload::Pixels, 0.6, kQuadPixels, 4,
               {0x80000000u, xy(0, 0), xy(512, 256), xy(256, 256)}, 1});
  return w;
}

// The drawing state every workload starts from: average blending, the whole plane as the
// drawing area, no offset, no mask bits; the textures and CLUTs in place.
inline std::vector<uint32_t> prepare_words() {
  std::vector<uint32_t> words = {0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | 1023 | (511u << 10),
                                 0xE5000000u, 0xE6000000u};
  for (const auto& texels : {upload(512, 0, 256, 256), upload(0, 480, 256, 1)})
    words.insert(words.end(), texels.begin(), texels.end());
  return words;
}

}  // namespace bench
