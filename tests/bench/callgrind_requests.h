// Callgrind's client requests, with which the benchmarks count the instructions of one piece of
// work: they do nothing outside valgrind, and are left out where valgrind does not run (the
// Windows builds).
#pragma once

#if !defined(_WIN32) && __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif
