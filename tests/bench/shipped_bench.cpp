// The benchmark of the shipped configuration: the same workloads through the plugin's exports,
// built twice. `lumevo_bench` calls the exports linked in (native Release, simulated
// platform); `lumevo_bench_win32` loads gpuLumevo.dll as built for users and calls the exports
// it finds there (run it under Wine). Every workload is a stream of GP0 words fed one by one
// through GPUwriteData (the plugin exports no buffered form) onto an RGB555 display plane,
// timed with a steady clock, best of N rounds. The yardstick, a plain SSE2 16-byte store loop
// over 2 MiB, is timed the same way in the same process; a pixel workload's ratio is its
// bytes written (2 a pixel, the copy 2 in each plane) per second over the yardstick's.
// With a trace, the demo is replayed too, without the wait at each vertical blank.
//
// Prints CSV: workload,label,unit,rate,ratio,target (rate in Mpix/s, M primitives/s or frames
// per second; target the ratio, or for primitives the rate, the product needs).
//
// --instructions runs each workload (and the demo) once after a warm-up instead, each
// between callgrind's client requests (a dump named after the workload), so that natively,
// under callgrind (scripts/bench_instructions.sh), it counts the instructions each takes:
// figures that a busy machine does not move.
//
// Usage: lumevo_bench [--rounds N] [--out DIR] [--instructions] [TRACE]
//        lumevo_bench_win32 [--rounds N] [--out DIR] [--instructions] DLL [TRACE]
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/replay/plugin_host.h"
#include "tools/replay/replay.h"

// Callgrind's client requests do nothing outside valgrind, and are left out where valgrind
// does not run (the Windows build).
#if !defined(_WIN32) && __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

namespace {

const char* const kTool = kPluginLoadedFromFile ? "lumevo_bench_win32" : "lumevo_bench";

// A round lasts at least this long: the batch of a workload is repeated to fill it.
constexpr double kRoundSeconds = 0.01;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The best time of one call of `work` over `rounds` rounds, each repeating it as often as
// the first (warm-up) call says fills kRoundSeconds.
template <class Work>
double best_seconds(int rounds, Work work) {
  const auto warm = Clock::now();
  work();
  const double once = std::max(seconds_since(warm), 1e-9);
  const int repeats = std::max(1, int(std::ceil(kRoundSeconds / once)));
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int k = 0; k < repeats; ++k) work();
    best = std::min(best, seconds_since(start) / repeats);
  }
  return best;
}

// Bytes per second of 16-byte aligned SSE2 stores over 2 MiB. The value is not one byte
// repeated, so the loop cannot become a memset.
double yardstick(int rounds) {
  constexpr size_t kBlocks = 2u * 1024 * 1024 / sizeof(__m128i);
  static __m128i buffer[kBlocks];
  __m128i* const p = buffer;
  const __m128i value = _mm_set1_epi16(0x1234);
  const double seconds = best_seconds(rounds, [&] {
    for (size_t i = 0; i < kBlocks; ++i) _mm_store_si128(p + i, value);
    asm volatile("" : : "r"(p) : "memory");
  });
  return double(kBlocks * sizeof(__m128i)) / seconds;
}

uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
uint32_t uv(int u, int v, uint32_t high = 0) { return (high << 16) | (uint32_t(v & 255) << 8) | uint32_t(u & 255); }

// Textures: the page at column 512, row 0, for 4-, 8- and 15-bit texels (the texture mode in
// bits 7-8 of the page word); CLUTs at row 480. Semi-transparency averages (mode 0).
constexpr uint32_t kPage = 8;
constexpr uint32_t kClut = 480u << 6;
uint32_t page(int texMode) { return kPage | (uint32_t(texMode) << 7); }

