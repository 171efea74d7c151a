// Compares the GPU traffic of two traces (tools/recorder/trace_compare.h) and says what it
// found: "same traffic" (exit code 0), or the first difference (1); a file that does not load,
// or changes while it is compared, is named with the reader's line (2).
// Usage: lumevo_trace_compare A B
#include <cstdio>
#include <string>

#include "tools/recorder/trace_compare.h"

namespace {

int unreadable(const char* path, const std::string& error) {
  std::fprintf(stderr, "%s is unreadable: %s\n", path, error.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumevo_trace_compare A B\n");
    return 2;
  }
  trace::Reader a, b;
  std::string error;
  if (!a.open(argv[1], error) || !a.check(error)) return unreadable(argv[1], error);
  if (!b.open(argv[2], error) || !b.check(error)) return unreadable(argv[2], error);
  std::string difference;
  if (recorder::same_traffic(a, b, difference)) {
    std::printf("%s and %s: same traffic\n", argv[1], argv[2]);
    return 0;
  }
  if (!a.error().empty()) return unreadable(argv[1], a.error());
  if (!b.error().empty()) return unreadable(argv[2], b.error());
  std::printf("%s and %s differ at %s\n", argv[1], argv[2], difference.c_str());
  return 1;
}
