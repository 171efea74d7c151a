// The replay tools' trace reader on arbitrary files: it accepts or refuses, never reads past
// the input. The file is read from memory through a small buffer, so records straddle its
// pieces; a trace the checking pass accepts plays to its end without a fault.
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/trace/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trace::Reader reader(61);
  reader.open(data, size);
  std::string error;
  if (!reader.check(error)) return 0;
  std::vector<uint8_t> ram(trace::kRamBytes);
  trace::Record r;
  while (reader.next(r)) {
    if (r.type == trace::Type::Gp0Words)
      for (uint32_t i = 0; i < r.count; ++i) (void)reader.word();
    if (r.type == trace::Type::RamWrite) reader.bytes(ram.data() + r.value, r.count);
  }
  if (!reader.error().empty() || reader.checked_bytes() != size) std::abort();
  return 0;
}
