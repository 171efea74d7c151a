// The dump reader on arbitrary files, compressed or not: it accepts or refuses, never reads
// past the input, and a dump the checking pass accepts plays to its end without a fault,
// with the frames the check counted. Read from memory through a small buffer, so packets
// straddle its pieces (and the 14-byte header leaves them off alignment).
#include <cstdlib>
#include <string>

#include "tools/trace/gpudump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gpudump::Reader reader(61);
  reader.open(data, size);
  std::string error;
  if (!reader.check(error)) return 0;
  gpudump::Record r;
  uint64_t frames = 0;
  while (reader.next(r)) {
    if (r.type == uint8_t(gpudump::Packet::Gp0) || r.type == uint8_t(gpudump::Packet::Gp1))
      for (uint32_t i = 0; i < r.words; ++i) (void)reader.word();
    frames += r.type == uint8_t(gpudump::Packet::VBlank);
  }
  if (!reader.error().empty() || frames != reader.checked_frames() || reader.offset() != reader.checked_bytes())
    std::abort();
  return 0;
}
