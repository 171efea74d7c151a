// The baselines every figure is compared with: memset, memcpy and memmove of 2 MiB.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/bench/bench_support.h"

#include "GPUEmu/gpuemu.h"

namespace {

// Measures how fast plain memory operations run and relates other benchmarks to them. Each rate is
// timed on first request and then kept for the whole process, so later reports share one
// reference. A benchmark runs its state loop, then calls report_bytes or report_items, which read
// the iteration count. The same operations are also registered as benchmarks of their own.
constexpr size_t kBytes = 2u * 1024 * 1024;

template <class Op>
double measure(Op op) {
  std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
  using Clock = std::chrono::steady_clock;
  // Warm up, then run for at least a quarter of a second.
  op(a.data(), b.data());
  size_t bytes = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    // Sixteen passes, 32 MiB, between clock readings keep the cost of the clock out of the result.
    for (int i = 0; i < 16; ++i) {
      op(a.data(), b.data());
      // Makes the compiler treat the buffer as used, so the writes cannot be dropped as dead.
      benchmark::DoNotOptimize(a.data());
      benchmark::ClobberMemory();
      bytes += kBytes;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.25);
  return double(bytes) / seconds;
}

void do_memset(uint8_t* a, uint8_t*) { std::memset(a, 0x5A, kBytes); }
void do_memcpy(uint8_t* a, uint8_t* b) { std::memcpy(a, b, kBytes); }
// Source and target overlap, two bytes apart, which memcpy would not permit.
void do_memmove(uint8_t* a, uint8_t*) { std::memmove(a + 2, a, kBytes - 2); }

void BM_memset(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes);
  for (auto _ : state) {
    std::memset(a.data(), 0x5A, kBytes);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_memset);

void BM_memcpy(benchmark::State& state) {
  std::vector<uint8_t> a(kBytes), b(kBytes, 1);
  for (auto _ : state) {
    std::memcpy(a.data(), b.data(), kBytes);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_memcpy);

}  // namespace

double memset_rate() {
  static const double rate = measure(do_memset);
  return rate;
}
double memcpy_rate() {
  static const double rate = measure(do_memcpy);
  return rate;
}
double memmove_rate() {
  static const double rate = measure(do_memmove);
  return rate;
}

void report_bytes(benchmark::State& state, double bytesPerIteration) {
  const double total = bytesPerIteration * double(state.iterations());
  state.SetBytesProcessed(int64_t(total));
  // kIsRate divides by the elapsed time, turning this into a ratio: 1 GB in 0.5 s against a memset
  // rate of 4 GB/s gives 0.25 / 0.5 = 0.5.
  state.counters["vs_memset"] = benchmark::Counter(total / memset_rate(), benchmark::Counter::kIsRate);
  state.counters["vs_memcpy"] = benchmark::Counter(total / memcpy_rate(), benchmark::Counter::kIsRate);
  state.counters["vs_memmove"] = benchmark::Counter(total / memmove_rate(), benchmark::Counter::kIsRate);
}

void report_items(benchmark::State& state, double itemsPerIteration) {
  state.SetItemsProcessed(int64_t(itemsPerIteration * double(state.iterations())));
}

void prepare_plane(int type, uint16_t setBits) {
  GPUEMU_VramRelease();
  GPUEMU_Init();
  GPUEMU_SetDispType(type);
  // The fixed seed gives each run the same pixels; setBits are forced on in each word, so 0x8000
  // sets the top bit everywhere.
  std::mt19937 rng(1);
  for (uint32_t k = 0; k < kDisplayPlaneOffset; ++k) psxVram[k] = uint16_t(rng() | setBits);
  GPUEMU_VramInit();
  // Returns with the video memory locked and drawTarget aimed at it.
  vram_lock();
  drawTarget = &vramBitmap;
}
