// Two builds of the drawing core side by side in one process, on the benchmark's workloads:
// each a shared library of the scene entry points (tests/scenes/scene_core.h), loaded under
// its own name. Every round plays a workload's batch through one build and then the other,
// the order turned every round, so that whatever slows the machine down for a while slows
// both alike: on a shared machine whose speed swings by half between runs of one program,
// the two builds' total times compare to a few percent (scripts/bench_ab.sh takes the median
// of several processes, whose placement of the two video memories differs).
// Usage: lumevo_core_ab A B [--rounds N] [--instructions] [WORKLOAD...]
// Prints CSV: workload,label,a_us,b_us,b_speedup (the time of A over the time of B, from the
// totals of all rounds; above 1 where B is faster), min_speedup (the same from the fastest
// round of each). --instructions plays each workload once through each build instead, after
// a warm-up, between callgrind's client requests (dumps named a.WORKLOAD and b.WORKLOAD), and
// prints workload,label,count,unit (pixels or primitives): run under callgrind, the two
// builds' instructions, which do not move with the machine's load (scripts/bench_ab.sh
// --instructions).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/callgrind_requests.h"
#include "tests/bench/workloads.h"
#include "tests/scenes/scene_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Batches to a timed piece: about 2 ms of work, long enough for the clock, short enough that
// the two builds' pieces lie close together.
constexpr double kPieceSeconds = 0.002;

int usage() {
  std::fprintf(stderr, "usage: lumevo_core_ab A B [--rounds N] [--instructions] [WORKLOAD...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 300;
  bool instructions = false;
  std::vector<std::string> paths, only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return usage();
    } else if (a == "--instructions") {
      instructions = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (paths.size() < 2) {
      paths.push_back(a);
    } else {
      only.push_back(a);
    }
  }
  if (paths.size() != 2) return usage();
  SceneCore core[2];
  for (int k = 0; k < 2; ++k)
    if (!load_scene_core(paths[size_t(k)].c_str(), core[k])) return 1;

  const std::vector<uint32_t> start = bench::prepare_words();
  for (const SceneCore& c : core) {
    c.open(15);  // RGB555, as the shipped benchmark draws
    c.write(start.data(), start.size());
  }
  std::printf(instructions ? "workload,label,count,unit\n" : "workload,label,a_us,b_us,b_speedup,min_speedup\n");
  for (const bench::Workload& w : bench::workloads()) {
    if (!only.empty() && std::find(only.begin(), only.end(), w.id) == only.end()) continue;
    const auto play = [&](int k) { core[k].write(w.batch.data(), w.batch.size()); };
    if (instructions) {
      for (int k = 0; k < 2; ++k) {
        play(k);
        CALLGRIND_ZERO_STATS;
        play(k);
        CALLGRIND_DUMP_STATS_AT((std::string(k == 0 ? "a." : "b.") + w.id).c_str());
      }
      if (w.unit == bench::Workload::Pixels) std::printf("%s,%s,%.0f,pixel\n", w.id, w.label, w.primitives * w.perPrimitive);
      else std::printf("%s,%s,%d,primitive\n", w.id, w.label, w.primitives);
      continue;
    }
    // Warm both up, and size the pieces from A's time.
    play(1);
    const auto warm = Clock::now();
    play(0);
    const int repeats = std::max(1, int(std::ceil(kPieceSeconds / std::max(seconds_since(warm), 1e-9))));
    double total[2] = {0, 0}, best[2] = {1e30, 1e30};
    for (int r = 0; r < rounds; ++r) {
      for (int turn = 0; turn < 2; ++turn) {
        const int k = (r & 1) ? 1 - turn : turn;
        const auto t0 = Clock::now();
        for (int n = 0; n < repeats; ++n) play(k);
        const double t = seconds_since(t0) / repeats;
        total[k] += t;
        best[k] = std::min(best[k], t);
      }
    }
    std::printf("%s,%s,%.2f,%.2f,%.3f,%.3f\n", w.id, w.label, best[0] * 1e6, best[1] * 1e6, total[0] / total[1],
                best[0] / best[1]);
  }
  for (const SceneCore& c : core) c.close();
  return 0;
}
