// The replay tools' trace reader on arbitrary files: it accepts or refuses, never reads past
// the input.
#include <string>
#include <vector>

#include "tools/trace/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  trace::Trace t;
  std::string error;
  if (trace::parse(file, t, error)) {
    // Every payload a record names lies inside the file.
    for (const trace::Record& r : t.records) {
      if (r.type == trace::Type::Gp0Words && r.count) (void)t.word(r, r.count - 1);
      if (r.type == trace::Type::RamWrite && r.count) (void)t.bytes(r)[r.count - 1];
    }
  }
  return 0;
}
