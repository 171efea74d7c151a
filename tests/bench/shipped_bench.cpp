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

#include "tests/bench/callgrind_requests.h"
#include "tests/bench/workloads.h"
#include "tools/replay/plugin_host.h"
#include "tools/replay/replay.h"

namespace {

using namespace bench;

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

void feed(const ReplayApi& api, const std::vector<uint32_t>& words) {
  for (const uint32_t w : words) api.writeData(w);
}

// The drawing state every workload starts from.
void prepare(const ReplayApi& api) { feed(api, prepare_words()); }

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