// Texels and CLUT entries, uploaded once: non-zero (none skipped as transparent) with the
// mask bit set (every texel of a semi-transparent primitive blends).
std::vector<uint32_t> upload(int x, int y, int w, int h) {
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
std::vector<uint32_t> repeat(const std::vector<uint32_t>& packet, int n) {
  std::vector<uint32_t> words;
  for (int i = 0; i < n; ++i) words.insert(words.end(), packet.begin(), packet.end());
  return words;
}

// A 256 x 256 quadrilateral at (100, 100): flat, Gouraud, textured or both, as the command
// says (bit 4 Gouraud, bit 2 textured); the texture spans the whole page.
std::vector<uint32_t> quad(uint32_t command, int texMode) {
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

Workload quad_workload(const char* id, const char* label, double target, uint32_t command, int texMode = 0) {
  return {id, label, Workload::Pixels, target, kQuadPixels, 2, repeat(quad(command, texMode), kQuads), kQuads};
}

// 256 triangles of 10 x 10 spread over the screen, flat or raw 4-bit textured.
Workload small_triangles(const char* id, const char* label, double target, bool textured) {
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
Workload mixed_small() {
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
Workload sprites() {
  std::vector<uint32_t> words = {0xE1000000u | page(0)};
  for (int i = 0; i < 256; ++i)
    words.insert(words.end(), {0x7D808080u, xy((i * 67) % 304, (i * 29) % 224), uv(i * 16, i * 16, kClut)});
  return {"sprite16_4bit", "16x16 4-bit sprites", Workload::Primitives, 5, 1, 2, words, 256};
}

// 256 lines of 64 pixels, in directions all round, inside the drawing area.
Workload lines() {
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
std::vector<Workload> workloads() {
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

void feed(const ReplayApi& api, const std::vector<uint32_t>& words) {
  for (const uint32_t w : words) api.writeData(w);
}

// The drawing state every workload starts from: average blending, the whole plane as the
// drawing area, no offset, no mask bits; the textures and CLUTs in place.
void prepare(const ReplayApi& api) {
  feed(api, {0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | 1023 | (511u << 10), 0xE5000000u, 0xE6000000u});
  feed(api, upload(512, 0, 256, 256));
  feed(api, upload(0, 480, 256, 1));
}

// The demo replayed without the wait at the blanks: frames per second, best of the rounds.
bool demo_rate(const ReplayApi& api, const std::string& path, int rounds, double& fps) {
  trace::Reader t;
  std::string error;
  if (!t.open(path, error) || !t.check(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  fps = 0;
  for (int r = 0; r < rounds; ++r) {
    if (r > 0) t.rewind();
    const ReplayStats s = replay(t, api);
    if (!s.error.empty()) {
      std::fprintf(stderr, "%s\n", s.error.c_str());
      return false;
    }
    if (s.mismatches) {
      std::fprintf(stderr, "%s: the replay of %s read %u values that differ from the recording\n", kTool,
                   path.c_str(), s.mismatches);
      return false;
    }
    fps = std::max(fps, s.frames / s.seconds);
  }
  return true;
}

// Each workload once after a warm-up, and the demo once, each counted between callgrind's
// client requests; prints CSV: workload,label,count,unit (pixels, primitives or frames).
bool count_instructions(const ReplayApi& api, const std::string& tracePath) {
  std::printf("workload,label,count,unit\n");
  prepare(api);
  for (const Workload& w : workloads()) {
    feed(api, w.batch);
    CALLGRIND_ZERO_STATS;
    feed(api, w.batch);
    CALLGRIND_DUMP_STATS_AT(w.id);
    if (w.unit == Workload::Pixels) std::printf("%s,%s,%.0f,pixel\n", w.id, w.label, w.primitives * w.perPrimitive);
    else std::printf("%s,%s,%d,primitive\n", w.id, w.label, w.primitives);
  }
  if (tracePath.empty()) return true;
  trace::Reader t;
  std::string error;
  if (!t.open(tracePath, error) || !t.check(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  CALLGRIND_ZERO_STATS;
  const ReplayStats s = replay(t, api);
  CALLGRIND_DUMP_STATS_AT("demo");
  std::printf("demo,demo trace replayed (no VSync),%u,frame\n", s.frames);
  return s.error.empty() && s.mismatches == 0;
}

int usage() {
  std::fprintf(stderr, "usage: %s [--rounds N] [--out DIR] [--instructions] %s[TRACE]\n", kTool,
               kPluginLoadedFromFile ? "DLL " : "");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  bool instructions = false;
  std::string out = ".";
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return usage();
    } else if (a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--instructions") {
      instructions = true;
    } else if (!a.empty() && a[0] != '-') {
      paths.push_back(a);
    } else {
      return usage();
    }
  }
  const size_t fixed = kPluginLoadedFromFile ? 1 : 0;
  if (paths.size() < fixed || paths.size() > fixed + 1) return usage();
  const std::string library = kPluginLoadedFromFile ? std::filesystem::absolute(paths[0]).string() : std::string();
  const std::string tracePath = paths.size() > fixed ? std::filesystem::absolute(paths.back()).string() : "";
  // The demo's snapshots land in the output folder; the paths given are taken from here.
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::filesystem::current_path(out, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot use the folder %s\n", kTool, out.c_str());
    return 1;
  }

  HostSettings settings;
  settings.vsync = false;
  settings.deepDesktop = true;
  ReplayApi api{};
  if (!plugin_start(kTool, library, settings, api)) return 1;
  api.afterFrame = [](uint32_t) { plugin_pump(); };
  uint32_t deep = 0;
  bool ok = api.getUserData(kUserDataOtherScreen, &deep, nullptr) == 1 && deep == 1;
  if (!ok) std::fprintf(stderr, "%s: the display plane is not RGB555: run on a 24- or 32-bit screen\n", kTool);

  if (ok && instructions) {
    ok = count_instructions(api, tracePath);
  } else if (ok) {
    const double stores = yardstick(rounds);
    std::printf("workload,label,unit,rate,ratio,target\n");
    std::printf("yardstick,SSE2 stores over 2 MiB,MB/s,%.1f,1,\n", stores / 1e6);
    prepare(api);
    for (const Workload& w : workloads()) {
      const double seconds = best_seconds(rounds, [&] { feed(api, w.batch); });
      const double perSecond = w.primitives / seconds;
      char target[32] = "";
      if (w.target > 0) std::snprintf(target, sizeof target, "%g", w.target);
      if (w.unit == Workload::Primitives) {
        std::printf("%s,%s,M/s,%.3f,,%s\n", w.id, w.label, perSecond / 1e6, target);
      } else {
        const double pixels = perSecond * w.perPrimitive;
        std::printf("%s,%s,Mpix/s,%.1f,%.5f,%s\n", w.id, w.label, pixels / 1e6, pixels * w.bytesPerPixel / stores,
                    target);
      }
    }
    double fps = 0;
    if (!tracePath.empty()) {
      ok = demo_rate(api, tracePath, rounds, fps);
      if (ok) std::printf("demo,demo trace replayed (no VSync),fps,%.1f,,\n", fps);
    }
  }
  std::fflush(stdout);
  const size_t boxes = plugin_stop(kTool);
  return ok && boxes == 0 ? 0 : 1;
}
