// Display lists through GPUdmaChain: a 2 MiB console RAM image holding the input at a
// chosen place, walked from any address. What is under test here is the walk itself; the
// drawing behind the packets is fuzzed by fuzz_gp0, so primitives draw nothing here (a
// self-linked node redrawing a full-screen polygon until the node limit takes minutes under
// the sanitizers and would starve the search). Copies still move pixels, since they reach
// the video memory directly; a list whose copies would move more than kListPixelBound
// pixels is passed over (list_work.h).
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/list_work.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_core_once();
  drawTarget = nullptr;
  if (size < 9) return 0;
  static std::vector<uint32_t> ram(kHostRamWords);
  std::fill(ram.begin(), ram.end(), 0u);
  fuzz_reset_ports((data[0] & 1) ? 16 : 15);
  pacing.skipKeyFlag = data[0] & 2;
  pacing.FrameSkipState = (data[0] >> 2) % 3;
  const uint32_t start = input_word(data, size, 1);
  const uint32_t place = input_word(data, size, 5) % kHostRamWords;
  // The input's words laid out from `place` on, wrapping at the image's end.
  for (size_t at = 9, k = 0; at < size; at += 4, ++k) ram[(place + k) % kHostRamWords] = input_word(data, size, at);
  ListWork work;
  add_list_work(ram.data(), start, work);
  if (work.copied > kListPixelBound) return 0;
  GPUdmaChain(ram.data(), start);
  // And the port still answers afterwards.
  GPUwriteData(0xE1000000u);
  GPUreadData();
  return 0;
}
