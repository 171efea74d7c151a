// Compares the GPU traffic of two traces (tools/recorder/trace_compare.h): exit code 0 when
// it is the same, 1 with the first difference, 2 for a file that does not load.
// Usage: lumevo_trace_compare A B
#include <cstdio>
#include <string>

#include "tools/recorder/trace_compare.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumevo_trace_compare A B\n");
    return 2;
  }
  trace::Reader a, b;
  std::string error;
  if (!a.open(argv[1], error) || !a.check(error) || !b.open(argv[2], error) || !b.check(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!recorder::same_traffic(a, b, error)) {
    std::fprintf(stderr, "%s and %s differ at %s\n", argv[1], argv[2], error.c_str());
    return 1;
  }
  return 0;
}
