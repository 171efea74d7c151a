// lumevo_trace: tools on GPU trace and GPU dump files.
//
// Usage: lumevo_trace info FILE
//   checks FILE (a trace or a dump, compressed or not) and prints its summary
//   (tools/README.md); a damaged file is refused with the reader's one line and exit code 1.
//        lumevo_trace export [--duckstation] TRACE OUT.psxgpu[.zst|.xz]
//   writes the trace as a GPU dump (the standard 16-byte header, or DuckStation's 14-byte
//   one), compressed as OUT's name asks, and says what it wrote and what it dropped.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/trace/export.h"
#include "tools/trace/info.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: lumevo_trace info FILE\n"
               "       lumevo_trace export [--duckstation] TRACE OUT.psxgpu[.zst|.xz]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, error;
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) {
    if (!trace::info(argv[2], out, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "export") == 0) {
    const bool duckStation = argc == 5 && std::strcmp(argv[2], "--duckstation") == 0;
    if (argc == 5 && !duckStation) return usage();
    const auto form = duckStation ? gpudump::HeaderForm::DuckStation : gpudump::HeaderForm::Standard;
    if (!trace::export_dump(argv[argc - 2], argv[argc - 1], form, out, error)) {
      std::fprintf(stderr, "lumevo_trace: %s\n", error.c_str());
      return 1;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  return usage();
}
