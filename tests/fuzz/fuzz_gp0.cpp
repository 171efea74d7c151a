// GP0 word streams through the data port: commands, uploads and downloads in any order.
// Byte 0 chooses the display type and how often the data port is read back.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_core_once();
  if (size < 1) return 0;
  fuzz_reset_ports((data[0] & 1) ? 16 : 15);
  const unsigned readEvery = 1u + ((data[0] >> 1) & 7);
  unsigned n = 0;
  for (size_t at = 1; at < size; at += 4) {
    GPUwriteData(input_word(data, size, at));
    if (++n % readEvery == 0) GPUreadData();
  }
  return 0;
}
