// Fills and copies (as ratios to memset / memmove of the same bytes), 16 x 16 sprites in
// every texture mode and colour case, and lines, in both display formats.
#include <algorithm>
#include <random>
#include <vector>

#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "tests/bench/bench_support.h"

namespace {

uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }

void run(uint32_t word) { gp0CommandTable.handler[word >> 24](&word); }

// A display of the given type, the whole plane as drawing area, non-zero texels and CLUT
// entries everywhere (so no texel is skipped as transparent).
void prepare(int type) {
  prepare_plane(type, 0x0421);
  run(0xE3000000u);
  run(0xE4000000u | 1023 | (511u << 10));
  run(0xE5000000u);
}

void BM_Fill(benchmark::State& state) {
  prepare(int(state.range(0)));
  const uint32_t packet[3] = {0x02808080u, xy(0, 0), xy(1024, 512)};
  for (auto _ : state) {
    gp0_fill(packet);
    benchmark::ClobberMemory();
  }
  report_bytes(state, 1024.0 * 512 * 2);
}
BENCHMARK(BM_Fill)->Arg(15)->Arg(16);

// Flat rectangles of 16 x 16 at spread positions: the per-primitive cost.
void BM_Rect16(benchmark::State& state) {
  prepare(int(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    const uint32_t packet[3] = {0x60808080u, xy((i * 37) & 1007, (i * 11) & 495), xy(16, 16)};
    gp0_rect(packet);
    ++i;
    benchmark::ClobberMemory();
  }
  report_items(state, 1);
}
BENCHMARK(BM_Rect16)->Arg(15);

// Half the plane copied onto the other half; each row is moved in both planes, so the bytes
// are counted twice.
void BM_Copy(benchmark::State& state) {
  prepare(15);
  const bool sameRows = state.range(0) != 0;
  const uint32_t packet[4] = {0x80000000u, xy(0, 0), sameRows ? xy(512, 0) : xy(0, 256), xy(512, 256)};
  for (auto _ : state) {
    gp0_copy(packet);
    benchmark::ClobberMemory();
  }
  report_bytes(state, 512.0 * 256 * 2 * 2);
}
BENCHMARK(BM_Copy)->ArgName("same_rows")->Arg(0)->Arg(1);

// 16 x 16 sprites (0x7C-0x7F) with the page at column 512: mode, colour case (0 opaque raw,
// 1 opaque modulated, 2 semi raw, 3 semi modulated) and display type. As in a game, they
// land on a 320 x 240 screen and take their texels from one page.
void BM_Sprite16(benchmark::State& state) {
  const int mode = int(state.range(0)), colourCase = int(state.range(1));
  prepare(int(state.range(2)));
  run(0xE1000000u | 8 | (1u << 5) | (uint32_t(mode) << 7));
  const bool raw = colourCase == 0 || colourCase == 2, semi = colourCase >= 2;
  const uint32_t command = 0x7C | (raw ? 1u : 0u) | (semi ? 2u : 0u);
  const uint32_t clut = 480u << 6;
  std::vector<uint32_t> packets;
  for (int i = 0; i < 256; ++i) {
    const int x = (i * 67) % 304, y = (i * 29) % 224;
    packets.push_back((command << 24) | 0x6080A0);
    packets.push_back(xy(x, y));
    packets.push_back((clut << 16) | (uint32_t(i * 16 & 255) << 8) | uint32_t(i * 16 & 255));
  }
  size_t at = 0;
  for (auto _ : state) {
    gp0_sprite16(packets.data() + at);
    at = (at + 3) % packets.size();
    benchmark::ClobberMemory();
  }
  report_items(state, 1);
}
BENCHMARK(BM_Sprite16)
    ->ArgNames({"mode", "case", "type"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {15}})
    ->Args({0, 0, 16})
    ->Args({1, 0, 16})
    ->Args({2, 0, 16});

// 15-bit opaque raw sprites with bit 15 of the page word: the copy without transparency test.
void BM_Sprite16DirectCopy(benchmark::State& state) {
  prepare(15);
  run(0xE1000000u | 8 | (2u << 7) | 0x8000);
  int i = 0;
  for (auto _ : state) {
    const uint32_t packet[3] = {0x7D000000u, xy((i * 67) % 304, (i * 29) % 224), uint32_t(i * 16 & 0xF0F0)};
    gp0_sprite16(packet);
    ++i;
    benchmark::ClobberMemory();
  }
  report_items(state, 1);
}
BENCHMARK(BM_Sprite16DirectCopy);

// Lines of random direction and length up to the given extent, all inside the area.
void BM_Line(benchmark::State& state) {
  prepare(15);
  const int extent = int(state.range(0));
  std::mt19937 rng(3);
  std::vector<uint32_t> packets;
  for (int i = 0; i < 1024; ++i) {
    const int x0 = int(rng() % 1024), y0 = int(rng() % 512);
    const int x1 = std::clamp(x0 + int(rng() % (2 * extent + 1)) - extent, 0, 1023);
    const int y1 = std::clamp(y0 + int(rng() % (2 * extent + 1)) - extent, 0, 511);
    packets.insert(packets.end(), {0x40FFFFFFu, xy(x0, y0), xy(x1, y1)});
  }
  size_t at = 0;
  for (auto _ : state) {
    gp0_line(packets.data() + at);
    at = (at + 3) % packets.size();
    benchmark::ClobberMemory();
  }
  report_items(state, 1);
}
BENCHMARK(BM_Line)->ArgName("extent")->Arg(16)->Arg(256);

// Lines that need clipping: from far outside across a smaller area.
void BM_LineClipped(benchmark::State& state) {
  prepare(15);
  run(0xE3000000u | 100 | (50u << 10));
  run(0xE4000000u | 419 | (289u << 10));
  std::mt19937 rng(4);
  std::vector<uint32_t> packets;
  for (int i = 0; i < 1024; ++i)
    packets.insert(packets.end(), {0x40FFFFFFu, xy(int(rng() % 2000) - 500, int(rng() % 1400) - 500),
                                   xy(int(rng() % 2000) - 500, int(rng() % 1400) - 500)});
  size_t at = 0;
  for (auto _ : state) {
    gp0_line(packets.data() + at);
    at = (at + 3) % packets.size();
    benchmark::ClobberMemory();
  }
  report_items(state, 1);
}
BENCHMARK(BM_LineClipped);

}  // namespace
