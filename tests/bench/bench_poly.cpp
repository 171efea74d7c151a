// Polygon rasterisation: every filler slot and texture path in both display formats, on
// large quadrilaterals (pixel rate) and on small triangles (polygon rate).
#include <vector>

#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "tests/bench/bench_support.h"

namespace {

uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t uv(int u, int v, uint32_t high = 0) { return (high << 16) | (uint32_t(v & 255) << 8) | uint32_t(u & 255); }

void run(std::initializer_list<uint32_t> words) {
  const uint32_t* w = words.begin();
  while (w < words.end()) {
    const uint8_t c = uint8_t(*w >> 24);
    gp0CommandTable.handler[c](w);
    w += gp0_packet_words(c) ? gp0_packet_words(c) : 1;
  }
}

// A display of the given type with textures everywhere: random non-zero texels, and CLUTs
// (row 480) whose entries are non-zero and pairwise share a bit, so flat 4-bit textures
// premodulate.
void prepare(int type) {
  prepare_plane(type, 0x8421);
  run({0xE3000000u, 0xE4000000u | 1023 | (511u << 10), 0xE5000000u});
}

constexpr uint32_t kClut = 480u << 6;
constexpr uint32_t kPage = 8;  // texture page at column 512, row 0

struct Kind {
  uint32_t command;
  int texMode;  // for textured commands
};

// The packet of one polygon of the kind, a quadrilateral or a triangle at (x, y).
std::vector<uint32_t> packet(const Kind& k, int x, int y, int w, int h, bool quad) {
  const uint32_t c = k.command | (quad ? uint32_t(kPolyQuad) : 0u);
  const bool gouraud = c & kPolyGouraud, textured = c & kPolyTextured;
  const uint32_t colours[4] = {0x80C040, 0x4080C0, 0xC04080, 0x808080};
  const int px[4] = {x, x + w, x, x + w}, py[4] = {y, y, y + h, y + h};
  const int tu[4] = {0, 255, 0, 255}, tv[4] = {0, 0, 255, 255};
  std::vector<uint32_t> words;
  words.push_back((c << 24) | colours[0]);
  const int n = quad ? 4 : 3;
  for (int i = 0; i < n; ++i) {
    if (gouraud && i > 0) words.push_back(colours[i]);
    words.push_back(xy(px[i], py[i]));
    if (textured) words.push_back(uv(tu[i], tv[i], i == 0 ? kClut : i == 1 ? (kPage | uint32_t(k.texMode << 7) | (1u << 5)) : 0));
  }
  return words;
}

void draw(const std::vector<uint32_t>& p) { gp0CommandTable.handler[p[0] >> 24](p.data()); }

void BM_PolyLarge(benchmark::State& state, Kind kind) {
  prepare(int(state.range(0)));
  const std::vector<uint32_t> p = packet(kind, 100, 100, 256, 256, true);
  for (auto _ : state) {
    draw(p);
    benchmark::ClobberMemory();
  }
  const double pixels = 256.0 * 256.0;
  report_bytes(state, pixels * 2);
  report_items(state, pixels);
}

void BM_PolySmall(benchmark::State& state, Kind kind) {
  prepare(int(state.range(0)));
  // Triangles of 10 x 10 (55 pixels) spread over the screen.
  std::vector<std::vector<uint32_t>> packets;
  for (int i = 0; i < 256; ++i) packets.push_back(packet(kind, (i % 16) * 40, (i / 16) * 30, 10, 10, false));
  size_t i = 0;
  for (auto _ : state) {
    draw(packets[i++ & 255]);
    benchmark::ClobberMemory();
  }
  report_bytes(state, 55.0 * 2);
  report_items(state, 1);
}

#define POLY_BENCH(name, command, mode)                                                        \
  BENCHMARK_CAPTURE(BM_PolyLarge, name, Kind{command, mode})->Arg(15)->Arg(16)->MinTime(0.2); \
  BENCHMARK_CAPTURE(BM_PolySmall, name, Kind{command, mode})->Arg(15)->Arg(16)->MinTime(0.2)

POLY_BENCH(flat, 0x20, 0);
POLY_BENCH(flat_semi, 0x22, 0);
POLY_BENCH(gouraud, 0x30, 0);
POLY_BENCH(gouraud_semi, 0x32, 0);
POLY_BENCH(tex_raw_4bit, 0x25, 0);
POLY_BENCH(tex_raw_8bit, 0x25, 1);
POLY_BENCH(tex_raw_15bit, 0x25, 2);
POLY_BENCH(tex_raw_semi_4bit, 0x27, 0);
POLY_BENCH(tex_raw_semi_8bit, 0x27, 1);
POLY_BENCH(tex_raw_semi_15bit, 0x27, 2);
POLY_BENCH(tex_mod_4bit_premodulated, 0x24, 0);
POLY_BENCH(tex_mod_8bit, 0x24, 1);
POLY_BENCH(tex_mod_15bit, 0x24, 2);
POLY_BENCH(tex_mod_semi_4bit, 0x26, 0);
POLY_BENCH(tex_mod_semi_8bit, 0x26, 1);
POLY_BENCH(tex_mod_semi_15bit, 0x26, 2);
POLY_BENCH(tex_gouraud_4bit, 0x34, 0);
POLY_BENCH(tex_gouraud_8bit, 0x34, 1);
POLY_BENCH(tex_gouraud_15bit, 0x34, 2);

}  // namespace
