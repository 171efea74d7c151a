// lumevo_trace: tools on GPU trace files.
//
// Usage: lumevo_trace info FILE
//   checks FILE and prints its summary (tools/README.md); a damaged file is refused with the
//   reader's one line and exit code 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/trace/info.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "info") != 0) {
    std::fprintf(stderr, "usage: lumevo_trace info FILE\n");
    return 2;
  }
  std::string out, error;
  if (!trace::info(argv[2], out, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}
