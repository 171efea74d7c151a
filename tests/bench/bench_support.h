// Shared pieces of the benchmarks: the memset / memcpy / memmove baselines over a buffer of
// the video memory's size, and the counters that express a figure as a ratio to them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

// Bytes per second of the C library routine over 2 MiB, measured once per run.
double memset_rate();
double memcpy_rate();
double memmove_rate();

// Reports `bytesPerIteration` as throughput and as ratio counters to the baselines.
void report_bytes(benchmark::State& state, double bytesPerIteration);
// Reports items (primitives) per second.
void report_items(benchmark::State& state, double itemsPerIteration);
