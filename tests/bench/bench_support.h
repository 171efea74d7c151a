// Shared pieces of the benchmarks: the memset / memcpy / memmove baselines over a buffer of
// the video memory's size, and the counters that express a figure as a ratio to them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

// Bytes per second of the C library routine over 2 MiB, measured once per run.
double memset_rate();
double memcpy_rate();
double memmove_rate();

// Reports `bytesPerIteration` as throughput and as ratio counters to the baselines.
void report_bytes(benchmark::State& state, double bytesPerIteration);
// Reports items (primitives) per second.
void report_items(benchmark::State& state, double itemsPerIteration);

// A fresh core on a display of the given type whose PSX plane holds random pixels, each with
// at least the bits of `setBits` (non-zero texels and CLUT entries everywhere), drawn into
// the video memory. The caller then sets its drawing environment.
void prepare_plane(int type, uint16_t setBits);
