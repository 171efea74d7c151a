// Any GP0 stream through the packed and the scalar build of the drawing core, each a
// shared library of its own (tests/scenes), from the same fresh state: both must leave the
// same video memory, both planes, pixel for pixel. Byte 0 chooses the display type; the
// words follow, little-endian.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/scenes/scene_loader.h"

namespace {

struct Builds {
  SceneCore packed{}, scalar{};
};

const Builds& builds() {
  static const Builds b = [] {
    Builds loaded;
    if (!load_scene_core(LUMEVO_SCENES_PACKED, loaded.packed) || !load_scene_core(LUMEVO_SCENES_SCALAR, loaded.scalar))
      std::abort();
    return loaded;
  }();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int type = (data[0] & 1) ? 16 : 15;
  std::vector<uint32_t> words;
  for (size_t at = 1; at < size; at += 4) words.push_back(input_word(data, size, at));
  const PlaneDifference d = compare_builds(builds().packed, builds().scalar, type, words);
  if (d.found) {
    std::fprintf(stderr, "display type %d: %zu pixels differ, the first at (%d, %d) of the %s plane: packed 0x%04X, "
                 "scalar 0x%04X\n", type, d.pixels, d.x, d.y % 512, d.y < 512 ? "PSX" : "display", d.packed, d.scalar);
    std::abort();
  }
  return 0;
}
