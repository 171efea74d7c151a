// Small primitives as the host sends them: word by word into the GP0 data port, so each
// figure holds the packet assembly and the whole per-primitive set-up as well as the pixels.
// Small flat and 4-bit textured triangles (10 x 10), 16 x 16 4-bit sprites and lines of 64
// pixels, 256 of each spread over the screen, in both display formats; items are primitives.
#include <random>
#include <vector>

#include "GPU/exports.h"
#include "GPUEmu/gpuemu.h"
#include "tests/bench/bench_support.h"

namespace {

uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }

void write_words(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) GPUwriteData(w);
}

// A display of the given type, the whole plane as drawing area, non-zero texels and CLUT
// entries that pairwise share a bit everywhere, the texture page at column 512 in 4-bit mode.
void prepare(int type) {
  prepare_plane(type, 0x8421);
  write_words({0xE3000000u, 0xE4000000u | 1023 | (511u << 10), 0xE5000000u, 0xE1000000u | 8 | (1u << 5)});
}

constexpr uint32_t kClut = 480u << 6;
constexpr uint32_t kPage = 8 | (1u << 5);

enum Workload : int { kFlatTriangle, kTexturedTriangle, kModulatedTriangle, kSprite, kLine64 };

std::vector<uint32_t> stream(Workload kind) {
  std::vector<uint32_t> w;
  std::mt19937 rng(3);
  for (int i = 0; i < 256; ++i) {
    const int x = (i % 16) * 40, y = (i / 16) * 30;
    switch (kind) {
      case kFlatTriangle: w.insert(w.end(), {0x20808080u, xy(x, y), xy(x + 10, y), xy(x, y + 10)}); break;
      case kTexturedTriangle:
      case kModulatedTriangle:
        w.insert(w.end(), {(kind == kTexturedTriangle ? 0x25000000u : 0x24000000u) | 0x6080A0, xy(x, y), kClut << 16,
                           xy(x + 10, y), (kPage << 16) | 255, xy(x, y + 10), 255u << 8});
        break;
      case kSprite: {
        const uint32_t t = uint32_t(i * 16 & 255);
        w.insert(w.end(), {0x7D000000u, xy((i * 67) % 304, (i * 29) % 224), (kClut << 16) | (t << 8) | t});
        break;
      }
      case kLine64: {
        // 64 columns, any slope up to 45 degrees, in both directions.
        const int x0 = int(rng() % 900), y0 = 64 + int(rng() % 384), dy = int(rng() % 127) - 63;
        if (i & 1) w.insert(w.end(), {0x40FFFFFFu, xy(x0, y0), xy(x0 + 63, y0 + dy)});
        else w.insert(w.end(), {0x40FFFFFFu, xy(x0 + 63, y0 + dy), xy(x0, y0)});
        break;
      }
    }
  }
  return w;
}

void BM_Port(benchmark::State& state, Workload kind) {
  prepare(int(state.range(0)));
  const std::vector<uint32_t> words = stream(kind);
  for (auto _ : state) {
    write_words(words);
    benchmark::ClobberMemory();
  }
  report_items(state, 256);
}
BENCHMARK_CAPTURE(BM_Port, flat_triangle_10, kFlatTriangle)->Arg(15)->Arg(16);
BENCHMARK_CAPTURE(BM_Port, tex_raw_4bit_triangle_10, kTexturedTriangle)->Arg(15)->Arg(16);
BENCHMARK_CAPTURE(BM_Port, tex_mod_4bit_triangle_10, kModulatedTriangle)->Arg(15)->Arg(16);
BENCHMARK_CAPTURE(BM_Port, sprite16_4bit, kSprite)->Arg(15)->Arg(16);
BENCHMARK_CAPTURE(BM_Port, line_64, kLine64)->Arg(15)->Arg(16);

}  // namespace
